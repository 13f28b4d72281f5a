// Search threads: one ThreadRecord per pool thread, and the ThreadPool that
// owns them. The spin lock that guards shared search records is core's.
//
// Thread 0 is the thread that calls the search (the front end's main thread);
// threads 1..n-1 are workers that sleep on their own semaphore until a
// searching thread checks them out for a split node, search their share, report
// back and sleep again. Thread 0's record is marked working for the pool's
// whole life, so it is never checked out.
//
// Lock order wherever several locks are held: the pool lock, then a search
// object's lock, then one of that search object's split point locks.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

#include "core/spinlock.h"

class Search;
class SearchManager;
class ThreadPool;
struct SearchNode;

// One pool thread. Record 0 stands for the calling thread itself.
class ThreadRecord {
 public:
  enum State { Idle = 0, Working = 1, Terminate = 2 };

  ThreadRecord(ThreadPool* pool, int index);
  virtual ~ThreadRecord();

  enum WaitResult { WaitPosted = 0, WaitInterrupted = -1, WaitRemoved = 1, WaitFailed = 2 };

  // Waits on the semaphore: 0 when woken, -1 when interrupted (EINTR), 1 when
  // the semaphore was removed (EIDRM); other failures are reported, then 0.
  int wait();
  // The same, but a failure other than those two gives WaitFailed.
  int waitForPost();
  // Consumes one pending post without waiting.
  void reset();
  // Posts the semaphore.
  void signal();

  std::atomic<int> state{Idle};
  Search* search = nullptr;
  SearchNode* splitNode = nullptr;  // the master's split node this thread shares
  ThreadPool* pool;
  pthread_t thread;
  sem_t semaphore;
  int index;
  // Whether the semaphore and (for workers) the thread were created. A record
  // whose creation failed stays in the pool but is never checked out.
  bool semaphoreOk = false;
  bool threadOk = false;
};

class ThreadPool {
 public:
  static constexpr int MaxThreads = 32;

  // Creates n records (clamped to 1..32): record 0 takes the calling thread,
  // every other one starts a worker in the idle loop. Record 0 gets a
  // RootSearch, the others a Search, each built for the manager.
  ThreadPool(SearchManager* manager, int n);
  virtual ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threadCount() const { return nThreads; }
  ThreadRecord* record(int i) const { return data[i]; }

  // Number of live records that are working; read without the pool lock (it
  // is a sample for the thread-usage statistics).
  int activeCount() const;
  // Whether any live worker is idle (a look without the lock).
  bool anyIdle() const;
  // True when every search object got its evaluation caches.
  bool searchesReady() const;

  // Every live thread's search clears its own caches; the shared position
  // cache is emptied once. Between searches only.
  void clearHashTables();

  // Finds one idle thread for the master's split node and registers it there
  // as a slave; null when none qualifies or the master has no split point left.
  ThreadRecord* checkOut(Search* master, SearchNode* node, int ply, int depth);
  // Wakes a checked-out slave.
  void unblock(ThreadRecord* record);

  // Body of every worker thread.
  static void* idleLoop(ThreadRecord* record);
  // The report-back that follows a finished share: deregister from the split
  // point, wake the master when the last slave leaves, drop a pending post.
  void checkIn(ThreadRecord* record);

  // Changes the thread count to n; requests outside 1..32 are ignored.
  // Between searches only. Removed threads are woken, joined and deleted.
  void resize(int n, SearchManager* manager);
  // Ends all worker threads (each is told to end, woken and joined) and
  // deletes all records.
  void shutDown();

  SpinLock lock;

 private:
  ThreadRecord* createRecord(int index, SearchManager* manager);
  // Marks the record terminate and posts its semaphore.
  void tellToEnd(ThreadRecord* record);
  // Joins the record's thread and deletes the record with its search.
  void endWorker(ThreadRecord* record);

  ThreadRecord** data;
  int nThreads = 0;
  bool allocationFailed = false;  // a record of the first pool could not be made
};
