// The node and quiescence search's own rules, one position at a time on thread
// 0's search object: quiescence stand pat, delta pruning and checks; the
// depth changes of `extend`; the null move's exclusions; the bound types and
// mate scores the node search stores; killers and history after a cutoff.
// A weaker search (a rule switched off) changes these results.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/board.h"
#include "core/legal.h"
#include "core/notation.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"
#include "search/search.h"
#include "tests/search/search_test_env.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SearchTestEnvironment);

class SearchRules : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.ncpus = 1;
    mgr = std::make_unique<SearchManager>(settings);
    mgr->stats = &stats;
    mgr->useHashTable = 0;
    HashTable::clear();
    s = mgr->rootSearch;
    s->iteration = 10;
  }
  void TearDown() override { mgr->stats = nullptr; }

  // Sets the position up as the child of a normal move at ply `ply`, with
  // clean caches and counters.
  void setUp(const std::string& fen, int ply = 1) {
    s->clearHashTables();
    s->setRootBoard(board_from(fen));
    stats.clear();
    s->currentNode = &s->nodes[ply - 1];
    s->nodes[ply - 1].lastMove = SomeMove;
    s->nodes[ply - 1].extFlags = 0;
    s->board.getCheckStatus();  // known, whatever the parent's move
  }
  uint64_t nodesSearched() {
    s->flushCounters();
    return stats.nodes;
  }
  int qsearch(const std::string& fen, int alpha, int beta, int depth = 0) {
    setUp(fen);
    return s->qsearchChild(alpha, beta, 1, depth);
  }
  int search(const std::string& fen, int alpha, int beta, int depthPlies, int ply = 1) {
    setUp(fen, ply);
    return s->searchChild(alpha, beta, ply, 4 * depthPlies, 0);
  }
  const SearchNode& node(int ply = 1) const { return s->nodes[ply]; }
  Move move(const std::string& text) const { return text_to_legal_move(s->board, text.c_str()); }

  // Any real move: the parent's move only tells the child it is not the null move.
  static constexpr Move SomeMove = Move(12) | Move(28) << 8 | Move(Pawn) << 16;

  SearchSettings settings;
  Statistics stats;
  std::unique_ptr<SearchManager> mgr;
  Search* s = nullptr;
};

// ---------------------------------------------------------------------------
// Quiescence: stand pat, delta pruning, checks.

struct QuiesceCase {
  const char* name;
  const char* fen;
  int alpha, beta, depth;
  enum Expect { Exactly, AtLeast, AtMost } expect;
  int score;
  uint64_t maxNodes;  // 0: any
  uint64_t minNodes;
};

const QuiesceCase QuiesceCases[] = {
    // Rd8 is mate although the stand-pat score (a queen and a rook down)
    // lies far below alpha: a check is worth its threat, not its gain.
    {"QuietCheckMatesFarBelowAlpha", "6k1/5ppp/q7/rr6/8/8/5PPP/2QR2K1 w - - 0 1", -100, 100, 0,
     QuiesceCase::Exactly, 9998, 0, 2},
    {"QuietCheckMateInsideAWideWindow", "6k1/5ppp/q7/rr6/8/8/5PPP/2QR2K1 w - - 0 1", -100, 10000, 0,
     QuiesceCase::Exactly, 9998, 0, 2},
    // Checks only with a wide window...
    {"NoChecksInANullWindow", "6k1/5ppp/q7/rr6/8/8/5PPP/2QR2K1 w - - 0 1", -100, -99, 0, QuiesceCase::Exactly,
     -100, 1, 1},
    // ...only on the first quiescence ply...
    {"NoChecksBelowTheFirstPly", "6k1/5ppp/q7/rr6/8/8/5PPP/2QR2K1 w - - 0 1", -100, 100, -1,
     QuiesceCase::Exactly, -100, 1, 1},
    // ...and only with more than a rook and a minor piece (level above 8).
    {"NoChecksWithLittleMaterial", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", -100, 10000, 0,
     QuiesceCase::AtMost, 9000, 1, 1},
    // A stand-pat score at or above beta is returned with no move tried.
    {"StandPatAtBeta", "r3k3/8/8/8/8/8/P7/R3K3 w - - 0 1", -50, 50, 0, QuiesceCase::AtLeast, 50, 1, 1},
    // Material far above beta decides without the positional terms.
    {"MaterialFarAboveBeta", "4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", -700, -600, 0, QuiesceCase::AtLeast, -600, 1,
     1},
    // Stand pat between alpha and beta is the floor: a losing capture
    // (queen takes a defended pawn) does not lower it.
    {"StandPatIsTheFloor", "4k3/2p5/3p4/8/8/8/3Q4/4K3 w - - 0 1", -900, 900, 0, QuiesceCase::AtLeast, 500, 0,
     0},
    // Delta pruning: a static score near 0 and best 300: winning a pawn
    // (100 + 125 < 300) is not even tried; winning a rook is.
    {"DeltaPrunesASmallGain", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 300, 400, 0, QuiesceCase::Exactly, 300, 1,
     1},
    {"DeltaKeepsALargeGain", "4k3/8/8/3r4/4P3/8/8/R3K3 w - - 0 1", 300, 400, 0, QuiesceCase::AtLeast, 400, 0,
     2},
    // A knight taking a defended pawn loses material: skipped; a pawn taking
    // a knight needs no exchange test.
    {"LosingCaptureSkipped", "4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", -900, 900, 0, QuiesceCase::AtMost, 300, 1,
     1},
    {"PawnTakesKnight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", -900, 900, 0, QuiesceCase::AtLeast, 0, 0, 2},
    // In check with no reply: mated, ply - 10000.
    {"MatedInCheck", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -10000, 10000, 0, QuiesceCase::Exactly,
     1 - MateScore, 1, 1},
};

class Quiescence : public SearchRules, public ::testing::WithParamInterface<QuiesceCase> {};

TEST_P(Quiescence, Rule) {
  const QuiesceCase& c = GetParam();
  const int v = qsearch(c.fen, c.alpha, c.beta, c.depth);
  switch (c.expect) {
    case QuiesceCase::Exactly:
      EXPECT_EQ(v, c.score);
      break;
    case QuiesceCase::AtLeast:
      EXPECT_GE(v, c.score);
      break;
    case QuiesceCase::AtMost:
      EXPECT_LE(v, c.score);
      break;
  }
  const uint64_t n = nodesSearched();
  if (c.maxNodes) {
    EXPECT_LE(n, c.maxNodes) << "nodes";
  }
  EXPECT_GE(n, c.minNodes) << "nodes";
}

INSTANTIATE_TEST_SUITE_P(Search, Quiescence, ::testing::ValuesIn(QuiesceCases),
                         [](const ::testing::TestParamInfo<QuiesceCase>& i) { return i.param.name; });

TEST_F(SearchRules, QuiescenceStandPatEqualsTheStaticScore) {
  const char* fen = "4k3/2p5/3p4/8/8/8/3Q4/4K3 w - - 0 1";
  const int v = qsearch(fen, -2000, 2000);
  Board b = board_from(fen);
  Evaluator e;
  EXPECT_EQ(v, e.evaluate(b, -2000, 2000));
}

// ---------------------------------------------------------------------------
// extend: depth changes and pruning of one move.

struct ExtendCase {
  const char* name;
  const char* fen;
  const char* move;
  int alpha, beta;
  int ply, depth;  // depth in quarter plies
  int tried;       // moves searched before this one
  int mateThreats;
  enum Expect { Value, Reduced, HashMove, Prune, NotPruned } expect;
  int value;
  int flags;  // extFlags set
};

const ExtendCase ExtendCases[] = {
    {"CheckAtAPvNode", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", -50, 50, 3, 16, 1, 0, ExtendCase::Value, 4,
     ExtCheck},
    {"SafeCheckAtANullWindowNode", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 0, 1, 3, 16, 1, 0,
     ExtendCase::Value, 4, ExtCheck},
    // A rook check on a square the queen guards loses the rook: half a ply
    // at a null-window node, a full ply on the principal variation.
    {"LosingCheckAtANullWindowNode", "4k3/8/8/3q4/8/8/8/R3K3 w - - 0 1", "a1a8", 0, 1, 3, 16, 1, 0,
     ExtendCase::Value, 2, ExtCheck},
    {"LosingCheckAtAPvNode", "4k3/8/8/3q4/8/8/8/R3K3 w - - 0 1", "a1a8", -50, 50, 3, 16, 1, 0,
     ExtendCase::Value, 4, ExtCheck},
    {"PawnToTheSeventh", "4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 0, 1, 3, 16, 1, 0, ExtendCase::Value, 4,
     ExtPawnPush},
    {"ExtensionsHalveFarFromTheRoot", "4k3/8/P7/8/8/8/8/4K3 w - - 0 1", "a6a7", 0, 1, 21, 16, 1, 0,
     ExtendCase::Value, 2, ExtPawnPush},
    {"MateThreat", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", 0, 1, 3, 16, 1, 1, ExtendCase::Value, 2,
     ExtMateThreat},
    {"EvenExchangeIntoTheEnding", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 0, 1, 3, 16, 1, 0,
     ExtendCase::Value, 2, ExtCaptureEnd},
    // A late quiet move at depth 4 plies is reduced by both tables.
    {"LateQuietMoveReduced", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", -50,
     50, 3, 16, 12, 0, ExtendCase::Reduced, 0, ExtReduced},
    {"HashMoveNotReduced", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", -50,
     50, 3, 16, 12, 0, ExtendCase::HashMove, 0, 0},
    {"ShallowMoveNotReduced", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", -50,
     50, 3, 8, 12, 0, ExtendCase::Value, 0, 0},
    // Futility: a quiet move far below beta at a small depth is skipped...
    {"QuietMovePruned", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", 999, 1000,
     3, 8, 3, 0, ExtendCase::Prune, 0, 0},
    // ...but not the first move, not at a PV node, not a capture, not at the
    // root.
    {"FirstMoveNotPruned", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", 999,
     1000, 3, 8, 0, 0, ExtendCase::Value, 0, 0},
    {"PvNodeNotPruned", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", 999, 1100,
     3, 8, 3, 0, ExtendCase::Value, 0, 0},
    {"RootNotPruned", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", 999, 1000,
     0, 8, 3, 0, ExtendCase::Value, 0, 0},
    {"DeepMoveNotPruned", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "a2a3", 999,
     1000, 3, 13, 3, 0, ExtendCase::NotPruned, 0, 0},
    {"CaptureNotPruned", "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "f3e5", 999,
     1000, 3, 8, 3, 0, ExtendCase::NotPruned, 0, 0},
};

class Extend : public SearchRules, public ::testing::WithParamInterface<ExtendCase> {};

TEST_P(Extend, DepthChange) {
  const ExtendCase& c = GetParam();
  setUp(c.fen);
  Board& b = s->board;
  SearchNode& n = s->nodes[c.ply];
  n.alpha = n.best = c.alpha;
  n.beta = c.beta;
  n.movesTried = c.tried;
  n.mateThreats = c.mateThreats;
  n.cachedEval = NoScore;
  Move m = move(c.move);
  ASSERT_FALSE(IsNull(m)) << c.move;
  // As the picker hands it out: a quiet move ordered by history.
  SetPhase(m, 4);
  const int gc = b.givesCheck(m);
  const Move hashMove = c.expect == ExtendCase::HashMove ? m : NullMove;
  const int e = s->extend(b, n, n, gc, c.ply, c.depth, hashMove, m);
  switch (c.expect) {
    case ExtendCase::Value:
    case ExtendCase::HashMove:
      EXPECT_EQ(e, c.value);
      break;
    case ExtendCase::Prune:
      EXPECT_EQ(e, Search::FutilityPrune);
      break;
    case ExtendCase::NotPruned:
      EXPECT_NE(e, Search::FutilityPrune);
      break;
    case ExtendCase::Reduced: {
      const int row = c.depth / 4, col = c.tried;
      EXPECT_EQ(e, ReductionTable[row][col] + QuietReductionTable[row][col]);
      EXPECT_LT(e, 0);
      break;
    }
  }
  if (c.expect != ExtendCase::Prune) {
    EXPECT_EQ(n.extFlags & c.flags, c.flags);
  }
}

INSTANTIATE_TEST_SUITE_P(Search, Extend, ::testing::ValuesIn(ExtendCases),
                         [](const ::testing::TestParamInfo<ExtendCase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// The null move: a position a queen up cuts off at once through it, unless
// one of its exclusions holds.

struct NullCase {
  const char* name;
  const char* fen;
  int alpha, beta;
  bool afterNullMove;  // the parent's move was the null move
  int nullReduction;   // the second reduction setting (0 switches it off)
  bool nullMoveCut;
  int reversiblePlies = 0;
};

const char* const QueenUp = "4k3/pp6/8/8/8/8/PP1Q4/4K3 w - - 0 1";

const NullCase NullCases[] = {
    {"QueenUpCutsOff", QueenUp, 0, 1, false, 3, true},
    {"NotAtAPvNode", QueenUp, 0, 100, false, 3, false},
    {"NotAfterANullMove", QueenUp, 0, 1, true, 3, false},
    {"NotWhenSwitchedOff", QueenUp, 0, 1, false, 0, false},
    {"NotInCheck", "4k3/pp6/8/8/8/8/PP1Q4/r3K3 w - - 0 1", -2000, -1999, false, 3, false},
    {"NotWithPawnsOnly", "4k3/pp6/8/8/8/8/PPPP4/4K3 w - - 0 1", -2000, -1999, false, 3, false},
    // The null move would make the position drawn by the fifty-move rule.
    {"NotNearTheFiftyMoveRule", QueenUp, -2000, -1999, false, 3, false, 99},
    {"AtNinetyEightPlies", QueenUp, -2000, -1999, false, 3, true, 98},
    {"NotWithAlphaBelowTheMateRange", QueenUp, -10300, -10299, false, 3, false},
};

class NullMoveRule : public SearchRules, public ::testing::WithParamInterface<NullCase> {};

TEST_P(NullMoveRule, TriedOnlyWhereAllowed) {
  const NullCase& c = GetParam();
  mgr->nullReduction[1] = c.nullReduction;
  setUp(c.fen);
  if (c.afterNullMove) s->nodes[0].lastMove = NullMove;
  s->board.state.reversiblePlies = c.reversiblePlies;
  // Three plies: no internal deepening, which would search the node again.
  const int v = s->searchChild(c.alpha, c.beta, 1, 12, 0);
  EXPECT_GE(v, c.beta);
  // A null-move cutoff returns before the move loop: no move was searched,
  // and the node's last move is the null move.
  const bool cut = node().movesTried == 0 && IsNull(node().lastMove);
  EXPECT_EQ(cut, c.nullMoveCut);
  // A null move in check lets the king be taken: it would count as a mate
  // threat.
  if (!c.nullMoveCut) {
    EXPECT_EQ(node().mateThreats, 0) << "a null move was searched";
  }
}

INSTANTIATE_TEST_SUITE_P(Search, NullMoveRule, ::testing::ValuesIn(NullCases),
                         [](const ::testing::TestParamInfo<NullCase>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// What the node search stores: the bound type from the search's own score,
// mate scores relative to the storing node.

struct StoreCase {
  const char* name;
  const char* fen;
  int alpha, beta, depthPlies, ply;
  int bound;
  int score;  // the stored score, read back at the storing ply; 0: not checked
};

const StoreCase StoreCases[] = {
    // Deeper than razoring goes, which would return without a store.
    {"FailLowIsAnUpperBound", "4k3/3q4/8/8/8/8/8/4K3 w - - 0 1", 100, 101, 5, 1, HashUpper, 0},
    {"FailHighIsALowerBound", "4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", 100, 101, 2, 1, HashLower, 0},
    {"InsideTheWindowIsExact", "4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", -2000, 2000, 2, 1, HashExact, 0},
    // Mate in one at ply 3 scores 9996. Made node-relative it would be 9999,
    // above beta: the bound is still that of 9996, exact.
    {"MateInsideTheWindowIsExact", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 9990, 9997, 2, 3, HashExact,
     9996},
};

class StoredEntry : public SearchRules, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoredEntry, BoundAndScore) {
  const StoreCase& c = GetParam();
  mgr->useHashTable = 1;
  mgr->nullReduction[1] = 0;  // a null-move cutoff stores nothing
  const int v = search(c.fen, c.alpha, c.beta, c.depthPlies, c.ply);
  SCOPED_TRACE(v);
  HashEntry e;
  const uint64_t key = board_from(c.fen).hashCode() ^ RepetitionCodes[0];
  ASSERT_NE(HashTable::probe(key, -MateScore, MateScore, c.ply, 0, e), HashMiss);
  EXPECT_EQ(e.bound(), c.bound);
  if (c.score) {
    EXPECT_EQ(e.score, c.score);
  }
}

INSTANTIATE_TEST_SUITE_P(Search, StoredEntry, ::testing::ValuesIn(StoreCases),
                         [](const ::testing::TestParamInfo<StoreCase>& i) { return i.param.name; });

// A mate stored at one ply and read at another: the score read is the mate's
// true distance from the reading node's root.
TEST_F(SearchRules, MateFromTheTableAtAnotherPly) {
  const char* fen = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";  // Rd8 mates
  mgr->useHashTable = 1;
  for (int storePly : {1, 3, 7}) {
    HashTable::clear();
    search(fen, -MateScore, MateScore, 2, storePly);
    const uint64_t key = board_from(fen).hashCode() ^ RepetitionCodes[0];
    for (int readPly : {1, 2, 5, 9}) {
      HashEntry e;
      ASSERT_EQ(HashTable::probe(key, -MateScore, MateScore, readPly, 0, e), HashFoundExact);
      EXPECT_EQ(e.score, MateScore - readPly - 1) << "stored at " << storePly << ", read at " << readPly;
    }
  }
}

// ---------------------------------------------------------------------------
// Killers and history: the quiet move that failed high is remembered.

TEST_F(SearchRules, QuietCutoffStoresKillerAndHistory) {
  // Black is a queen for a rook up, so the null move fails; Rd8 mates.
  const char* fen = "6k1/5ppp/8/8/8/8/q4PPP/3R2K1 w - - 0 1";
  setUp(fen, 2);
  const Move mate = move("d1d8");
  const int before = s->killers.historyScore(Rook, White, DestSquare(mate));
  const int v = s->searchChild(0, 1, 2, 12, 0);
  EXPECT_GE(v, 1);
  Move k1, k2;
  s->killers.getKillers(2, k1, k2);
  EXPECT_TRUE(MovesEqual(k1, mate)) << coord(k1);
  EXPECT_GT(s->killers.historyScore(Rook, White, DestSquare(mate)), before);
}

}  // namespace
