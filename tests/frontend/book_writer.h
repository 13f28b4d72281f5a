// Writes opening book files of version 11 for tests, from positions and
// moves, with our own hash codes and the move indices of the repeatable
// generator order. The image can be damaged on purpose before it is written.
//
//   BookWriter w(1, 4096, 64);              // pages, page size, slots per page
//   Board b;
//   w.add(b, "e4", 300, 50);                // position, move, count, win %
//   w.writeFile(dir + "/book.bin");
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "frontend/book.h"

// Index of the move in the position's repeatable move list; -1 when absent.
inline int book_move_index(const Board& board, Move move) {
  Board copy(board);
  Move moves[MaxMoves];
  const int n = generate_all_moves(copy, moves, 1);
  for (int i = 0; i < n; ++i)
    if (MovesEqual(moves[i], move)) return i;
  return -1;
}

class BookWriter {
 public:
  BookWriter(int pages = 1, uint32_t pageSize = 4096, uint32_t slots = 64)
      : pages(pages), pageSize(pageSize), slots(slots) {}

  // An entry for the move (any text the engine reads) in the position.
  // False when the move is not legal there.
  bool add(const Board& board, const char* moveText, int count, int winPercent,
           int learnedResult = 0, float learnFactor = 0.0f, int learnValue = 0) {
    const Move move = text_to_legal_move(board, moveText);
    if (IsNull(move)) return false;
    const int index = book_move_index(board, move);
    if (index < 0) return false;
    BookEntry e(board.hashCode(), winPercent, index, false);
    e.setCount(count);
    e.learnedResult = int8_t(learnedResult);
    e.learnFactor = learnFactor;
    e.learnByte = uint8_t(learnValue & 0x7F);
    entries.push_back(e);
    return true;
  }

  // An entry as given (hash, move_index and every field), for damaged books.
  void addRaw(const BookEntry& e) { entries.push_back(e); }

  // Where the entries of a hash go.
  int pageOf(uint64_t hash) const { return int(hash % uint64_t(pages)); }
  uint32_t slotOf(uint64_t hash) const { return uint32_t(hash >> 32) % slots; }
  uint32_t entriesStart() const { return 12 + 2 * slots; }

  // The file image: each slot's entries one chain, laid out slot by slot in
  // the order added, the last one flagged. Empty when a page overflows.
  std::vector<uint8_t> image() const {
    std::vector<uint8_t> bytes(size_t(pages) * pageSize, 0);
    for (int p = 0; p < pages; ++p) {
      uint8_t* page = &bytes[size_t(p) * pageSize];
      for (uint32_t s = 0; s < slots; ++s) {
        page[12 + 2 * s] = 0xFF;
        page[12 + 2 * s + 1] = 0xFF;
      }
      uint32_t next = 0;
      for (uint32_t s = 0; s < slots; ++s) {
        std::vector<BookEntry> chain;
        for (const BookEntry& e : entries)
          if (pageOf(e.hash) == p && slotOf(e.hash) == s) chain.push_back(e);
        if (chain.empty()) continue;
        page[12 + 2 * s] = uint8_t(next);
        page[12 + 2 * s + 1] = uint8_t(next >> 8);
        for (size_t i = 0; i < chain.size(); ++i) {
          BookEntry e = chain[i];
          e.flags &= uint8_t(~BookLastFlag);
          if (i + 1 == chain.size()) e.setLast();
          const uint64_t at = entriesStart() + uint64_t(BookEntrySize) * next;
          if (at + BookEntrySize > pageSize) return {};
          e.encode(page + at);
          ++next;
        }
      }
    }
    bytes[0] = uint8_t(version);
    bytes[1] = uint8_t(pages);
    for (int i = 0; i < 4; ++i) {
      bytes[2 + i] = uint8_t(pageSize >> (8 * i));
      bytes[6 + i] = uint8_t(slots >> (8 * i));
    }
    return bytes;
  }

  bool writeFile(const std::string& path) const { return write_bytes(path, image()); }

  static bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  }

  int version = 11;

 private:
  int pages;
  uint32_t pageSize;
  uint32_t slots;
  std::vector<BookEntry> entries;
};
