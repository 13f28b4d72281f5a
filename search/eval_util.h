// Small helpers shared by the evaluation's source files, the draw tests and
// the bitbase probe.
#pragma once

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/board.h"
#include "core/types.h"

// Piece-count words (Material::counts, king bit included) of the endings
// that the evaluation and the draw tests know.
constexpr int KingAndPawn = 0x100001;
constexpr int KingAndKnight = 0x100010;
// Every piece count of a side except its king bit.
constexpr int AllButKingBits = 0xFFFFF;

// The side has nothing left but its king.
inline bool bare_king(const Board& b, int s) { return (b.material[s].counts & AllButKingBits) == 0; }

inline bool meets(const Bitboard& a, const Bitboard& b) { return !(a & b).isClear(); }

// Exactly one square in the set (cheaper than counting them).
inline bool single_square(const Bitboard& b) { return b.bits != 0 && (b.bits & (b.bits - 1)) == 0; }

// Highest square of a set; InvalidSquare for the empty set.
inline int last_square(const Bitboard& b) { return b.bits ? 63 - __builtin_clzll(b.bits) : InvalidSquare; }

// Bit f set for every file f (a-file = bit 0) that holds a square of the set.
inline unsigned file_set(const Bitboard& b) {
  uint32_t fold = b.lo() | b.hi();
  fold |= fold >> 16;
  fold |= fold >> 8;
  return fold & 0xFFu;
}

// Rank 1..8 of a square counted from a side.
inline int side_rank(int side, int sq) { return RankTable[Rank(sq)][side]; }

// The square one rank ahead for the side, or InvalidSquare off the board.
inline int square_ahead(int side, int sq) {
  const int next = side == White ? sq + 8 : sq - 8;
  return (next >= 0 && next < 64) ? next : InvalidSquare;
}

inline bool valid_square(int sq) { return sq >= 0 && sq < 64; }

// Squares on files ahead of / behind a square for a side.
inline const Bitboard& file_ahead(int side, int sq) { return side == White ? FileUp[sq] : FileDown[sq]; }
inline const Bitboard& file_behind(int side, int sq) { return side == White ? FileDown[sq] : FileUp[sq]; }

// All squares attacked by a set of pawns of a side.
inline Bitboard pawn_attack_set(const Bitboard& pawns, int side) {
  const Bitboard notFileA(0xFEFEFEFEu, 0xFEFEFEFEu), notFileH(0x7F7F7F7Fu, 0x7F7F7F7Fu);
  if (side == White) return ((pawns << 7) & notFileH) | ((pawns << 9) & notFileA);
  return ((pawns >> 7) & notFileA) | ((pawns >> 9) & notFileH);
}
