// The opening book "book.bin": moves for known positions without a search.
//
// File layout (all numbers little-endian). The file is N pages of P bytes;
// page p starts at p * P and is mapped on its own, one page at a time.
//
//   file header, the first 12 bytes of page 0:
//     0  u8   version (11)        1  u8   N, pages (1..255)
//     2  u32  P, page size        6  u32  H, slots per page
//     10 u16  reserved
//   every page:
//     0            12       header area (read in page 0 only)
//     12           2 * H    slot heads: index of a slot's first entry, 0xFFFF empty
//     12 + 2 * H   17 * E   entries
//   entry, 17 bytes:
//     0  u64  position hash code     8  u8  count mantissa
//     9  u8   move_index: index in the repeatable order of generateAllMoves
//     10 u8   flags: bit 7 last of its chain, bit 6 count x 256, bit 5 count x 32
//             (bit 6 clear), bits 0-4 win percentage / 5
//     11 i8   learned result (-100..100)
//     12 f32  learn factor (score learning)
//     16 u8   learn byte: bits 0-6 learn value (7-bit signed, -63..63), bit 7 a
//             flag that updates keep
//
// A position with hash h lies in page h mod N, slot (h >> 32) mod H; its chain
// runs from the slot head up to the first entry with bit 7 set and may hold
// other positions' entries too, told apart by the full hash.
//
// The file is outside input: the header is checked against the file's real
// size before anything is mapped, and every slot head, chain step and
// move_index is checked before it is used, so a damaged book is refused or
// loses only its bad entries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/types.h"
#include "frontend/bookentry.h"
#include "frontend/gamelog.h"  // BookLocation, BookInfo
#include "frontend/mappedfile.h"

class Board;

constexpr int BookVersion = 11;
constexpr int BookHeaderSize = 12;
constexpr int BookEntrySize = 17;
constexpr uint16_t BookNoIndex = 0xFFFF;
// Entries of one position that a choice or a listing looks at; a chain that
// holds more for one position has the rest ignored.
constexpr int MaxBookCandidates = 100;

// The learn factor as the weight formula uses it: a NaN, an infinity or a
// value no learning could have produced counts as 0.
float neutral_learn_factor(float factor);

// Conversions between an entry and the book record of a move.
BookEntry book_entry_of(const BookInfo& info);
void copy_entry_fields(const BookEntry& entry, BookInfo& info);

// Opens and checks the book file, finds a position's entries, weighs them,
// picks one, lists and counts them, and writes learning changes back into
// the mapped page.
class BookReader {
 public:
  explicit BookReader(const char* fileName);
  virtual ~BookReader();
  BookReader(const BookReader&) = delete;
  BookReader& operator=(const BookReader&) = delete;

  bool isOpen() const { return open; }
  // False when the file could only be opened for reading: learning writes
  // are then skipped.
  bool isWritable() const { return writable; }

  // loc = (page of the board's hash, head of its slot); the index stays
  // BookNoIndex for a position that has occurred before in the game, and
  // when the page cannot be mapped.
  void lookup(const Board& board, BookLocation& loc);
  void locate(uint64_t hash, BookLocation& loc);
  // Makes page current (maps it); false, with pPage null, when that failed.
  bool getPage(int page);
  // Copies the entry at loc of the current page into info; false when loc is
  // not a valid entry of the mapped page.
  bool fetch(const BookLocation& loc, BookInfo& info);

  Move choose(const Board& board, const BookLocation& head, BookInfo& info);
  Move pickRandom(const Board& board, BookEntry* candidates, int* weights, int count, int total,
                  BookLocation* locations, BookInfo& info);
  int countMoves(uint64_t hash);
  int book_moves(const Board& board, Move* moves, int* weights, unsigned maxCount);

  void updateFactor(const BookLocation& loc, float delta);
  void setLearnValue(const BookLocation& loc, const BookInfo& info);
  void syncPage();

  int pageCountValue() const { return pageCount; }
  int currentPageNumber() const { return currentPage; }

 private:
  // The entries of hash in the chain that starts at head in the current
  // page, in chain order, at most max of them. With a move list, entries
  // whose move_index is not a legal move of the list are left out.
  int positionEntries(uint64_t hash, uint16_t head, const Move* moves, const bool* legal, int n,
                      BookEntry* out, BookLocation* where, int max);
  bool validIndex(uint32_t index) const { return index < entriesPerPage; }
  unsigned char* entryAddress(uint32_t index) const {
    return pPage + BookHeaderSize + 2 * uint64_t(slotsPerPage) + uint64_t(BookEntrySize) * index;
  }
  uint16_t slotHead(uint64_t hash) const;
  // Checks the header fields against the file's size; a reason when they do
  // not describe a usable book.
  const char* headerFault(int64_t fileSize) const;
  void close();

  FILE* file = nullptr;
  void* mappedPage = nullptr;
  unsigned char* pPage = nullptr;
  MappedFile::MapHandle mapHandle = nullptr;
  bool open = false;
  bool writable = false;
  int currentPage = -1;
  uint8_t version = 0;
  uint8_t pageCount = 0;
  uint32_t pageSize = 0;
  uint32_t slotsPerPage = 0;
  uint32_t entriesPerPage = 0;  // entries that fit behind the slot heads
  MappedFile mapping;
};

// The engine's book: seeds the random generator and owns the reader.
class OpeningBook {
 public:
  explicit OpeningBook(const char* fileName = "book.bin");
  virtual ~OpeningBook();
  OpeningBook(const OpeningBook&) = delete;
  OpeningBook& operator=(const OpeningBook&) = delete;

  // A weighted random book move for the board, NullMove when there is none;
  // info describes the choice (its hash stays 0 without one).
  Move pick(const Board& board, BookInfo& info);
  int book_moves(const Board& board, Move* moves, int* weights, unsigned maxCount);
  // Score learning: logs the change and adds delta to the entry's learn factor.
  void updateFactor(const BookInfo& info, float delta);

  BookReader* getReader() { return reader; }
  bool isOpen() const { return reader && reader->isOpen(); }

 private:
  BookReader* reader = nullptr;
};
