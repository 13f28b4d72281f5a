// Writes opening book files of version 11 for tests, from positions and
// moves, with our own hash codes and the move indices of the repeatable
// generator order, in the layout of the makebook tool (frontend/bookwrite.h)
// but with a shape of the test's choosing. The image can be damaged on
// purpose before it is written.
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
#include "core/notation.h"
#include "frontend/book.h"
#include "frontend/bookwrite.h"

class BookWriter {
 public:
  BookWriter(int pages = 1, uint32_t pageSize = 4096, uint32_t slots = 64) {
    shape.pages = pages;
    shape.pageSize = pageSize;
    shape.slots = slots;
  }

  // An entry for the move (any text the engine reads) in the position.
  // False when the move is not legal there.
  bool add(const Board& board, const char* moveText, int count, int winPercent, int learnedResult = 0,
           float learnFactor = 0.0f, int learnValue = 0) {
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
  int pageOf(uint64_t hash) const { return shape.pageOf(hash); }
  uint32_t slotOf(uint64_t hash) const { return shape.slotOf(hash); }
  uint32_t entriesStart() const { return shape.entriesStart(); }

  // The file image: each slot's entries one chain, laid out slot by slot in
  // the order added, the last one flagged. Empty when a page overflows.
  std::vector<uint8_t> image() const {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!book_image(entries, shape, bytes, error, version)) return {};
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
  BookShape shape;
  std::vector<BookEntry> entries;
};
