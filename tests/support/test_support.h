// Helpers that the test programs of every layer share: the tables our own
// board code needs, a temporary directory that goes away with its contents,
// the text and bytes of a file, and lines and words of text.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/attacks.h"

namespace test_support {

// The bit-scan and attack tables, built once per test program.
inline void init_core_tables() {
  static bool done = false;
  if (done) return;
  init_bit_scan();
  init_attack_tables();
  done = true;
}

// A fresh directory /tmp/morvek-<what>-XXXXXX, removed with everything in it
// on destruction. path() is empty when it could not be made.
class TempDir {
 public:
  explicit TempDir(const std::string& what) {
    std::string pattern = "/tmp/morvek-" + what + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) dir = buffer.data();
  }
  ~TempDir() {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !dir.empty(); }
  const std::string& path() const { return dir; }
  // The path of rel inside the directory.
  std::string file(const std::string& rel) const { return dir + "/" + rel; }
  // Writes bytes to rel, making its directories; the file's path.
  std::string write(const std::string& rel, const std::string& bytes) const {
    const std::string target = file(rel);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    std::ofstream(target, std::ios::binary) << bytes;
    return target;
  }
  std::string write(const std::string& rel, const std::vector<unsigned char>& bytes) const {
    return write(rel, std::string(bytes.begin(), bytes.end()));
  }

 private:
  std::string dir;
};

// The whole text of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The lines as one text, each with its line end.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The words of a line, split at white space.
inline std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

inline bool begins(const std::string& line, const std::string& prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

// Whether the list holds this text as one of its entries.
inline bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// xboard reads an engine's error stream with its output and takes any line
// holding one of these phrases for a failed start, also during a game.
inline bool holds_failed_start_phrase(const std::string& text) {
  for (const char* phrase : {"not found", "No such file", "Permission denied", "can't alloc", "unknown host",
                             "No remote directory"})
    if (text.find(phrase) != std::string::npos) return true;
  return false;
}

}  // namespace test_support
