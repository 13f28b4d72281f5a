// Helpers shared by the board tests: field-by-field comparison, checks of
// the derived state against a rebuild from the squares, and boards that no
// FEN reads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

using test_support::board_from;
using test_support::fen_of;
using test_support::move_of;

inline const bool board_tables_ready = (test_support::init_core_tables(), true);

// Every field equal byte for byte (field by field, so struct padding does not
// count), including the used part of the repetition list.
inline void expect_same_board(const Board& a, const Board& b) {
  EXPECT_EQ(std::memcmp(a.contents, b.contents, sizeof a.contents), 0) << fen_of(a) << " vs " << fen_of(b);
  EXPECT_EQ(std::memcmp(a.kingSquare, b.kingSquare, sizeof a.kingSquare), 0);
  EXPECT_EQ(std::memcmp(a.material, b.material, sizeof a.material), 0);
  EXPECT_EQ(a.side, b.side);
  EXPECT_EQ(a.state.hashCode, b.state.hashCode);
  EXPECT_EQ(a.state.epSquare, b.state.epSquare);
  EXPECT_EQ(a.state.reversiblePlies, b.state.reversiblePlies);
  EXPECT_EQ(a.state.checkStatus, b.state.checkStatus);
  EXPECT_EQ(a.state.castleStatus[0], b.state.castleStatus[0]);
  EXPECT_EQ(a.state.castleStatus[1], b.state.castleStatus[1]);
  EXPECT_EQ(std::memcmp(a.pawnHash, b.pawnHash, sizeof a.pawnHash), 0);
  EXPECT_EQ(std::memcmp(a.pawns, b.pawns, sizeof a.pawns), 0);
  EXPECT_EQ(std::memcmp(a.knights, b.knights, sizeof a.knights), 0);
  EXPECT_EQ(std::memcmp(a.bishops, b.bishops, sizeof a.bishops), 0);
  EXPECT_EQ(std::memcmp(a.rooks, b.rooks, sizeof a.rooks), 0);
  EXPECT_EQ(std::memcmp(a.queens, b.queens, sizeof a.queens), 0);
  EXPECT_EQ(std::memcmp(a.occupied, b.occupied, sizeof a.occupied), 0);
  EXPECT_EQ(a.allOccupied, b.allOccupied);
  ASSERT_EQ(a.repListCount(), b.repListCount());
  EXPECT_EQ(std::memcmp(a.repListBegin(), b.repListBegin(), sizeof(HashCode) * a.repListCount()), 0);
}

// The incrementally kept fields equal a rebuild from the squares, and the
// list ends with the current code.
inline void expect_consistent(const Board& b) {
  Board fresh(b);
  fresh.rebuildDerivedState();
  EXPECT_EQ(b.state.hashCode, b.computeHashCode()) << fen_of(b);
  EXPECT_EQ(fresh.state.hashCode, b.state.hashCode) << fen_of(b);
  EXPECT_EQ(b.pawnHash[White], b.computePawnHash(White));
  EXPECT_EQ(b.pawnHash[Black], b.computePawnHash(Black));
  EXPECT_EQ(std::memcmp(fresh.material, b.material, sizeof b.material), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.kingSquare, b.kingSquare, sizeof b.kingSquare), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.pawns, b.pawns, sizeof b.pawns), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.knights, b.knights, sizeof b.knights), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.bishops, b.bishops, sizeof b.bishops), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.rooks, b.rooks, sizeof b.rooks), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.queens, b.queens, sizeof b.queens), 0) << fen_of(b);
  EXPECT_EQ(std::memcmp(fresh.occupied, b.occupied, sizeof b.occupied), 0) << fen_of(b);
  EXPECT_EQ(b.allOccupied, b.occupied[White] | b.occupied[Black]);
  ASSERT_GT(b.repListCount(), 0);
  EXPECT_LE(b.repListCount(), Board::RepListSize);
  EXPECT_EQ(b.repListEnd()[-1], b.state.hashCode);
}

// A board set up square by square from the placement field of a FEN, with the
// given side to move and no castling, bypassing the FEN reader's checks: for
// boards that no game reaches (more men than a side can have, no king) on
// which code must still stay inside its tables.
inline Board raw_board(const char* placement, int side) {
  Board b;
  b.clearSquares();
  int sq = 56;
  for (const char* p = placement; *p != '\0' && *p != ' '; ++p) {
    if (*p == '/') {
      sq -= 16;
    } else if (*p >= '1' && *p <= '8') {
      sq += *p - '0';
    } else {
      const bool black = *p >= 'a' && *p <= 'z';
      const int type = piece_from_letter(black ? char(*p - 'a' + 'A') : *p);
      if (sq >= 0 && sq < 64) b.contents[sq] = MakePiece(type, black ? Black : White);
      ++sq;
    }
  }
  b.side = side;
  b.rebuildDerivedState();
  b.repListTop[-1] = b.state.hashCode;
  return b;
}
