// The parallel search: pools that are created, resized and shut down in any
// state, the registration and stop bookkeeping of split points, and searches
// with several threads that must agree with the one-thread search, split,
// and stop promptly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/attacks.h"
#include "core/board.h"
#include "core/legal.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"
#include "search/search.h"
#include "search/threads.h"
#include "tests/search/search_test_env.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SearchTestEnvironment);

class ParallelTest : public ::testing::Test {
 protected:
  // A fixed-depth search from clean tables with a pool of `threads`.
  static Move search(int threads, const char* fen, int depth, Statistics& st) {
    SearchSettings settings;
    settings.ncpus = threads;
    SearchManager mgr(settings);
    mgr.clearHashTables();
    Board b = board_from(fen);
    return mgr.findBestMove(b, FixedDepth, 0, 0, depth, 0, 0, st, 0);
  }

  // Waits until every worker of the pool is idle and sleeps in its idle
  // loop. A record starts idle before its thread has run, so its state
  // alone does not tell: a post to an idle worker is taken by its loop,
  // which finds nothing handed over and sleeps again, so a post that has
  // been taken shows the thread there.
  static bool all_idle(ThreadPool& pool) {
    for (int i = 1; i < pool.threadCount(); ++i) {
      ThreadRecord* r = pool.record(i);
      if (!eventually([r] { return r->state.load() == ThreadRecord::Idle; })) return false;
      r->signal();
      if (!eventually([r] {
            int posts = 0;
            return sem_getvalue(&r->semaphore, &posts) == 0 && posts == 0;
          }))
        return false;
    }
    return true;
  }
  // Polls the condition for up to two seconds (a hang guard).
  template <class Condition>
  static bool eventually(Condition holds) {
    for (int spin = 0; spin < 20000; ++spin) {
      if (holds()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }

  SearchSettings settings;
};

// ---------------------------------------------------------------------------
// The pool's life

TEST_F(ParallelTest, PoolsAreCreatedResizedAndShutDownWithoutHanging) {
  // Managers are torn down at once (workers may not have reached their idle
  // loop yet), after resizes in both directions, and after a search.
  for (int round = 0; round < 3; ++round) {
    for (int n : {1, 4, 32}) {
      settings.ncpus = n;
      { SearchManager immediate(settings); }
      SearchManager mgr(settings);
      ThreadPool* pool = mgr.threadPool();
      ASSERT_EQ(pool->threadCount(), n);
      mgr.setThreadCount(n == 32 ? 2 : n + 3);
      mgr.setThreadCount(n);
      EXPECT_EQ(pool->threadCount(), n);
      for (int i = 0; i < n; ++i) {
        ASSERT_NE(pool->record(i), nullptr);
        EXPECT_EQ(pool->record(i)->index, i);
      }
      for (int i = n; i < ThreadPool::MaxThreads; ++i) EXPECT_EQ(pool->record(i), nullptr);
      if (round == 0) {
        Statistics st;
        Board b;
        EXPECT_FALSE(IsNull(mgr.findBestMove(b, FixedDepth, 0, 0, 3, 0, 0, st, 0)));
      }
    }
  }
}

TEST_F(ParallelTest, OutOfRangeCountsAreClampedOrIgnored) {
  struct {
    int configured, expected;
  } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {32, 32}, {33, 32}, {1000, 32}};
  for (const auto& c : cases) {
    settings.ncpus = c.configured;
    SearchManager mgr(settings);
    EXPECT_EQ(mgr.threadPool()->threadCount(), c.expected) << c.configured;
  }
  settings.ncpus = 3;
  SearchManager mgr(settings);
  for (int request : {0, -1, 33, 1 << 30}) {
    mgr.setThreadCount(request);
    EXPECT_EQ(mgr.threadPool()->threadCount(), 3) << request;
  }
}

TEST_F(ParallelTest, ShutDownEndsAWorkerThatWasCheckedOutButNeverWoken) {
  settings.ncpus = 4;
  auto* mgr = new SearchManager(settings);
  ThreadPool* pool = mgr->threadPool();
  ASSERT_TRUE(all_idle(*pool));
  Search* master = mgr->rootSearch;
  ThreadRecord* r = pool->checkOut(master, &master->nodes[3], 3, 40);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->state.load(), ThreadRecord::Working);
  delete mgr;  // must not hang: the worker is told to end and woken
}

TEST_F(ParallelTest, RecordWhoseThreadDidNotStartIsNeverCheckedOut) {
  settings.ncpus = 3;
  SearchManager mgr(settings);
  ThreadPool* pool = mgr.threadPool();
  ASSERT_TRUE(all_idle(*pool));
  Search* master = mgr.rootSearch;
  SearchNode* node = &master->nodes[2];
  node->splitPoint = nullptr;
  node->splitCount = 0;
  pool->record(1)->threadOk = false;
  ThreadRecord* r = pool->checkOut(master, node, 2, 40);
  pool->record(1)->threadOk = true;  // it did start: shutdown must join it
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->index, 2);
  // Put it back as its report-back would.
  EXPECT_EQ(SplitPoint::removeSlave(master, node, r), 0);
  r->state.store(ThreadRecord::Idle);
  node->splitCount = 0;
  node->splitPoint = nullptr;
  master->splitTop = &master->splitPoints[0];
}

// ---------------------------------------------------------------------------
// Split-point bookkeeping, with registrations made by hand (the workers stay
// asleep: nothing posts them).

class SplitBookkeepingTest : public ParallelTest {
 protected:
  void SetUp() override {
    ParallelTest::SetUp();
    settings.ncpus = 5;
    mgr = new SearchManager(settings);
    mgr->threadsConfigured = 5;  // as a search of this pool would read it
    pool = mgr->threadPool();
    for (int i = 0; i < 5; ++i) {
      search[i] = pool->record(i)->search;
      for (SearchNode& n : search[i]->nodes) {
        n.splitPoint = nullptr;
        n.splitCount = 0;
      }
    }
  }
  void TearDown() override {
    for (Search* s : search) {
      for (SplitPoint& sp : s->splitPoints) {
        for (ThreadRecord*& r : sp.slaves) r = nullptr;
        sp.slaveCount = 0;
      }
      s->splitTop = &s->splitPoints[0];
      s->master = s;
      s->terminate.store(0);
    }
    delete mgr;
    ParallelTest::TearDown();
  }
  SearchManager* mgr = nullptr;
  ThreadPool* pool = nullptr;
  Search* search[5] = {};
};

TEST_F(SplitBookkeepingTest, ThreeNestedSplitsPerThreadAndNoFourth) {
  Search* m = search[0];
  SplitPoint* taken[3];
  for (int i = 0; i < 3; ++i) {
    taken[i] = SplitPoint::addSlave(m, &m->nodes[2 + i], pool->record(1 + i), 2 + i, 40);
    ASSERT_EQ(taken[i], &m->splitPoints[i]) << i;
    EXPECT_EQ(m->nodes[2 + i].splitCount, 1);
    EXPECT_EQ(pool->record(1 + i)->splitNode, &m->nodes[2 + i]);
  }
  EXPECT_EQ(m->splitTop, &m->splitPoints[3]);
  EXPECT_EQ(SplitPoint::addSlave(m, &m->nodes[6], pool->record(4), 6, 40), nullptr);
  EXPECT_EQ(m->nodes[6].splitPoint, nullptr);
  // A second slave joins an open split point; registering twice adds nothing.
  EXPECT_EQ(SplitPoint::addSlave(m, &m->nodes[2], pool->record(4), 2, 40), taken[0]);
  EXPECT_EQ(SplitPoint::addSlave(m, &m->nodes[2], pool->record(4), 2, 40), taken[0]);
  EXPECT_EQ(taken[0]->slaveCount, 2);
  // Removal keeps the order of the others.
  EXPECT_EQ(SplitPoint::removeSlave(m, &m->nodes[2], pool->record(1)), 1);
  EXPECT_EQ(taken[0]->slaves[0], pool->record(4));
  EXPECT_EQ(SplitPoint::removeSlave(m, &m->nodes[2], pool->record(4)), 0);
}

TEST_F(SplitBookkeepingTest, StopReachesSlavesOfSlavesAndStopSlavesSparesEarlierSplits) {
  // Thread 0 has split at ply 2 (slave 1) and at ply 5 (slave 2); slave 1
  // has split at ply 7 of its own search (slave 3). Thread 4 is unrelated.
  Search* m = search[0];
  ASSERT_NE(SplitPoint::addSlave(m, &m->nodes[2], pool->record(1), 2, 40), nullptr);
  search[1]->master = m;
  ASSERT_NE(SplitPoint::addSlave(m, &m->nodes[5], pool->record(2), 5, 30), nullptr);
  search[2]->master = m;
  ASSERT_NE(SplitPoint::addSlave(search[1], &search[1]->nodes[7], pool->record(3), 7, 30), nullptr);
  search[3]->master = search[1];

  // Stopping at the inner split stops its slave only.
  m->stopSlaves(&m->nodes[5]);
  EXPECT_EQ(search[2]->terminate.load(), 1);
  EXPECT_EQ(search[1]->terminate.load(), 0);
  EXPECT_EQ(search[3]->terminate.load(), 0);
  EXPECT_EQ(m->terminate.load(), 0);

  // A stop of thread 0 walks down the whole tree.
  search[2]->terminate.store(0);
  m->stop();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(search[i]->terminate.load(), 1) << i;
  EXPECT_EQ(search[4]->terminate.load(), 0);
}

TEST_F(SplitBookkeepingTest, SlaveSetUpCopiesTheMasterNodeAndFreesItsSplitPoints) {
  Search* m = search[0];
  Search* t = search[1];
  Board b = board_from("r2q1rk1/pp2bppp/2n1pn2/2bp4/3P4/2N1PN2/PPQ1BPPP/R1B2RK1 w - - 0 9");
  SearchNode* n = &m->nodes[3];
  n->alpha = -20;
  n->beta = 35;
  n->best = 10;
  n->mateThreats = 1;
  m->nodes[2].lastMove = CreateMove(12, 28, Pawn, 0, 0, NormalMove);
  m->nodes[2].extFlags = ExtCheck;
  t->splitTop = &t->splitPoints[2];
  t->terminate.store(1);  // left over from its last share
  t->copyFromMaster(b, m, n, pool->record(1), 3, 28);
  EXPECT_EQ(t->master, m);
  EXPECT_EQ(t->splitTop, &t->splitPoints[0]);
  EXPECT_EQ(t->terminate.load(), 0);
  EXPECT_EQ(t->currentNode, &t->nodes[3]);
  EXPECT_EQ(t->currentNode->splitNode, n);
  EXPECT_EQ(t->currentNode->depth, 28);
  EXPECT_EQ(t->currentNode->ply, 3);
  EXPECT_EQ(t->currentNode->beta, 35);
  EXPECT_EQ(t->currentNode->alpha, -20);
  EXPECT_TRUE(MovesEqual(t->nodes[2].lastMove, m->nodes[2].lastMove));
  EXPECT_EQ(t->nodes[2].extFlags, ExtCheck);
  EXPECT_EQ(t->board.hashCode(), b.hashCode());
  // A stopped master hands on its stop.
  m->terminate.store(1);
  t->copyFromMaster(b, m, n, pool->record(1), 3, 28);
  EXPECT_EQ(t->terminate.load(), 1);
}

// The node count's time check may fall to any thread. A slave whose share
// was cut off at its split point (its own search is stopped) can reach it
// before it returns: it just returns, and the search of the others goes on.
// A slave that still searches and finds the time up ends the whole search.
TEST_F(SplitBookkeepingTest, ASlaveAtTheTimeCheckStopsTheRootOnlyWhenTheTimeIsUp) {
  struct Case {
    const char* name;
    bool shareCutOff;
    bool rootStops;
  } cases[] = {
      {"a slave whose share was cut off", true, false},
      {"a slave that still searches", false, true},
  };
  Statistics st;
  mgr->stats = &st;
  // A timed search whose time is up.
  mgr->searchType.store(FixedTime);
  mgr->timeTarget.store(0);
  mgr->startTime = 0;
  mgr->startTimeUs = 0;
  Search* root = search[0];
  Search* slave = search[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root->terminate.store(0);
    ASSERT_NE(SplitPoint::addSlave(root, &root->nodes[2], pool->record(1), 2, 40), nullptr);
    slave->master = root;
    slave->board = Board();
    int64_t rootMoveNodes = 0;
    slave->rootNodeCounter = &rootMoveNodes;
    SearchNode* node = &slave->nodes[3];
    node->ply = 3;
    node->depth = 20;
    node->alpha = -30;
    node->beta = 30;
    slave->currentNode = node;
    slave->terminate.store(c.shareCutOff ? 1 : 0);
    nodesSinceCheck.store(uint64_t(timeCheckInterval.load()));
    EXPECT_EQ(slave->searchNode(), -30);
    EXPECT_EQ(root->terminate.load(), c.rootStops ? 1 : 0);
    EXPECT_EQ(slave->terminate.load(), 1);
    EXPECT_EQ(SplitPoint::removeSlave(root, &root->nodes[2], pool->record(1)), 0);
    root->nodes[2].splitPoint = nullptr;
    root->nodes[2].splitCount = 0;
    root->splitTop = &root->splitPoints[0];
  }
  mgr->stats = nullptr;
}

// ---------------------------------------------------------------------------
// Searches with several threads

struct AgreementCase {
  const char* name;
  const char* fen;
  int depth;
  bool mate;  // the score must agree too
};

const AgreementCase AgreementCases[] = {
    {"BackRankMateInOne", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 6, true},
    {"SmotheredMateInTwo", "5r1k/6pp/7N/8/8/1Q6/8/6K1 w - - 0 1", 7, true},
    {"RooksMateInThree", "8/8/7k/8/R7/3K4/8/1R6 w - - 0 1", 8, true},
    {"BlackMatesInOne", "3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 6, true},
    {"KnightFork", "r3k3/pp6/8/1N6/8/8/PP6/4K3 w - - 0 1", 9, false},
    {"RookSkewer", "q7/8/8/k7/8/8/3K4/7R w - - 0 1", 9, false},
    {"PawnFork", "4k3/8/2n1b3/8/2PP4/8/8/4K3 w - - 0 1", 9, false},
    {"BlackFork", "4k3/8/8/8/3n4/8/8/R3K2R b - - 0 1", 9, false},
    // Middlegame: the d-pawn takes the bishop and keeps the piece.
    {"PawnTakesBishop", "r2q1rk1/pp2bppp/2n1pn2/2bp4/3P4/2N1PN2/PPQ1BPPP/R1B2RK1 w - - 0 9", 8, false},
};

class AgreementTest : public ParallelTest, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(AgreementTest, SeveralThreadsFindWhatOneFinds) {
  const AgreementCase& c = GetParam();
  Statistics one;
  const Move expected = search(1, c.fen, c.depth, one);
  ASSERT_FALSE(IsNull(expected));
  EXPECT_EQ(one.splits, 0u);
  for (int threads : {2, 4}) {
    Statistics st;
    const Move m = search(threads, c.fen, c.depth, st);
    EXPECT_EQ(coord(m), coord(expected)) << threads << " threads";
    if (c.mate) {
      EXPECT_EQ(st.displayValue, one.displayValue) << threads << " threads";
    }
    EXPECT_EQ(st.state, one.state);
    EXPECT_TRUE(MovesEqual(st.bestLine[0], m)) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, AgreementTest, ::testing::ValuesIn(AgreementCases),
                         [](const auto& p) { return std::string(p.param.name); });

const char* const Middlegame = "r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 2 8";

TEST_F(ParallelTest, ParallelSearchSplitsAndPlaysALegalMove) {
  for (int threads : {2, 4}) {
    Statistics st;
    const Move m = search(threads, Middlegame, 8, st);
    EXPECT_TRUE(is_legal_in(Middlegame, m)) << coord(m);
    EXPECT_GT(st.splits, 0u) << threads << " threads";
    EXPECT_EQ(st.depth, 7);
    EXPECT_GT(st.nodes, 10000u);
  }
}

TEST_F(ParallelTest, MoreThreadsThanCoresStillFinish) {
  // Spinning threads back off: 32 threads on any machine search to the end.
  Statistics st;
  const Move m = search(32, Middlegame, 7, st);
  EXPECT_TRUE(is_legal_in(Middlegame, m)) << coord(m);
}

TEST_F(ParallelTest, ThreadCountChangesBetweenSearches) {
  settings.ncpus = 1;
  SearchManager mgr(settings);
  const int counts[] = {4, 1, 2, 3};
  for (int n : counts) {
    mgr.setThreadCount(n);
    ASSERT_EQ(mgr.threadPool()->threadCount(), n);
    mgr.clearHashTables();
    Statistics st;
    Board b = board_from(Middlegame);
    const Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 8, 0, 0, st, 0);
    EXPECT_TRUE(is_legal_in(Middlegame, m)) << n;
    if (n == 1)
      EXPECT_EQ(st.splits, 0u);
    else
      EXPECT_GT(st.splits, 0u) << n;
    // Every worker has reported back once the search has returned, and goes
    // back to sleep (it marks itself idle just after its report).
    EXPECT_TRUE(all_idle(*mgr.threadPool())) << n;
  }
}

// A new game after a parallel one: every table the last game filled (the
// shared position cache, each thread's own caches, history, the table) is
// emptied, so the one-thread search that follows is exactly that of a fresh
// engine.
TEST_F(ParallelTest, NewGameAfterAParallelGameSearchesLikeAFreshEngine) {
  const char* const next = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  Statistics fresh;
  const Move expected = search(1, next, 7, fresh);

  settings.ncpus = 4;
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Statistics st;
  Board b = board_from(Middlegame);
  mgr.findBestMove(b, FixedDepth, 0, 0, 8, 0, 0, st, 0);
  ASSERT_GT(st.splits, 0u);
  mgr.setThreadCount(1);
  mgr.clearHashTables();
  Statistics after;
  b = board_from(next);
  const Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 7, 0, 0, after, 0);
  EXPECT_EQ(coord(m), coord(expected));
  EXPECT_EQ(after.nodes, fresh.nodes);
  EXPECT_EQ(after.value, fresh.value);
}

TEST_F(ParallelTest, StopInTheMiddleOfAParallelSearchReturnsPromptly) {
  settings.ncpus = 4;
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Board b = board_from(Middlegame);
  Statistics st;
  // An endless analysis, stopped from another thread as the input handler
  // of a polling search thread would stop it.
  std::thread stopper([&mgr] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    mgr.terminateNow();
  });
  const auto start = std::chrono::steady_clock::now();
  const Move m = mgr.findBestMove(b, FixedTime, 99999999, 0, 0, 0, 0, st, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stopper.join();
  EXPECT_TRUE(is_legal_in(Middlegame, m)) << coord(m);
  EXPECT_LT(seconds, 60.0);  // a hang guard only
  EXPECT_TRUE(all_idle(*mgr.threadPool()));
  // The pool serves the next search normally.
  Statistics next;
  EXPECT_FALSE(IsNull(mgr.findBestMove(b, FixedDepth, 0, 0, 5, 0, 0, next, 0)));
}

TEST_F(ParallelTest, TimedParallelSearchEndsOnItsTimeAndReportsItsThinking) {
  // The time check may run on any thread, the workers included, while the
  // thinking output reads the record on the thread that improved the root.
  settings.ncpus = 4;
  SearchManager mgr(settings);
  mgr.clearHashTables();
  static int reports;
  static long checksum;
  reports = 0;
  checksum = 0;
  mgr.postCallback = [](const Statistics& s) {
    ++reports;
    checksum += s.elapsedTime + s.depth + s.value + s.bestLineText[0] + int(s.bestLine[0]);
  };
  Board b = board_from(Middlegame);
  Statistics st;
  const Move m = mgr.findBestMove(b, FixedTime, 150, 0, 0, 0, 0, st, 0);
  EXPECT_TRUE(is_legal_in(Middlegame, m)) << coord(m);
  EXPECT_GE(st.elapsedTime, 150);  // the limit is kept to the millisecond
  EXPECT_GT(st.threadSamples, 0u);
  // How much was searched, and so how often the thinking was reported,
  // depends on the machine's speed (under ThreadSanitizer it is slow); a
  // best line, where there is one, starts with the move played.
  if (reports > 0 && !IsNull(st.bestLine[0])) {
    EXPECT_TRUE(MovesEqual(st.bestLine[0], m));
  }
}

}  // namespace
