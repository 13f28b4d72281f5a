// Bitboard: a set of squares, bit n = square n. Its two 32-bit halves (low =
// squares 0..31, ranks 1-4; high = squares 32..63) are what the magic lookups
// multiply, so that the 32-bit target needs no 64-bit multiplication.
#pragma once

#include <cstdint>

struct Bitboard {
  // One 64-bit word: a 64-bit host does each operation in one instruction and
  // a 32-bit compiler splits it into the same two half operations by itself.
  uint64_t bits = 0;

  constexpr Bitboard() = default;
  constexpr Bitboard(uint32_t low, uint32_t high) : bits((uint64_t(high) << 32) | low) {}
  static constexpr Bitboard from64(uint64_t v) {
    Bitboard b;
    b.bits = v;
    return b;
  }
  constexpr uint64_t value() const { return bits; }
  constexpr uint32_t lo() const { return uint32_t(bits); }
  constexpr uint32_t hi() const { return uint32_t(bits >> 32); }

  constexpr bool isClear() const { return bits == 0; }
  constexpr bool isSet(int sq) const { return ((bits >> sq) & 1) != 0; }
  constexpr explicit operator bool() const { return !isClear(); }

  constexpr void set(int sq) { bits |= uint64_t(1) << sq; }
  constexpr void clear(int sq) { bits &= ~(uint64_t(1) << sq); }
  constexpr void setClear() { bits = 0; }

  constexpr Bitboard operator&(const Bitboard& b) const { return from64(bits & b.bits); }
  constexpr Bitboard operator|(const Bitboard& b) const { return from64(bits | b.bits); }
  constexpr Bitboard operator^(const Bitboard& b) const { return from64(bits ^ b.bits); }
  constexpr Bitboard operator~() const { return from64(~bits); }
  constexpr Bitboard& operator&=(const Bitboard& b) {
    bits &= b.bits;
    return *this;
  }
  constexpr Bitboard& operator|=(const Bitboard& b) {
    bits |= b.bits;
    return *this;
  }
  constexpr Bitboard& operator^=(const Bitboard& b) {
    bits ^= b.bits;
    return *this;
  }
  constexpr bool operator==(const Bitboard& b) const { return bits == b.bits; }
  constexpr bool operator!=(const Bitboard& b) const { return !(*this == b); }

  constexpr Bitboard operator<<(int n) const { return from64(bits << n); }
  constexpr Bitboard operator>>(int n) const { return from64(bits >> n); }
};

constexpr Bitboard andNot(const Bitboard& a, const Bitboard& b) { return Bitboard::from64(a.bits & ~b.bits); }
