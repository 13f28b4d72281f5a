#include "core/killers.h"

#include <gtest/gtest.h>

namespace {

// The history update reads only these two fields of a search node.
struct FakeNode {
  int movesTried = 0;
  Move triedMoves[8] = {};
};

const Move A = CreateMove(12, 28, Pawn);   // e2e4
const Move B = CreateMove(6, 21, Knight);  // g1f3
const Move C = CreateMove(1, 18, Knight);  // b1c3

void expect_killers(const KillerHistory& k, int ply, Move first, Move second) {
  Move a, b;
  k.getKillers(ply, a, b);
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, second);
}

TEST(KillerHistoryTest, FreshAndClearedObjectsHoldNoKillersAndNoCounts) {
  KillerHistory k;
  for (int ply = 0; ply < KillerPlies; ++ply) expect_killers(k, ply, NullMove, NullMove);
  k.setKiller(A, 5);
  k.setKiller(B, 5);
  k.history[PieceCodeTable[Knight][White]][21] = 9;
  k.clearHistory();
  expect_killers(k, 5, B, A);  // clearHistory leaves the killers alone
  EXPECT_EQ(k.history[PieceCodeTable[Knight][White]][21], 0);
  k.clearKillers();
  expect_killers(k, 5, NullMove, NullMove);
}

// Each row applies one setKiller at ply 3 and shows both killers afterwards.
TEST(KillerHistoryTest, SetKillerShiftsSwapsAndRefreshesInPlace) {
  Move refreshed = A;
  SetPhase(refreshed, KillerPhase);
  AddFlags(refreshed, MoveTried);
  struct Row {
    Move set, first, second;
  } rows[] = {
      {A, A, NullMove},
      {B, B, A},
      {A, A, B},                  // the second killer changes places with the first
      {A, A, B},                  // again: nothing moves
      {refreshed, refreshed, B},  // same low 32 bits: high bytes refreshed in place
      {C, C, refreshed},
  };
  KillerHistory k;
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(i++);
    k.setKiller(r.set, 3);
    expect_killers(k, 3, r.first, r.second);
  }
  expect_killers(k, 2, NullMove, NullMove);
  expect_killers(k, 4, NullMove, NullMove);
}

TEST(KillerHistoryTest, PliesOutsideTheTableAreIgnored) {
  KillerHistory k;
  k.setKiller(A, -1);
  k.setKiller(A, KillerPlies);
  expect_killers(k, -1, NullMove, NullMove);
  expect_killers(k, KillerPlies, NullMove, NullMove);
  for (int ply = 0; ply < KillerPlies; ++ply) expect_killers(k, ply, NullMove, NullMove);
}

TEST(KillerHistoryTest, HistoryCountsTheBestMoveOncePerListEntry) {
  KillerHistory k;
  FakeNode node;
  node.movesTried = 3;
  node.triedMoves[0] = A;
  node.triedMoves[1] = B;
  node.triedMoves[2] = C;
  const int nf3White = PieceCodeTable[Knight][White], nf3Black = PieceCodeTable[Knight][Black];

  k.updateHistory(node, B, White);
  EXPECT_EQ(k.history[nf3White][21], 1);
  EXPECT_EQ(k.history[nf3Black][21], 0);  // White and Black knights have their own rows
  k.updateHistory(node, B, Black);
  EXPECT_EQ(k.history[nf3White][21], 1);
  EXPECT_EQ(k.history[nf3Black][21], 1);

  // Searched moves other than the best change nothing.
  EXPECT_EQ(k.history[PieceCodeTable[Pawn][White]][28], 0);
  EXPECT_EQ(k.history[PieceCodeTable[Knight][White]][18], 0);

  // No change for NullMove, a node that searched nothing, or a best move
  // missing from the searched list.
  KillerHistory before = k;
  k.updateHistory(node, NullMove, White);
  FakeNode empty;
  k.updateHistory(empty, B, White);
  node.movesTried = 1;  // only A searched
  k.updateHistory(node, B, White);
  for (int p = 0; p < 16; ++p)
    for (int sq = 0; sq < 64; ++sq) ASSERT_EQ(k.history[p][sq], before.history[p][sq]);
}

TEST(KillerHistoryTest, PassingTheLimitHalvesTheWholeTable) {
  KillerHistory k;
  const int row = PieceCodeTable[Knight][White];
  k.history[row][21] = HistoryMax;  // at the limit: not yet halved
  k.history[PieceCodeTable[Queen][Black]][0] = 7;
  k.history[PieceCodeTable[Pawn][White]][63] = 1;
  FakeNode node;
  node.movesTried = 1;
  node.triedMoves[0] = B;
  k.updateHistory(node, B, White);  // 32769 passes the limit
  EXPECT_EQ(k.history[row][21], 16384);
  EXPECT_EQ(k.history[PieceCodeTable[Queen][Black]][0], 3);
  EXPECT_EQ(k.history[PieceCodeTable[Pawn][White]][63], 0);
  for (int p = 0; p < 16; ++p)
    for (int sq = 0; sq < 64; ++sq) {
      ASSERT_GE(k.history[p][sq], 0);
      ASSERT_LE(k.history[p][sq], HistoryMax);
    }
}

}  // namespace
