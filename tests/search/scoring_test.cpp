/*
 * Checks how scores and node rates become text, and how the search's statistics record is cleared,
 * counted up and tied to the end of a game. Two helpers run the score printers on a fresh string
 * stream, so table rows can be compared as plain text. The tests share no state and run no search,
 * so they can run in any order.
 */
#include "search/scoring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string human(int score) {
  std::ostringstream out;
  print_score(score, out);
  return out.str();
}

std::string uci(int score) {
  std::ostringstream out;
  print_score_uci(score, out);
  return out.str();
}

// Mate distance is in moves, rounded up from plies: 9997 is 3 plies below 10000, so mate in 2. The
// mate range ends at 9744 (256 plies, 128 moves); 9743 is an ordinary score in pawns. The row for
// -5 guards the sign when the whole part is zero.
TEST(ScoringTest, PrintScore) {
  struct {
    int score;
    const char* text;
  } rows[] = {
      {9999, "+Mate1"},    {9997, "+Mate2"},  {9744, "+Mate128"}, {9743, "+97.43"},      {-9743, "-97.43"},
      {-9744, "-Mate128"}, {-9999, "-Mate1"}, {-9998, "-Mate1"},  {MateScore, "+Mate0"}, {0, "+0.00"},
      {-5, "-0.05"},       {150, "+1.50"},    {-150, "-1.50"},    {1, "+0.01"},
  };
  for (const auto& r : rows) EXPECT_EQ(human(r.score), r.text) << r.score;
}

// The mate range is the same as above, but the sign goes on the move count and ordinary scores
// stay in undivided centipawns.
TEST(ScoringTest, PrintScoreUci) {
  struct {
    int score;
    const char* text;
  } rows[] = {
      {9999, "mate 1"},   {9998, "mate 1"},    {9997, "mate 2"},     {-9999, "mate -1"},
      {-9998, "mate -1"}, {-9996, "mate -2"},  {-9744, "mate -128"}, {9744, "mate 128"},
      {9743, "cp 9743"},  {-9743, "cp -9743"}, {-37, "cp -37"},      {0, "cp 0"},
  };
  for (const auto& r : rows) EXPECT_EQ(uci(r.score), r.text) << r.score;
}

TEST(ScoringTest, ClearResetsEverythingButTheDisplayedScore) {
  Statistics s;
  EXPECT_EQ(s.displayValue, 0);
  s.state = Checkmate;
  s.value = s.displayValue = 77;
  s.multiPvIndex = 2;
  s.bestLine[0] = CreateMove(12, 28, Pawn);
  // A move far down the line shows a reset that stops after the first entries.
  s.bestLine[63] = CreateMove(6, 21, Knight);
  s.bestLineText[0] = 'e';
  s.bestLineText[1] = '\0';
  // Nonzero values make a field that clear() misses show up in the sums below.
  s.elapsedTime = s.depth = s.totalMoves = s.movesLeft = s.endOfGame = 5;
  s.rootMoves = s.nodes = s.tbProbes = s.tbHits = s.hashInserts = s.hashReplaced = 9;
  s.hashNotStored = s.hashFilled = s.splits = s.threadSamples = s.busyThreads = 9;
  s.clear();
  EXPECT_EQ(s.state, Normal);
  EXPECT_EQ(s.value, 0);
  EXPECT_EQ(s.displayValue, 77);
  EXPECT_EQ(s.multiPvIndex, 0);
  for (Move m : s.bestLine) EXPECT_EQ(m, NullMove);
  EXPECT_STREQ(s.bestLineText, "");
  EXPECT_EQ(s.elapsedTime + s.depth + s.totalMoves + s.movesLeft + s.endOfGame, 0);
  EXPECT_EQ(s.rootMoves + s.nodes + s.tbProbes + s.tbHits + s.hashInserts + s.hashReplaced, 0u);
  EXPECT_EQ(s.hashNotStored + s.hashFilled + s.splits + s.threadSamples + s.busyThreads, 0u);

  Statistics copy = s;  // a plain record: copies carry every field
  EXPECT_EQ(copy.displayValue, 77);
}

// The table is indexed by the state's value, so its order must follow the enum. Draw lets the game
// go on, DrawnAtRoot ends it.
TEST(ScoringTest, EndOfGameByState) {
  EXPECT_EQ(SearchStateEndsGame[Normal], 0);
  EXPECT_EQ(SearchStateEndsGame[Draw], 0);
  EXPECT_EQ(SearchStateEndsGame[Checkmate], 1);
  EXPECT_EQ(SearchStateEndsGame[Stalemate], 1);
  EXPECT_EQ(SearchStateEndsGame[DrawnAtRoot], 1);
  EXPECT_EQ(SearchStateEndsGame[Resigns], 1);
}

// Time is in centiseconds: 123456789 nodes in 1000 are 12.35M a second. The unit changes at
// exactly one million, and zero time prints a zero rate instead of dividing by it.
TEST(ScoringTest, PrintNPS) {
  struct {
    uint64_t nodes;
    int elapsed;
    const char* text;
  } rows[] = {
      {512250, 100, "512.25k"},    {999990, 100, "999.99k"}, {1000000, 100, "1.00M"},
      {123456789, 1000, "12.35M"}, {0, 100, "0.00k"},        {1000, 0, "0.00k"},
  };
  for (const auto& r : rows) {
    Statistics s;
    s.nodes = r.nodes;
    s.elapsedTime = r.elapsed;
    std::ostringstream out;
    s.printNPS(out);
    EXPECT_EQ(out.str(), r.text) << r.nodes << " in " << r.elapsed;
  }
}

TEST(ScoringTest, CountersAddUp) {
  Statistics s;
  // Without an amount the counter grows by one, so 1 + 41 gives 42.
  stat_add(s.nodes);
  stat_add(s.nodes, 41);
  EXPECT_EQ(stat_load(s.nodes), 42u);
}

}  // namespace
