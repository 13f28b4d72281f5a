// Perft: the number of leaf nodes of the legal move tree to a fixed depth,
// counted with the engine's generators the way the search walks its tree:
// all moves of a position (the evasions when in check), each made and tested
// with Board::isLegalAfterMove, the check status of the new position found by
// Board::checkStatusAfter. Shared by the perft tool and the tests.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/attacks.h"
#include "core/board.h"
#include "core/legal.h"
#include "core/movegen.h"

// The side to move's pieces that stand alone between their king and an enemy
// slider.
inline Bitboard perft_pinned_pieces(const Board& b) {
  const int side = b.side, enemy = 1 - side;
  const int k = b.kingSquare[side];
  Bitboard pinned;
  Bitboard snipers = (rook_attacks(k, Bitboard()) & (b.rooks[enemy] | b.queens[enemy])) |
                     (bishop_attacks(k, Bitboard()) & (b.bishops[enemy] | b.queens[enemy]));
  while (snipers) {
    const int s = first_square(snipers);
    snipers.clear(s);
    const Bitboard between = squares_between(b, s, k) & b.allOccupied;
    if (bit_count(between) == 1 && (between & b.occupied[side])) pinned |= between;
  }
  return pinned;
}

// How many of the n generated moves are legal, decided without making them
// (except en passant, which can uncover two lines at once). Gives the same
// answer as making each move and asking isLegalAfterMove: the evasion
// generators already drop pinned pieces and unsafe king squares; outside
// check a piece may leave its square unless it is pinned and leaves the pin
// line, and the king may go where it is not attacked.
inline uint64_t perft_count_legal(Board& b, const Move* moves, int n) {
  const int side = b.side, enemy = 1 - side;
  const int k = b.kingSquare[side];
  if (k == InvalidSquare) return uint64_t(n);
  const bool epPossible = b.state.epSquare != InvalidSquare;
  auto epLegal = [&](Move m) {
    const PositionState saved = b.state;
    b.doMove(m);
    const int legal = b.isLegalAfterMove(m);
    b.undoMove(m, saved);
    return legal;
  };
  if (b.getCheckStatus() == InCheck) {
    uint64_t count = uint64_t(n);
    if (epPossible)
      for (int i = 0; i < n; ++i)
        if (TypeOfMove(moves[i]) == EnPassant) count -= !epLegal(moves[i]);
    return count;
  }
  // Only moves from these squares need a closer look: the king, pinned pieces
  // and the pawns that may take en passant. Every other move is legal, so the
  // common case is one bit test.
  const uint64_t pinned = perft_pinned_pieces(b).value();
  uint64_t special = pinned | (uint64_t(1) << k);
  if (epPossible)
    special |= (PawnAttacks[b.state.epSquare + 8 * PawnRankStep[side]][side] & b.pawns[side]).value();
  // A king move is illegal when its destination is attacked (castling is
  // generated only when legal). The king still stands on its square, but a
  // slider seeing the destination through it would be giving check now.
  auto kingMoveLegal = [&](Move m) {
    return TypeOfMove(m) != NormalMove || !b.isAttacked(DestSquare(m), enemy);
  };
#if defined(__SSE2__)
  if (special == uint64_t(1) << k) {
    // Only the king's moves can be illegal: the start square bytes of four
    // moves at a time are compared with the king's square.
    const __m128i king = _mm_set1_epi8(char(k));
    uint64_t count = uint64_t(n);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moves + i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(moves + i + 2));
      uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, king))) |
                      uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, king))) << 16;
      for (hits &= 0x01010101u; hits; hits &= hits - 1)
        count -= !kingMoveLegal(moves[i + __builtin_ctz(hits) / 8]);
    }
    for (; i < n; ++i)
      if (StartSquare(moves[i]) == k) count -= !kingMoveLegal(moves[i]);
    return count;
  }
#endif
  uint64_t count = 0;
  for (int i = 0; i < n; ++i) {
    const Move m = moves[i];
    const int from = StartSquare(m);
    if (((special >> from) & 1) == 0) {
      ++count;
    } else if (from == k) {
      count += kingMoveLegal(m);
    } else if (TypeOfMove(m) == EnPassant) {
      count += epLegal(m);
    } else {
      // Stays on the pin line.
      count += ((pinned >> from) & 1) == 0 || Directions[from][k] == Directions[DestSquare(m)][k];
    }
  }
  return count;
}

// Leaf nodes at depth. With BulkLastPly the last ply is counted without
// making its moves; without it every move is made, as the search does (the
// tests compare the two).
template <bool BulkLastPly = true>
inline uint64_t perft_count(Board& b, int depth) {
  if (depth <= 0) return 1;
  Move moves[MaxMoves];
  // Ply 0: every promotion piece is generated (deeper plies of the search
  // leave out rook and bishop promotions among the captures).
  const int n = generate_all(b, moves, 0);
  if (BulkLastPly && depth == 1) return perft_count_legal(b, moves, n);
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    const PositionState saved = b.state;
    b.doMove(moves[i]);
    if (b.isLegalAfterMove(moves[i])) {
      b.checkStatusAfter(moves[i]);
      total += perft_count<BulkLastPly>(b, depth - 1);
    }
    b.undoMove(moves[i], saved);
  }
  return total;
}
