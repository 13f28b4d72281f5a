// Where the data files are, and how we say that one cannot be written.
#include "frontend/datafiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "frontend/globals.h"
#include "frontend/protocol.h"

// Builds the candidate paths of a read-only data file from the program's start path and its own
// directory, and picks the first that exists. Lookup and message text share one candidate list, so
// a message names the places that were tried. Notes are separate: state under one mutex drops
// repeated keys and holds texts back until their release.
std::string own_directory() {
  static const std::string directory = [] {
    char own[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (n <= 0) return std::string();
    return derive_path(std::string(own, size_t(n)).c_str(), "");
  }();
  return directory;
}

std::vector<std::string> data_file_places(const char* programPath, const std::string& ownDirectory,
                                          const char* fileName) {
  std::vector<std::string> places{derive_path(programPath, fileName)};
  const bool bareName = programPath == nullptr || std::strchr(programPath, '/') == nullptr;
  // With own directory "/opt/m/", a start as "engine" adds "/opt/m/book.bin" as second place;
  // "./engine" contains a slash and adds none.
  if (bareName && !ownDirectory.empty()) places.push_back(ownDirectory + fileName);
  return places;
}

std::string find_data_file(const char* fileName) {
  const std::vector<std::string> places = data_file_places(program_path.c_str(), own_directory(), fileName);
  for (const std::string& place : places)
    if (::access(place.c_str(), F_OK) == 0) return place;
  // The list holds at least the derived path, so front() is valid.
  return places.front();
}

std::string shown_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path + " in the working directory";
  // Only the root directory has its end at cwd[1]; it already ends in "/", so "/" and "a" give
  // "/a".
  return std::string(cwd) + (cwd[1] != '\0' ? "/" : "") + path;
}

std::string data_file_places_text(const char* fileName) {
  std::string text;
  std::set<std::string> named;
  for (const std::string& place : data_file_places(program_path.c_str(), own_directory(), fileName)) {
    const std::string shown = shown_path(place);
    if (!named.insert(shown).second) continue;  // the working directory is the program's
    text += (text.empty() ? "" : " and ") + shown;
  }
  return text;
}

std::string write_failure_reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "no write access";
    case EROFS:
      return "read-only file system";
    case ENOENT:
      return "its directory does not exist";
    case ENOTDIR:
      return "a part of its path is not a directory";
    case EISDIR:
      return "it is a directory";
    case ETXTBSY:
      return "it is a running program";
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "disk quota exceeded";
    case 0:
      return "the system gave no reason";
    default:
      return "system error " + std::to_string(error);
  }
}

namespace {

std::mutex notes_lock;
bool notes_released = false;
std::vector<std::string> waiting_notes;
std::set<std::string> noted_keys;

// The prefix is chosen when sending, so a waiting note follows the protocol known by then.
void send_note(const std::string& text) { out_printf("%s%s\n", uci ? "info string " : "# ", text.c_str()); }

}  // namespace

void file_note(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> guard(notes_lock);
  // The key counts as used even while its text still waits.
  if (!noted_keys.insert(key).second) return;
  if (notes_released)
    send_note(text);
  else
    waiting_notes.push_back(text);
}

void release_file_notes() {
  // Holding the lock throughout keeps a new note from overtaking the waiting ones.
  std::lock_guard<std::mutex> guard(notes_lock);
  notes_released = true;
  for (const std::string& text : waiting_notes) send_note(text);
  waiting_notes.clear();
}
