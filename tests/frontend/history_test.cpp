// The growable array and the game move history.
#include <gtest/gtest.h>

#include <string>

#include "core/board.h"
#include "frontend/history.h"

namespace {

// The tests fill GrowArray and GameHistory through add and append and compare count and capacity
// with worked numbers. Capacity starts at 200 and grows by half when an add brings count up to it,
// so one slot stays spare. The history tests then check that growth keeps what each entry stored,
// that removal frees a slot for reuse, and how the move number follows from count.
TEST(GrowArray, GrowsByHalfOnceNearlyFull) {
  GrowArray<int> a;
  EXPECT_EQ(a.capacity, 200);
  EXPECT_EQ(a.count, 0);
  // Capacity seen before each add of the n-th element.
  const int steps[][2] = {{199, 200}, {200, 300},  {299, 300},  {300, 450},
                          {450, 675}, {675, 1012}, {1012, 1518}};
  // Each step checks the array before the add of its n-th element: 199 elements still fit in 200,
  // the 200th makes it 300. Halves are dropped, so 675 grows to 1012, not 1012.5.
  int added = 0;
  for (const auto& step : steps) {
    while (added < step[0]) a.add(added++);
    EXPECT_EQ(a.capacity, step[1]) << "after " << added << " elements";
    EXPECT_LT(a.count, a.capacity);
  }
  for (int i = 0; i < a.count; ++i) ASSERT_EQ(a[i], i);
}

TEST(GrowArray, TagsSurviveGrowth) {
  GrowArray<PgnTag> tags;
  for (int i = 0; i < 250; ++i) {
    // Value lengths run from 0 to 39, so growth has to carry empty strings as well as longer ones.
    tags.add(PgnTag(("Tag" + std::to_string(i)).c_str(), std::string(i % 40, 'v').c_str()));
  }
  EXPECT_EQ(tags.count, 250);
  EXPECT_EQ(tags.capacity, 300);
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(tags[i].tag, "Tag" + std::to_string(i));
    ASSERT_EQ(tags[i].value, std::string(i % 40, 'v'));
  }
  PgnTag empty;
  EXPECT_EQ(empty.tag, "");
  EXPECT_EQ(empty.value, "");
}

TEST(GameHistory, AppendGrowsAndKeepsEntries) {
  Board board;
  GameHistory history;
  EXPECT_EQ(history.capacity, 200);
  const GameHistoryEntry fresh;
  EXPECT_EQ(fresh.move, NullMove);
  EXPECT_EQ(fresh.hash, 0u);
  EXPECT_EQ(fresh.san, "");

  for (int i = 0; i < 199; ++i) {
    PositionState before = board.state;
    // The ply count marks each saved state with its index; the hash code stays that of the board,
    // so one value fits all entries below.
    before.reversiblePlies = i;
    history.append(board, before, CreateMove(i % 64, (i + 1) % 64, Pawn), "m" + std::to_string(i));
  }
  EXPECT_EQ(history.capacity, 200);
  history.append(board, board.state, CreateMove(12, 28, Pawn), "e4");
  EXPECT_EQ(history.capacity, 300);
  ASSERT_EQ(history.count, 200);
  for (int i = 0; i < 199; ++i) {
    ASSERT_EQ(history[i].san, "m" + std::to_string(i));
    ASSERT_EQ(history[i].stateBefore.reversiblePlies, i);
    ASSERT_EQ(StartSquare(history[i].move), i % 64);
    ASSERT_EQ(history[i].hash, board.state.hashCode);
  }
  EXPECT_EQ(history[199].san, "e4");
}

TEST(GameHistory, RemoveLastAndOverwrite) {
  Board board;
  GameHistory history;
  // Removing from an empty history must leave count at 0, not below it.
  history.removeLast();
  EXPECT_EQ(history.count, 0);
  history.append(board, board.state, CreateMove(12, 28, Pawn), "e4");
  history.append(board, board.state, CreateMove(52, 36, Pawn), "");
  history.removeLast();
  EXPECT_EQ(history.count, 1);
  history.append(board, board.state, CreateMove(51, 35, Pawn), "d5");
  ASSERT_EQ(history.count, 2);
  EXPECT_EQ(history[1].san, "d5");
  EXPECT_EQ(StartSquare(history[1].move), 51);
  history.count = 0;  // emptying keeps the storage
  EXPECT_EQ(history.capacity, 200);
}

TEST(GameHistory, MoveNumber) {
  Board board;
  GameHistory history;
  // With n entries the plain number is n / 2 + 1, or 0 when empty; the flagged one is (n - 1) / 2,
  // so n = 3 gives 2 and 1.
  const int plain[] = {0, 1, 2, 2, 3};
  const int flagged[] = {0, 0, 0, 1, 1};
  for (int n = 0; n <= 4; ++n) {
    EXPECT_EQ(history.moveNumber(0), plain[n]) << n;
    EXPECT_EQ(history.moveNumber(1), flagged[n]) << n;
    history.append(board, board.state, CreateMove(12, 28, Pawn), "e4");
  }
}

TEST(GameHistory, DeletedThroughTheBase) {
  GrowArray<GameHistoryEntry>* history = new GameHistory();
  history->add(GameHistoryEntry());
  delete history;  // the virtual destructor frees the block (checked by ASan)
}

}  // namespace
