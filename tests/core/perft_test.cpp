// Perft: published leaf counts, positions that stress en passant, castling,
// promotions and pins, and a walk of the tree that checks at every node what
// the search relies on: incremental state, the check tests, is_valid_move and
// the move text round trip.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/see.h"
#include "tests/core/perft_cases.h"
#include "tests/core/rules_support.h"
#include "tools/perft_count.h"

namespace {

class PublishedPerft : public testing::TestWithParam<PerftCase> {};

TEST_P(PublishedPerft, LeafCount) {
  const PerftCase& c = GetParam();
  Board b = board_from(c.fen);
  EXPECT_EQ(perft_count(b, c.depth), c.nodes);
}

INSTANTIATE_TEST_SUITE_P(Shallow, PublishedPerft, testing::ValuesIn(perft_rows(false)));

// Counts checked with an independent move generator: each probes one rule
// (illegal en passant along a rank or diagonal, castling that gives check or
// is prevented, promotions out of or into check, stalemate, double check).
const PerftCase RuleCases[] = {
    {"en passant uncovers a rank", "8/8/8/KPp4r/8/8/8/7k w - c6 0 1", 4, 4225, false},
    {"en passant evasion uncovers a diagonal", "8/1b6/8/3pP3/4K3/8/8/7k w - d6 0 1", 4, 2809, false},
    {"avoid illegal en passant 1", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 5, 185429, false},
    {"avoid illegal en passant 2", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 5, 135655, false},
    {"en passant gives check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 5, 206379, false},
    {"short castling gives check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 5, 120330, false},
    {"long castling gives check", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 5, 141077, false},
    {"castling rights", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 3, 27826, false},
    {"castling prevented", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 3, 50509, false},
    {"promote out of check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 4, 19174, false},
    {"discovered check", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 4, 31961, false},
    {"promote to give check", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 5, 38983, false},
    {"underpromote to give check", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683, false},
    {"self stalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217, false},
    {"stalemate and checkmate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 6, 43261, false},
    {"double check", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527, false},
    {"most moves", "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 2, 99, false},
    {"en passant pinned on a diagonal", "4k3/8/8/8/1pP5/8/8/4K2B b - c3 0 1", 4, 9182, false},
};

class RulePerft : public testing::TestWithParam<PerftCase> {};

TEST_P(RulePerft, LeafCount) {
  const PerftCase& c = GetParam();
  Board b = board_from(c.fen);
  EXPECT_EQ(perft_count(b, c.depth), c.nodes);
}

INSTANTIATE_TEST_SUITE_P(Rules, RulePerft, testing::ValuesIn(RuleCases));

// Leaves counted by making every move of the last ply, as the search does;
// the bulk count of the perft tool must agree.
TEST(Perft, BulkCountEqualsMakingEveryMove) {
  for (const PerftCase& c : RuleCases) {
    Board b = board_from(c.fen);
    Board copy(b);
    const int depth = c.depth > 3 ? 3 : c.depth;
    EXPECT_EQ(perft_count(b, depth), perft_count<false>(copy, depth)) << c.name;
  }
}

std::set<std::string> distinct_positions() {
  std::set<std::string> fens;
  for (const PerftCase& c : PerftCases) fens.insert(c.fen);
  for (const PerftCase& c : RuleCases) fens.insert(c.fen);
  return fens;
}

TEST(Perft, FlippedPositionHasTheSameCount) {
  for (const std::string& fen : distinct_positions()) {
    Board b = board_from(fen.c_str());
    Board flipped(b);
    flipped.flip();
    EXPECT_EQ(perft_count(b, 3), perft_count(flipped, 3)) << fen;
  }
}

// What the search relies on, checked at every node: the board's incremental
// state, the legality and check tests against full attack tests, validity of
// every generated move, exchange values in range; near the root also the
// SAN and coordinate text of every legal move reading back to the move.
void walk(Board& b, int depth, int ply, bool withText) {
  expect_consistent(b);
  if (depth == 0 || testing::Test::HasFatalFailure()) return;
  const std::string fen = fen_of(b);
  Move moves[MaxMoves];
  const int n = generate_all(b, moves, 0);
  ASSERT_LE(n, MaxMoves);
  for (int i = 0; i < n; ++i) {
    const Move m = moves[i];
    ASSERT_EQ(is_valid_move(b, m), 1) << fen << " " << uci_of(m);
    const int gives = b.givesCheck(m);
    if (Capture(m) != 0 || TypeOfMove(m) == Promotion) {
      const int value = see(b, m);
      EXPECT_GE(value, -PieceValues[King]) << fen << " " << uci_of(m);
      EXPECT_LE(value, PieceValues[King] + PieceValues[Queen]) << fen << " " << uci_of(m);
    }
    const PositionState saved = b.state;
    b.doMove(m);
    const int mover = 1 - b.side;
    const int legal = b.isLegalAfterMove(m);
    EXPECT_EQ(legal, b.isAttacked(b.kingSquare[mover], b.side) ? 0 : 1) << fen << " " << uci_of(m);
    if (legal) {
      const int status = b.checkStatusAfter(m);
      b.state.checkStatus = CheckUnknown;
      EXPECT_EQ(status, b.getCheckStatus()) << fen << " " << uci_of(m);
      if (gives != 2) {
        EXPECT_EQ(gives, status) << fen << " " << uci_of(m);
      }
      walk(b, depth - 1, ply + 1, withText);
    }
    b.undoMove(m, saved);
    ASSERT_EQ(b.state.hashCode, saved.hashCode) << fen << " " << uci_of(m);
  }
  if (!withText || ply > 1) return;
  for (Move m : legal_moves(b)) {
    const std::string san = san_of(b, m);
    EXPECT_TRUE(MovesEqual(san_value(b, b.side, san.c_str()), m)) << fen << " " << san;
    EXPECT_EQ(text_to_legal_move(b, san.c_str()), m) << fen << " " << san;
    EXPECT_EQ(text_to_legal_move(b, uci_of(m).c_str()), m) << fen << " " << uci_of(m);
  }
}

TEST(Perft, InvariantsAtEveryNode) {
  for (const std::string& fen : distinct_positions()) {
    Board b = board_from(fen.c_str());
    walk(b, 2, 0, true);
  }
  // Deeper on the positions richest in special moves.
  for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
    Board b = board_from(fen);
    walk(b, 3, 0, false);
  }
}

}  // namespace
