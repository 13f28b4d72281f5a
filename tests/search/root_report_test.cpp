// What a search reports and plays when it is cut off inside an iteration,
// and what a search of several best lines plays. The cut-offs are placed
// exactly: from the thinking output (right after a root result) or, for a
// cut before any result, by making the next time check stop the search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "search/manager.h"
#include "tests/search/search_test_env.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SearchTestEnvironment);

const char* const Middlegame = "r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 2 8";

// One report of the thinking output, as the caller saw it.
struct Report {
  int line, depth, value, bound;
  Move first;
};

// The callbacks are plain functions: they find the test's state here.
struct Probe {
  SearchManager* mgr = nullptr;
  std::vector<Report> reports;
  std::vector<Report> completed;  // each root search that ended without a cut
  int stopAtDepth = -1;           // cut at the first exact report of this depth...
  int stopAtLine = 0;             // ...of this line
  int armAfterDepth = -1;         // cut before any result of the root search after
  int armAfterLine = 0;           // the one that completes this depth and line
  bool armed = false;
  int cutDepth = -1, cutLine = -1;  // where the search was cut
};
Probe probe;

Report report_of(const Statistics& s) {
  return Report{s.multiPvIndex, s.depth, s.value, s.bound, s.bestLine[0]};
}

void on_post(const Statistics& s) {
  probe.reports.push_back(report_of(s));
  if (s.depth == probe.stopAtDepth && s.multiPvIndex == probe.stopAtLine && s.bound == ExactScore &&
      probe.cutDepth < 0) {
    probe.cutDepth = s.depth;
    probe.cutLine = s.multiPvIndex;
    probe.mgr->terminateNow();
  }
}

// Asked after every root search that the time check did not stop.
int on_root_result(const Statistics& s) {
  probe.completed.push_back(report_of(s));
  // Once the clock (in centiseconds) has moved, a time target of 0 and a
  // time check at every node stop the search at the first node of the next
  // root search.
  if (!probe.armed && s.depth >= probe.armAfterDepth && s.multiPvIndex == probe.armAfterLine &&
      probe.armAfterDepth >= 0 && s.bound == ExactScore && s.elapsedTime > 0) {
    probe.armed = true;
    probe.cutDepth = s.depth;
    probe.cutLine = s.multiPvIndex;
    probe.mgr->timeTarget.store(0);
    timeCheckInterval.store(1);
  }
  return 0;
}

class RootReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInterval = timeCheckInterval.load();
    settings.ncpus = 1;
    probe = Probe();
  }
  void TearDown() override { timeCheckInterval.store(savedInterval); }

  // A search without a limit of its own (the probe ends it), reported
  // through the callbacks.
  Move run(const char* fen, Statistics& st) {
    SearchManager mgr(settings);
    mgr.clearHashTables();
    probe.mgr = &mgr;
    mgr.postCallback = on_post;
    mgr.terminateCallback = on_root_result;
    Board b = board_from(fen);
    const Move m = mgr.findBestMove(b, FixedTime, 999999, 0, 9999, 0, 0, st, 0);
    probe.mgr = nullptr;
    return m;
  }

  // The last completed root search of a line at a depth.
  static const Report* completed(int depth, int line) {
    const Report* found = nullptr;
    for (const Report& r : probe.completed)
      if (r.depth == depth && r.line == line && r.bound == ExactScore) found = &r;
    return found;
  }

  SearchSettings settings;
  int savedInterval = 10000;
};

TEST_F(RootReportTest, CutAfterAResultReportsItAsALowerBound) {
  // The root move that has just been searched to the end is played; the
  // moves not yet searched may be better, so its score is a lower bound.
  probe.stopAtDepth = 5;
  Statistics st;
  const Move m = run(Middlegame, st);
  ASSERT_EQ(probe.cutDepth, 5);
  const Report& last = probe.reports.back();
  EXPECT_EQ(st.depth, 5);
  EXPECT_EQ(st.value, last.value);
  EXPECT_EQ(st.bound, LowerBound);
  EXPECT_TRUE(MovesEqual(st.bestLine[0], last.first));
  EXPECT_TRUE(MovesEqual(m, st.bestLine[0])) << coord(m);
}

TEST_F(RootReportTest, CutBeforeAnyResultReportsTheFirstLinesLastResult) {
  // Stopped at the first node of a root search: nothing of it was searched,
  // so the record is the first line's last finished result - its depth, its
  // score, its line and its move - not the window's edge with an old line,
  // and not the result of the line searched last.
  struct Case {
    const char* what;
    int lines;
    int armAfterLine;  // the cut follows this line's result
  } const cases[] = {
      {"one line, cut in the next iteration", 1, 0},
      {"three lines, cut in the next iteration's first line", 3, 2},
      {"three lines, cut in the second line", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probe = Probe();
    timeCheckInterval.store(savedInterval);
    settings.multipv = c.lines;
    probe.armAfterDepth = 4;
    probe.armAfterLine = c.armAfterLine;
    Statistics st;
    const Move m = run(Middlegame, st);
    ASSERT_TRUE(probe.armed);
    const Report* first = completed(probe.cutDepth, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(MovesEqual(m, first->first)) << coord(m);
    EXPECT_EQ(st.multiPvIndex, 0);
    EXPECT_EQ(st.depth, first->depth);
    EXPECT_EQ(st.value, first->value);
    EXPECT_EQ(st.displayValue, first->value);
    EXPECT_EQ(st.bound, ExactScore);
    EXPECT_TRUE(MovesEqual(st.bestLine[0], first->first));
    if (c.armAfterLine > 0) {
      // The line searched last had another move.
      const Report* last = completed(probe.cutDepth, c.armAfterLine);
      ASSERT_NE(last, nullptr);
      EXPECT_FALSE(MovesEqual(first->first, last->first));
    }
    // Nothing of the cut root search was reported.
    for (const Report& r : probe.reports)
      EXPECT_TRUE(r.depth < probe.cutDepth || (r.depth == probe.cutDepth && r.line <= probe.cutLine));
  }
}

TEST_F(RootReportTest, NoMoreLinesThanRootMoves) {
  // Two legal moves (h3, h4) and three lines asked for: two lines an
  // iteration, and the move is the first line's.
  settings.multipv = 3;
  probe.stopAtDepth = 6;
  Statistics st;
  const Move m = run("8/8/8/8/8/8/7P/5k1K w - - 0 1", st);
  for (const Report& r : probe.reports) EXPECT_LT(r.line, 2);
  for (const Report& r : probe.completed) EXPECT_LT(r.line, 2);
  EXPECT_TRUE(MovesEqual(m, st.bestLine[0])) << coord(m);
  EXPECT_EQ(st.multiPvIndex, 0);
}

TEST_F(RootReportTest, ASecondLineThatLosesBringsNoResignation) {
  // In check with two moves: Rxd1 wins a rook, Nf1 loses one. With two
  // lines the second is lost, but the record and the move are the first
  // line's: no resignation (under xboard, where resigning is allowed).
  settings.multipv = 2;
  settings.can_resign = 1;
  settings.resign_threshold = -100;
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Statistics st;
  Board b = board_from("6k1/5ppp/8/8/8/6N1/5PPP/R2r2K1 w - - 0 1");
  const Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 5, 0, 0, st, 0);
  EXPECT_EQ(coord(m), "a1d1");
  EXPECT_NE(st.state, Resigns);
  EXPECT_EQ(st.endOfGame, 0);
  EXPECT_GT(st.displayValue, 300);
  EXPECT_EQ(st.multiPvIndex, 0);
  EXPECT_EQ(coord(st.bestLine[0]), "a1d1");
}

}  // namespace
