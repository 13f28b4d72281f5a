// Bitboard: a set of squares, bit n = square n, held as two 32-bit halves
// (low = squares 0..31, ranks 1-4; high = squares 32..63). The engine's target
// is a 32-bit processor, so every operation works half by half.
#pragma once

#include <cstdint>

struct Bitboard {
  uint32_t lo = 0;
  uint32_t hi = 0;

  constexpr Bitboard() = default;
  constexpr Bitboard(uint32_t low, uint32_t high) : lo(low), hi(high) {}
  static constexpr Bitboard from64(uint64_t v) {
    return Bitboard(uint32_t(v), uint32_t(v >> 32));
  }
  constexpr uint64_t value() const { return (uint64_t(hi) << 32) | lo; }

  constexpr bool isClear() const { return (lo | hi) == 0; }
  constexpr bool isSet(int sq) const {
    return sq < 32 ? ((lo >> sq) & 1) != 0 : ((hi >> (sq - 32)) & 1) != 0;
  }
  constexpr explicit operator bool() const { return !isClear(); }

  constexpr void set(int sq) {
    if (sq < 32) lo |= 1u << sq; else hi |= 1u << (sq - 32);
  }
  constexpr void clear(int sq) {
    if (sq < 32) lo &= ~(1u << sq); else hi &= ~(1u << (sq - 32));
  }
  constexpr void setClear() { lo = hi = 0; }

  constexpr Bitboard operator&(const Bitboard& b) const { return Bitboard(lo & b.lo, hi & b.hi); }
  constexpr Bitboard operator|(const Bitboard& b) const { return Bitboard(lo | b.lo, hi | b.hi); }
  constexpr Bitboard operator^(const Bitboard& b) const { return Bitboard(lo ^ b.lo, hi ^ b.hi); }
  constexpr Bitboard operator~() const { return Bitboard(~lo, ~hi); }
  constexpr Bitboard& operator&=(const Bitboard& b) { lo &= b.lo; hi &= b.hi; return *this; }
  constexpr Bitboard& operator|=(const Bitboard& b) { lo |= b.lo; hi |= b.hi; return *this; }
  constexpr Bitboard& operator^=(const Bitboard& b) { lo ^= b.lo; hi ^= b.hi; return *this; }
  constexpr bool operator==(const Bitboard& b) const { return lo == b.lo && hi == b.hi; }
  constexpr bool operator!=(const Bitboard& b) const { return !(*this == b); }

  // Shifts carry bits between the halves where they cross rank 4/5.
  constexpr Bitboard operator<<(int n) const {
    if (n == 0) return *this;
    if (n >= 32) return Bitboard(0, lo << (n - 32));
    return Bitboard(lo << n, (hi << n) | (lo >> (32 - n)));
  }
  constexpr Bitboard operator>>(int n) const {
    if (n == 0) return *this;
    if (n >= 32) return Bitboard(hi >> (n - 32), 0);
    return Bitboard((lo >> n) | (hi << (32 - n)), hi >> n);
  }
};

constexpr Bitboard andNot(const Bitboard& a, const Bitboard& b) {
  return Bitboard(a.lo & ~b.lo, a.hi & ~b.hi);
}
