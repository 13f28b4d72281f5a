// Searches of known positions: mates, root end states, tactics, determinism,
// fixed-time limits and the search's own bounds.
#include "search/search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movepick.h"
#include "core/notation.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"
#include "tests/search/search_test_env.h"

namespace {

// Tables, bitbase and a 32 MiB transposition table for every test of this
// program.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SearchTestEnvironment);

// A fixed-depth search of a position from clean tables.
Move search_depth(SearchManager& mgr, const char* fen, int depth, Statistics& st) {
  mgr.clearHashTables();
  Board b = board_from(fen);
  return mgr.findBestMove(b, FixedDepth, 0, 0, depth, 0, 0, st, 0);
}

// Each test's settings; the defaults search with one thread.
class SearchTest : public ::testing::Test {
 protected:
  SearchSettings settings;
};

// ---------------------------------------------------------------------------
// Mates, reported as mate scores (mate in n moves scores 10000 - (2n - 1)).

struct MateCase {
  const char* name;
  const char* fen;
  int depth;
  const char* move;  // the mating move, when it is the only one
  int score;
};

const MateCase MateCases[] = {
    {"BackRankMateInOne", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, "d1d8", 9999},
    {"ScholarsMate", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3, "h5f7", 9999},
    {"BlackMatesInOne", "3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 3, "d8d1", 9999},
    // Queen sacrifice, then the rook mates on the back rank.
    // Smothered mate: the queen sacrifice forces the rook onto g8.
    {"SmotheredMateInTwo", "5r1k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", 5, "b3g8", 9997},
    // Two rooks: cut the king off on the g-file, then mate on the h-file.
    {"RooksMateInTwo", "8/8/8/7k/R7/3K4/8/1R6 w - - 0 1", 5, "b1g1", 9997},
    {"RooksMateInThree", "8/8/7k/8/R7/3K4/8/1R6 w - - 0 1", 7, nullptr, 9995},
};

class MateTest : public SearchTest, public ::testing::WithParamInterface<MateCase> {};

TEST_P(MateTest, FoundAsMateScore) {
  const MateCase& c = GetParam();
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, c.fen, c.depth, st);
  EXPECT_EQ(st.displayValue, c.score) << c.fen;
  EXPECT_EQ(st.state, Normal);
  if (c.move) {
    EXPECT_EQ(coord(m), c.move) << c.fen;
  }
  ASSERT_FALSE(IsNull(m));
  EXPECT_FALSE(IsNull(st.bestLine[0]));
  EXPECT_TRUE(MovesEqual(st.bestLine[0], m));
}

INSTANTIATE_TEST_SUITE_P(Mates, MateTest, ::testing::ValuesIn(MateCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Mates read from the transposition table at other plies than they were
// stored at: the search after the first two moves of the line, then the
// start again, each without clearing the table, report the true distance.
TEST_F(SearchTest, MateDistanceThroughTheTableIsTheTrueOne) {
  const char* fen = "8/8/7k/8/R7/3K4/8/1R6 w - - 0 1";  // mate in 3
  SearchManager mgr(settings);
  Statistics st;
  mgr.clearHashTables();
  Board b = board_from(fen);
  mgr.findBestMove(b, FixedDepth, 0, 0, 7, 0, 0, st, 0);
  ASSERT_EQ(st.value, 9995);
  Board later = b;
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(IsNull(st.bestLine[i]));
    later.doMove(st.bestLine[i]);
  }
  for (int depth : {3, 5, 7}) {
    Statistics again;
    mgr.findBestMove(later, FixedDepth, 0, 0, depth, 0, 0, again, 0);
    EXPECT_EQ(again.value, 9997) << "depth " << depth;
  }
  for (int depth : {5, 7, 9}) {
    Statistics again;
    mgr.findBestMove(b, FixedDepth, 0, 0, depth, 0, 0, again, 0);
    EXPECT_EQ(again.value, 9995) << "depth " << depth;
  }
}

// ---------------------------------------------------------------------------
// Root end states.

struct RootCase {
  const char* name;
  const char* fen;
  int state;
};

const RootCase RootCases[] = {
    {"Checkmated", "6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1", Checkmate},
    {"FoolsMate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", Checkmate},
    // exd6 e.p. would take the checking pawn but open the bishop's diagonal.
    {"CheckmatedEnPassantWouldExposeKing", "7k/1b6/4n1p1/3pP3/4K3/7r/8/8 w - d6 0 1", Checkmate},
    {"Stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Stalemate},
    {"KingAgainstKing", "8/8/4k3/8/8/3K4/8/8 w - - 0 1", DrawnAtRoot},
    {"KingAndBishopAgainstKing", "8/8/4k3/8/8/3KB3/8/8 b - - 0 1", DrawnAtRoot},
};

class RootStateTest : public SearchTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootStateTest, NoMoveAndEndOfGame) {
  const RootCase& c = GetParam();
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, c.fen, 6, st);
  EXPECT_TRUE(IsNull(m));
  EXPECT_EQ(st.state, c.state);
  // A drawn root is left to the front end: its record keeps endOfGame 0.
  EXPECT_EQ(st.endOfGame, c.state == DrawnAtRoot ? 0 : 1);
  if (c.state == Checkmate) {
    EXPECT_EQ(st.value, -MateScore);
  }
  if (c.state == Stalemate) {
    EXPECT_EQ(st.value, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Roots, RootStateTest, ::testing::ValuesIn(RootCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SearchTest, DrawnRootGivesContemptForTheEngine) {
  SearchManager mgr(settings);
  mgr.setRatingDiff(-200);
  Statistics st;
  Board b = board_from("8/8/4k3/8/8/3K4/8/8 w - - 0 1");
  EXPECT_TRUE(IsNull(mgr.findBestMove(b, FixedDepth, 0, 0, 5, 0, 0, st, 0)));
  EXPECT_EQ(st.state, DrawnAtRoot);
  EXPECT_EQ(st.value, -33);
  EXPECT_EQ(st.rootMoves, 0u);
}

TEST_F(SearchTest, SingleLegalMoveStopsAfterIterationTwo) {
  // The knight's check leaves Black only Kg8; the position is level enough
  // that resignation plays no part.
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, "7k/5Npp/8/8/8/8/P7/K7 b - - 0 1", 20, st);
  EXPECT_EQ(st.totalMoves, 1);
  EXPECT_EQ(coord(m), "h8g8");
  EXPECT_EQ(st.depth, 2);
}

TEST_F(SearchTest, HopelessPositionResignsOnlyWhenAllowed) {
  const char* fen = "4k3/8/8/8/8/8/QQ6/4K3 b - - 0 1";
  {
    SearchManager mgr(settings);
    Statistics st;
    search_depth(mgr, fen, 4, st);
    EXPECT_EQ(st.state, Resigns);
    EXPECT_EQ(st.endOfGame, 1);
  }
  {
    settings.can_resign = 0;
    SearchManager mgr(settings);
    Statistics st;
    search_depth(mgr, fen, 4, st);
    EXPECT_EQ(st.state, Normal);
    settings.can_resign = 1;
  }
  {
    SearchManager mgr(settings);
    Statistics st;
    mgr.clearHashTables();
    Board b = board_from(fen);
    mgr.findBestMove(b, FixedDepth, 0, 0, 4, 0, /*uci*/ 1, st, 0);
    EXPECT_EQ(st.state, Normal);
  }
}

// ---------------------------------------------------------------------------
// Tactics with one clear best move.

struct TacticCase {
  const char* name;
  const char* fen;
  int depth;
  const char* move;
};

const TacticCase TacticCases[] = {
    // Knight fork of king and rook.
    {"KnightFork", "r3k3/pp6/8/1N6/8/8/PP6/4K3 w - - 0 1", 5, "b5c7"},
    // Skewer along the a-file: the king must step aside, the queen falls.
    {"RookSkewer", "q7/8/8/k7/8/8/3K4/7R w - - 0 1", 5, "h1a1"},
    // Pawn fork of two minor pieces.
    {"PawnFork", "4k3/8/2n1b3/8/2PP4/8/8/4K3 w - - 0 1", 5, "d4d5"},
    // Taking the undefended queen.
    {"HangingQueen", "3qk3/8/8/8/8/8/3R4/4K3 w - - 0 1", 3, "d2d8"},
    // Promotion with the king out of reach.
    {"Promotion", "8/P7/8/8/8/8/8/k6K w - - 0 1", 3, "a7a8q"},
    // Black wins the exchange with a royal knight fork.
    {"BlackFork", "4k3/8/8/8/3n4/8/8/R3K2R b - - 0 1", 5, "d4c2"},
};

class TacticTest : public SearchTest, public ::testing::WithParamInterface<TacticCase> {};

TEST_P(TacticTest, BestMoveFound) {
  const TacticCase& c = GetParam();
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, c.fen, c.depth, st);
  EXPECT_EQ(coord(m), c.move) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Tactics, TacticTest, ::testing::ValuesIn(TacticCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Determinism and limits.

TEST_F(SearchTest, FixedDepthSearchIsRepeatable) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
  };
  for (const char* fen : fens) {
    SearchManager mgr(settings);
    Statistics a, b;
    Move ma = search_depth(mgr, fen, 6, a);
    Move mb = search_depth(mgr, fen, 6, b);
    EXPECT_TRUE(MovesEqual(ma, mb)) << fen;
    EXPECT_EQ(a.nodes, b.nodes) << fen;
    EXPECT_GT(a.nodes, 1000u);
    EXPECT_EQ(a.depth, 5);
    // A second manager from scratch gives the same result.
    SearchManager other(settings);
    Statistics c;
    Move mc = search_depth(other, fen, 6, c);
    EXPECT_TRUE(MovesEqual(ma, mc)) << fen;
    EXPECT_EQ(a.nodes, c.nodes) << fen;
  }
}

TEST_F(SearchTest, DepthLimitCountsIterations) {
  struct {
    int depth;
    int reported;
  } cases[] = {{1, 0}, {0, 0}, {3, 2}, {5, 4}};
  for (const auto& c : cases) {
    SearchManager mgr(settings);
    Statistics st;
    Move m = search_depth(mgr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", c.depth, st);
    EXPECT_FALSE(IsNull(m)) << c.depth;
    EXPECT_EQ(st.depth, c.reported) << c.depth;
  }
  // A negative limit runs no iteration.
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -1, st);
  EXPECT_TRUE(IsNull(m));
  EXPECT_NE(st.value, NoScore);
}

TEST_F(SearchTest, FixedTimeSearchEndsAfterItsTime) {
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Statistics st;
  Board b = board_from("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  auto start = std::chrono::steady_clock::now();
  Move m = mgr.findBestMove(b, FixedTime, 50, 0, 0, 0, 0, st, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // What holds on any machine: a legal move, not before its time, and it
  // does stop. How deep it gets depends on the machine's speed: under the
  // sanitizers half a second may not finish the first iteration. Whatever it
  // finished, a line it reports starts with the move it plays.
  EXPECT_TRUE(is_legal_in(b, m)) << coord(m);
  EXPECT_GE(st.elapsedTime, 50);
  EXPECT_LT(seconds, 60.0);
  if (!IsNull(st.bestLine[0])) {
    EXPECT_TRUE(MovesEqual(st.bestLine[0], m)) << coord(m);
  }
}

TEST_F(SearchTest, AnalysisSearchStoppedByCallerEndsWithAMove) {
  // A FixedTime search with an endless target ends when the caller's
  // termination test says so.
  SearchManager mgr(settings);
  mgr.clearHashTables();
  static int calls;
  calls = 0;
  mgr.terminateCallback = [](const Statistics& s) { return int(++calls >= 3 || s.depth >= 6); };
  Statistics st;
  Board b = board_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Move m = mgr.findBestMove(b, FixedTime, 999999, 0, 9999, 0, 0, st, 0);
  EXPECT_FALSE(IsNull(m));
  EXPECT_GE(calls, 1);
}

TEST_F(SearchTest, LongAnalysisStaysInsideItsTables) {
  // A drawn pawn ending searched through all 65 iterations of a timed
  // search: the root depth reaches 256 quarter plies and the lines run to
  // the end of the node stack.
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Statistics st;
  Board b = board_from("8/8/4k3/8/8/4P3/8/4K3 w - - 0 1");
  Move m = mgr.findBestMove(b, FixedTime, 999999, 0, 9999, 0, 0, st, 0);
  EXPECT_FALSE(IsNull(m));
  EXPECT_EQ(st.depth, 64);
  EXPECT_EQ(st.value, 0);
}

TEST_F(SearchTest, ClampedSettingsKeepTheSearchFinite) {
  settings.null_depth_reduction[0] = -50;
  settings.null_depth_reduction[1] = 1000;
  settings.checks_in_qsearch = 100000;
  settings.multipv = 500;
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 4, st);
  EXPECT_FALSE(IsNull(m));
  EXPECT_EQ(mgr.multiPv, SearchManager::MaxMultiPv);
  EXPECT_LE(mgr.checksInQsearch, 4);
  EXPECT_GE(mgr.nullReduction[0], 0);
}

TEST_F(SearchTest, WorksWithoutTranspositionTable) {
  settings.hash_table_size = 0;
  SearchManager mgr(settings);
  Statistics st;
  Move m = search_depth(mgr, "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, st);
  EXPECT_EQ(coord(m), "d1d8");
  EXPECT_EQ(st.hashInserts + st.hashReplaced + st.hashNotStored, 0u);
}

TEST_F(SearchTest, MultiPvSearchesDistinctLines) {
  settings.multipv = 3;
  SearchManager mgr(settings);
  mgr.clearHashTables();
  static int seen[3];
  static Move firsts[3][8];
  for (auto& s : seen) s = 0;
  mgr.postCallback = [](const Statistics& s) {
    if (s.depth == 3 && s.multiPvIndex >= 0 && s.multiPvIndex < 3 && seen[s.multiPvIndex] < 8)
      firsts[s.multiPvIndex][seen[s.multiPvIndex]++] = s.bestLine[0];
  };
  Statistics st;
  Board b = board_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 4, 0, 0, st, 0);
  EXPECT_FALSE(IsNull(m));
  for (int line = 0; line < 3; ++line) ASSERT_GT(seen[line], 0) << line;
  // The last result of each line has its own first move.
  Move a = firsts[0][seen[0] - 1], c = firsts[1][seen[1] - 1], d = firsts[2][seen[2] - 1];
  EXPECT_FALSE(MovesEqual(a, c));
  EXPECT_FALSE(MovesEqual(a, d));
  EXPECT_FALSE(MovesEqual(c, d));
}

TEST_F(SearchTest, ExcludedMovesAreNotPlayed) {
  // White mates with Rd8; with that move excluded another one is chosen.
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Statistics st;
  Board b = board_from("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  Move mate = build_move(b, 3, 59, 0);
  Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 3, 0, 0, st, 0, &mate, 1);
  EXPECT_FALSE(IsNull(m));
  EXPECT_FALSE(MovesEqual(m, mate));
  EXPECT_LT(st.displayValue, 9000);
}

TEST_F(SearchTest, AllMovesExcludedEvaluatesStatically) {
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Statistics st;
  // Every legal move excluded: no stalemate, a static score, no move.
  Board b = board_from("7k/8/8/8/8/8/P7/K7 w - - 0 1");
  Move list[12];
  Move all[MaxMoves];
  int n = generate_all(b, all);
  int k = 0;
  for (int i = 0; i < n && k < 12; ++i) list[k++] = all[i];
  ASSERT_LE(k, 10);
  Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 3, 0, 0, st, 0, list, k);
  EXPECT_TRUE(IsNull(m));
  EXPECT_NE(st.state, Stalemate);
  EXPECT_NE(st.state, Checkmate);
}

}  // namespace
