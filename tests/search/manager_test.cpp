// The search manager: reduction tables, rating contempt, hash ages and the
// best line record. The input poll is tested with the front end's line buffer.
#include "search/manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "search/search.h"

namespace {

// Telling rows of the reduction tables: r by (depth in plies, moves searched).
struct ReductionCase {
  int depth, moves, r;
};

const ReductionCase ReductionCases[] = {
    {0, 0, 0},   {9, 63, 0},  {10, 59, 1}, {10, 60, 2}, {15, 25, 2}, {15, 26, 3}, {15, 57, 3}, {15, 58, 4},
    {28, 2, 3},  {28, 3, 4},  {28, 18, 4}, {28, 19, 5}, {28, 50, 5}, {28, 51, 6}, {34, 15, 4}, {34, 16, 5},
    {34, 47, 5}, {34, 48, 6}, {62, 1, 6},  {62, 2, 7},  {62, 33, 7}, {62, 34, 8}, {63, 63, 8},
};

TEST(ManagerTest, ReductionTablesHoldTheirTellingRows) {
  SearchManager mgr;
  for (const auto& c : ReductionCases) {
    EXPECT_EQ(QuietReductionTable[c.depth][c.moves], -c.r) << c.depth << "," << c.moves;
    EXPECT_EQ(ReductionTable[c.depth][c.moves], -(4 + c.r)) << c.depth << "," << c.moves;
  }
}

TEST(ManagerTest, RatingDifferenceGivesContempt) {
  struct {
    int diff, contempt;
  } cases[] = {{0, 0},
               {100, 0},
               {-100, 0},
               {101, 0},
               {-200, -33},
               {200, 33},
               {500, 110},
               {-1000, -160},
               {-401, -100},
               {400, 100},
               {2000000000, 100 + 99960},
               {-2000000000, -100 - 99960}};
  SearchManager mgr;
  Board b;  // White to move: the engine's side after a search from it
  for (const auto& c : cases) {
    mgr.setRatingDiff(c.diff);
    EXPECT_EQ(mgr.contempt.load(), c.contempt) << c.diff;
    EXPECT_EQ(mgr.ratingDiff.load(), c.diff);
    mgr.computerSide = White;
    EXPECT_EQ(mgr.drawScore(b), c.diff == 0 ? 0 : c.contempt);
    mgr.computerSide = Black;
    EXPECT_EQ(mgr.drawScore(b), c.diff == 0 ? 0 : -c.contempt);
  }
}

TEST(ManagerTest, HashAgeCyclesAndRestartsAfterClear) {
  SearchManager mgr;
  EXPECT_EQ(mgr.hashAge, 1);
  Board b;
  Statistics st;
  std::vector<int> ages;
  for (int i = 0; i < 4; ++i) {
    mgr.findBestMove(b, FixedDepth, 0, 0, -1, 0, 0, st, 0);
    ages.push_back(mgr.hashAge);
  }
  EXPECT_EQ(ages, (std::vector<int>{3, 2, 1, 3}));
  mgr.clearHashTables();
  EXPECT_EQ(mgr.hashAge, 0);
  mgr.findBestMove(b, FixedDepth, 0, 0, -1, 0, 0, st, 0);
  EXPECT_EQ(mgr.hashAge, 2);
}

TEST(ManagerTest, SearchClockIsMonotonic) {
  int64_t a = search_clock();
  int64_t b = search_clock();
  EXPECT_GE(b, a);
  EXPECT_GT(a, 0);
}

// A line of distinct positions longer than the text record holds.
TEST(ManagerTest, BestLineTextEndsAtTheLastMoveThatFits) {
  SearchManager mgr;
  Statistics st;
  Board start;
  ASSERT_EQ(read_fen(start, "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w - - 0 1"), 1);
  // Build 63 moves that never repeat a position.
  SearchNode& node = mgr.rootSearch->nodes[0];
  Board b(start);
  std::vector<uint64_t> seen{b.hashCode()};
  int len = 0;
  while (len < 63) {
    Move moves[MaxMoves];
    int n = generate_all(b, moves);
    bool found = false;
    for (int i = 0; i < n && !found; ++i) {
      Move m = moves[i];
      if (Capture(m)) continue;
      PositionState saved = b.state;
      b.doMove(m);
      bool legal = !b.isAttacked(b.kingSquare[1 - b.side], b.side);
      bool fresh = true;
      for (uint64_t h : seen) fresh = fresh && h != b.hashCode();
      int reps = 0;
      if (legal && fresh && !b.isDraw(&reps, 0)) {
        seen.push_back(b.hashCode());
        node.pv[len++] = m;
        found = true;
      } else {
        b.undoMove(m, saved);
      }
    }
    ASSERT_TRUE(found) << len;
  }
  node.pvLength = len;
  mgr.rootSearch->startBoard = start;
  mgr.stats = &st;
  mgr.uciMode = 1;
  mgr.updateStats(node, 5, 20, -100, 100);
  size_t textLen = strlen(st.bestLineText);
  EXPECT_LE(textLen, 255u);
  // Every kept move is in the text, and the next one would not have fit.
  int kept = 0;
  while (kept < 64 && !IsNull(st.bestLine[kept])) ++kept;
  ASSERT_GT(kept, 40);
  ASSERT_LT(kept, len);
  std::string expected;
  char text[8];
  for (int i = 0; i < kept; ++i) {
    uci_image(node.pv[i], text);
    expected += text;
    expected += ' ';
  }
  EXPECT_EQ(expected, st.bestLineText);
  uci_image(node.pv[kept], text);
  EXPECT_GT(textLen + strlen(text) + 1, 255u);
  EXPECT_EQ(st.value, 20);
  EXPECT_EQ(st.displayValue, 20);
  EXPECT_EQ(st.depth, 5);
  EXPECT_TRUE(MovesEqual(node.bestMove, node.pv[0]));
  // A fail low leaves the displayed score alone.
  mgr.updateStats(node, 5, -150, -100, 100);
  EXPECT_EQ(st.displayValue, 20);
  EXPECT_EQ(st.value, -150);
  mgr.stats = nullptr;
}

}  // namespace
