// The spin lock and the thread pool: creation, resizing, check-out and
// shutdown of workers.
#include "search/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/board.h"
#include "search/manager.h"
#include "search/search.h"

namespace {

// Four threads each add 20000 to a plain long, so the total reaches 4 * 20000 = 80000 only if the
// guard keeps every increment exclusive. An update lost to a race would leave it smaller.
TEST(SpinLockTest, KeepsIncrementsExclusive) {
  SpinLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SpinLockGuard guard(lock);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_FALSE(lock.isLocked());
}

// Scans all MaxThreads slots instead of stopping at threadCount(), so a record left behind by a
// shrink or a shutdown is counted too.
int live_records(const ThreadPool& pool) {
  int n = 0;
  for (int i = 0; i < ThreadPool::MaxThreads; ++i) n += pool.record(i) != nullptr;
  return n;
}

TEST(ThreadPoolTest, PoolOfOneHasOnlyTheCaller) {
  ThreadPool pool(nullptr, 1);
  EXPECT_EQ(pool.threadCount(), 1);
  EXPECT_EQ(live_records(pool), 1);
  // Slot 0 stands for the thread that built the pool, and its search is its own master.
  EXPECT_TRUE(pthread_equal(pool.record(0)->thread, pthread_self()));
  ASSERT_NE(pool.record(0)->search, nullptr);
  EXPECT_EQ(pool.record(0)->search->master, pool.record(0)->search);
  EXPECT_FALSE(pool.anyIdle());
  SearchNode node{};
  node.splitPoint = nullptr;
  node.splitCount = 0;
  EXPECT_EQ(pool.checkOut(pool.record(0)->search, &node, 1, 40), nullptr);
}

TEST(ThreadPoolTest, CountsOutsideTheRangeAreClampedOrIgnored) {
  {
    ThreadPool pool(nullptr, 0);
    EXPECT_EQ(pool.threadCount(), 1);
  }
  {
    ThreadPool pool(nullptr, 500);
    EXPECT_EQ(pool.threadCount(), 32);
  }
  // The constructor clamps (0 becomes 1, 500 becomes 32), but resize() ignores a count outside 1
  // to 32 and keeps the current size, here 4.
  ThreadPool pool(nullptr, 4);
  pool.resize(0, nullptr);
  EXPECT_EQ(pool.threadCount(), 4);
  pool.resize(33, nullptr);
  EXPECT_EQ(pool.threadCount(), 4);
}

TEST(ThreadPoolTest, ResizeAddsAndRemovesWorkers) {
  ThreadPool pool(nullptr, 4);
  EXPECT_EQ(live_records(pool), 4);
  pool.resize(2, nullptr);
  EXPECT_EQ(pool.threadCount(), 2);
  EXPECT_EQ(live_records(pool), 2);
  pool.resize(6, nullptr);
  EXPECT_EQ(pool.threadCount(), 6);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(pool.record(i), nullptr);
    EXPECT_EQ(pool.record(i)->index, i);
    EXPECT_NE(pool.record(i)->search, nullptr);
  }
  // Goes from the smallest size straight to the largest, so 31 slots must be filled again after
  // being emptied.
  pool.resize(1, nullptr);
  pool.resize(32, nullptr);
  EXPECT_EQ(pool.threadCount(), 32);
  EXPECT_EQ(live_records(pool), 32);
}

TEST(ThreadPoolTest, RepeatedCreateResizeShutdownNeverHangs) {
  for (int round = 0; round < 5; ++round) {
    for (int n : {1, 4, 32}) {
      ThreadPool pool(nullptr, n);
      // The sizes go 1 to 3, 4 to 6 and 32 to 3. The full pool shrinks because 34 would be out of
      // range and ignored.
      pool.resize(n == 32 ? 3 : n + 2, nullptr);
      // The destructor still runs after this explicit call, so it has to cope with a pool that is
      // already empty.
      pool.shutDown();
      EXPECT_EQ(live_records(pool), 0);
    }
  }
}

TEST(ThreadPoolTest, CheckOutTakesTheLowestIdleWorkerNeverTheRequester) {
  ThreadPool pool(nullptr, 3);
  pool.record(0)->state.store(ThreadRecord::Working);  // as the manager marks it
  // Wait for the workers to reach their idle loop.
  for (int spin = 0; spin < 2000 && !pool.anyIdle(); ++spin) std::this_thread::yield();
  Search* master = pool.record(0)->search;
  SearchNode node{};
  node.splitPoint = nullptr;
  node.splitCount = 0;
  ThreadRecord* first = pool.checkOut(master, &node, 2, 40);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->index, 1);
  EXPECT_EQ(first->state.load(), ThreadRecord::Working);
  EXPECT_EQ(first->splitNode, &node);
  ASSERT_NE(node.splitPoint, nullptr);
  EXPECT_EQ(node.splitCount, 1);
  // The two active threads are the master, marked Working above, and the worker just checked out.
  EXPECT_EQ(pool.activeCount(), 2);
  // Put it back as its report-back would, without running a share.
  EXPECT_EQ(SplitPoint::removeSlave(master, &node, first), 0);
  first->state.store(ThreadRecord::Idle);
  node.splitCount = 0;
  node.splitPoint = nullptr;
  // The node's split point was dropped by hand, so the master's split stack is reset to its first
  // entry as well.
  master->splitTop = &master->splitPoints[0];
}

TEST(ThreadPoolTest, ManagerMarksThreadZeroWorking) {
  SearchSettings settings;
  settings.ncpus = 3;
  {
    SearchManager mgr(settings);
    ThreadPool* pool = mgr.threadPool();
    EXPECT_EQ(pool->threadCount(), 3);
    EXPECT_EQ(pool->record(0)->state.load(), ThreadRecord::Working);
    EXPECT_EQ(mgr.rootSearch, pool->record(0)->search);
    mgr.setThreadCount(5);
    EXPECT_EQ(pool->threadCount(), 5);
    mgr.setThreadCount(1);
    EXPECT_EQ(pool->threadCount(), 1);
  }
}

TEST(ThreadPoolTest, SearchWithSeveralThreadsFindsTheMate) {
  SearchSettings settings;
  settings.ncpus = 4;
  SearchManager mgr(settings);
  mgr.clearHashTables();
  Board b;
  ASSERT_EQ(read_fen(b, "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"), 1);
  Statistics st;
  // The fifth argument is the depth, 4 plies, and not the thread count, which comes from ncpus.
  Move m = mgr.findBestMove(b, FixedDepth, 0, 0, 4, 0, 0, st, 0);
  // Squares count from a1 = 0 along the ranks, so 3 is d1 and 59 = 7 * 8 + 3 is d8. Rd8 mates at
  // once because Black's own pawns shut the king in.
  EXPECT_EQ(StartSquare(m), 3);
  EXPECT_EQ(DestSquare(m), 59);
  EXPECT_EQ(st.displayValue, 9999);
}

}  // namespace
