// makebook [-p PLIES] [-m MIN_GAMES] -o book.bin FILE.pgn...
//
// Makes an opening book for the engine from PGN games. For every position
// within the first PLIES half-moves of a game (default 30) and every move
// played there in at least MIN_GAMES games (default 1), the book holds the
// number of games and the mover's score with the move (a win 1, a draw or an
// unfinished game 1/2). The positions are keyed by the engine's own hash
// codes and the moves by their index in its repeatable move order, so only
// this program's books fit the engine.
//
// Games that cannot be read or replayed are skipped, each with a warning
// that names the file and the game's number in it. The book's pages are
// sized to the entries; when no layout of the file format holds them all,
// nothing is written and the exit status is 1. The file is written under a
// temporary name and then renamed, so the output name never holds a partial
// book. The same games always give the same bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "frontend/bookwrite.h"
#include "frontend/text.h"

namespace {

const char* const Usage = "usage: makebook [-p PLIES] [-m MIN_GAMES] -o book.bin FILE.pgn...";

int usage_error(const std::string& what) {
  std::cerr << "makebook: " << what << "\n" << Usage << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int plies = 30;
  int minGames = 1;
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-p" || arg == "-m" || arg == "-o") {
      if (i + 1 >= argc) return usage_error(arg + " needs a value");
      const char* value = argv[++i];
      if (arg == "-o") {
        output = value;
      } else if (arg == "-p" && !parse_number_in(value, 1, 1000, plies)) {
        return usage_error("-p wants a number of half-moves from 1 to 1000");
      } else if (arg == "-m" && !parse_number_in(value, 1, 1000000, minGames)) {
        return usage_error("-m wants a number of games from 1 to 1000000");
      }
    } else if (arg == "-h" || arg == "--help") {
      std::cout << Usage << std::endl;
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else {
      inputs.push_back(arg);
    }
  }
  if (output.empty()) return usage_error("no output file (-o)");
  if (inputs.empty()) return usage_error("no PGN file");
  // The book replaces the file under the output name: never a game file.
  struct stat out {};
  if (::stat(output.c_str(), &out) == 0) {
    for (const std::string& name : inputs) {
      struct stat in {};
      if (::stat(name.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return usage_error("the output file " + output + " is one of the PGN files");
    }
  }

  init_bit_scan();
  init_attack_tables();

  BookCollector collector(plies, minGames);
  for (const std::string& name : inputs) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::cerr << "makebook: cannot read " << name << ": " << std::strerror(errno) << std::endl;
      return 1;
    }
    collector.addGames(in, name, std::cerr);
    if (in.bad()) {
      std::cerr << "makebook: error reading " << name << std::endl;
      return 1;
    }
  }
  const std::vector<BookEntry> entries = collector.entries();
  if (entries.empty()) {
    std::cerr << "makebook: no moves for the book (" << collector.gamesUsed << " games used, "
              << collector.gamesSkipped << " skipped); nothing written" << std::endl;
    return 1;
  }

  BookShape shape;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!plan_book_shape(entries, shape, error) || !book_image(entries, shape, bytes, error) ||
      !write_file_replacing(output, bytes, error)) {
    std::cerr << "makebook: " << error << "; " << output << " not written" << std::endl;
    return 1;
  }
  std::cout << "makebook: " << output << ": " << entries.size() << " moves from " << collector.gamesUsed
            << " games (" << collector.gamesSkipped << " skipped), " << shape.pages
            << (shape.pages == 1 ? " page" : " pages") << " of " << shape.pageSize << " bytes" << std::endl;
  return 0;
}
