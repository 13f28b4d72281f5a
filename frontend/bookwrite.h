// Making opening book files in the layout that the book reader takes
// (frontend/book.h): the entries of positions and moves, their pages and
// slots, and the file written whole or not at all. Used by the makebook tool
// and by the tests.
//
//   BookCollector books(30, 1);            // plies per game, fewest games per move
//   books.addGames(in, "games.pgn", std::cerr);
//   std::vector<BookEntry> entries = books.entries();
//   BookShape shape;
//   std::vector<uint8_t> bytes;
//   if (plan_book_shape(entries, shape, error) && book_image(entries, shape, bytes, error))
//     write_file_replacing("book.bin", bytes, error);
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "core/types.h"
#include "frontend/bookentry.h"

class Board;

// Limits of the layout: the page count is one byte; entry indexes are 16
// bits, 0xFFFF marking an empty slot, so a page holds at most 0xFFFF
// entries; pages after the first are mapped at their own offsets, which
// must lie on memory pages.
constexpr int BookMaxPages = 255;
constexpr uint32_t BookMaxPageEntries = 0xFFFF;
constexpr uint32_t BookPageAlignment = 4096;

// Index of the move in the position's move list in the repeatable generator
// order that the book reader uses; -1 when the move is not in it.
int book_move_index(const Board& board, Move move);

// The page count, page size and slots per page of a book file.
struct BookShape {
  int pages = 1;
  uint32_t pageSize = 4096;
  uint32_t slots = 64;

  int pageOf(uint64_t hash) const { return int(hash % uint64_t(pages)); }
  uint32_t slotOf(uint64_t hash) const { return uint32_t(hash >> 32) % slots; }
  uint32_t entriesStart() const { return 12 + 2 * slots; }
};

// The smallest shape that holds every entry: the fewest pages (up to
// maxPages) whose fullest page has at most maxPageEntries entries, about one
// slot per position, and pages just large enough (a multiple of 4096 bytes
// when there are several). False, with the reason, when no shape holds them.
bool plan_book_shape(const std::vector<BookEntry>& entries, BookShape& shape, std::string& error,
                     int maxPages = BookMaxPages, uint32_t maxPageEntries = BookMaxPageEntries);

// The file image of the entries in the shape: in every page each slot's
// entries form one chain, slots in order, entries in the order given, the
// last of a chain flagged. False, with the reason, when a page cannot hold
// its entries.
bool book_image(const std::vector<BookEntry>& entries, const BookShape& shape, std::vector<uint8_t>& bytes,
                std::string& error, int version = 11);

// Writes the bytes to a new file beside path and renames it to path, so that
// path holds either its old contents or all of the new ones. False, with the
// reason, when that failed; nothing is left behind then.
bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Sums the games of PGN files into book entries: for every position within
// the first plies of a game and every move played there, the number of
// games and the points the mover scored with it.
class BookCollector {
 public:
  BookCollector(int maxPlies, int minimumGames) : plies(maxPlies), minGames(minimumGames) {}
  virtual ~BookCollector() = default;

  // Reads every game of the stream. A game that cannot be read or replayed
  // is skipped whole, with a warning on warn naming the file and the game's
  // number in it. Returns the number of games used.
  int addGames(std::istream& in, const std::string& name, std::ostream& warn);

  // The entries of the moves played in at least minGames games, ordered by
  // hash code and move index: the same games give the same entries.
  std::vector<BookEntry> entries() const;

  int gamesUsed = 0;
  int gamesSkipped = 0;

 private:
  struct Tally {
    uint32_t games = 0;
    uint32_t halfPoints = 0;  // 2 a win, 1 a draw or an unfinished game
  };

  int plies;
  int minGames;
  std::map<std::pair<uint64_t, int>, Tally> tallies;  // (hash, move index)
};
