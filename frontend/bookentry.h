// One entry of the opening book as it is held in memory; the book record of
// a move in the game log extends it.
#pragma once

#include <cstdint>

// Flag bits of an entry.
constexpr int BookLastFlag = 0x80;
constexpr int BookScale256 = 0x40;
constexpr int BookScale32 = 0x20;
constexpr int BookWinMask = 0x1F;

// One book entry in memory.
struct BookEntry {
  uint64_t hash = 0;
  uint8_t countMantissa = 0;
  uint8_t move_index = 0;
  uint8_t flags = 0;
  int8_t learnedResult = 0;
  float learnFactor = 0.0f;
  uint8_t learnByte = 0;

  BookEntry() = default;
  BookEntry(uint64_t h, int mantissa, int f, int index)
      : hash(h), countMantissa(uint8_t(mantissa)), move_index(uint8_t(index)), flags(uint8_t(f)) {}
  // Holds a position's hash for comparison.
  BookEntry(uint64_t h, int winPct, int index, bool last)
      : hash(h), move_index(uint8_t(index)), flags(uint8_t((last ? BookLastFlag : 0) + winPct / 5)) {}

  bool isLast() const { return (flags & BookLastFlag) != 0; }
  void setLast() { flags |= BookLastFlag; }
  int count() const {
    return (flags & BookScale256)  ? countMantissa * 256
           : (flags & BookScale32) ? countMantissa * 32
                                   : countMantissa;
  }
  void setCount(int n);
  int winPercent() const { return 5 * (flags & BookWinMask); }
  int learnValue() const {
    const int v = learnByte & 0x7F;
    return v >= 64 ? v - 128 : v;
  }
  // Adds delta to the learn value unless that leaves -63..63; bit 7 is kept.
  void addLearnValue(int delta);
  bool learnFlag() const { return (learnByte & 0x80) != 0; }
  void setLearnFlag() { learnByte |= 0x80; }

  // Selection weight; total is the sum of the counts of the position's
  // entries with a win percentage. Never negative.
  int weight(int total) const;

  // The 17-byte file form.
  static BookEntry decode(const unsigned char* bytes);
  void encode(unsigned char* bytes) const;
};
