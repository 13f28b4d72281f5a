// Thread pool and thread records.
#include "search/threads.h"

#include <errno.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "search/search.h"

namespace {

// A failed system call: the text, a colon, a blank and the system's text.
void report_system_error(const char* text, int error) { fprintf(stderr, "%s: %s\n", text, strerror(error)); }

void* thread_main(void* arg) { return ThreadPool::idleLoop(static_cast<ThreadRecord*>(arg)); }

}  // namespace

// ---------------------------------------------------------------------------
// ThreadRecord

ThreadRecord::ThreadRecord(ThreadPool* owner, int idx) : pool(owner), thread(), index(idx) {
  if (sem_init(&semaphore, 0, 0) == 0)
    semaphoreOk = true;
  else
    report_system_error("semaphore creation failed", errno);
}

ThreadRecord::~ThreadRecord() {
  if (semaphoreOk && sem_destroy(&semaphore) != 0) report_system_error("sem_destroy", errno);
}

int ThreadRecord::waitForPost() {
  if (!semaphoreOk) return WaitRemoved;
  if (sem_wait(&semaphore) == 0) return WaitPosted;
  int e = errno;
  if (e == EINTR) return WaitInterrupted;
  if (e == EIDRM) return WaitRemoved;
  report_system_error("semop: wait", e);
  return WaitFailed;
}

int ThreadRecord::wait() {
  const int w = waitForPost();
  return w == WaitFailed ? WaitPosted : w;
}

void ThreadRecord::reset() {
  if (!semaphoreOk) return;
  if (sem_trywait(&semaphore) != 0 && errno != EAGAIN) report_system_error("reset", errno);
}

void ThreadRecord::signal() {
  if (!semaphoreOk) return;
  if (sem_post(&semaphore) != 0 && errno != EAGAIN) report_system_error("sem_post: signal", errno);
}

// ---------------------------------------------------------------------------
// ThreadPool

ThreadPool::ThreadPool(SearchManager* manager, int n) {
  if (n < 1) n = 1;
  if (n > MaxThreads) n = MaxThreads;
  data = new ThreadRecord*[MaxThreads]();
  for (int i = 0; i < n; ++i) {
    data[i] = createRecord(i, manager);
    if (!data[i]) {
      allocationFailed = true;
      break;
    }
    nThreads = i + 1;
  }
}

ThreadPool::~ThreadPool() {
  shutDown();
  delete[] data;
}

ThreadRecord* ThreadPool::createRecord(int index, SearchManager* manager) {
  // Out of memory is a value here, not an exception: the caller runs with the
  // threads it has (or start-up ends when thread 0 cannot be made).
  ThreadRecord* r = new (std::nothrow) ThreadRecord(this, index);
  if (!r) {
    std::fprintf(stderr, "Error: cannot allocate search thread %d\n", index);
    return nullptr;
  }
  // The search object exists before the thread starts, so the idle loop never
  // sees a record without one.
  if (index == 0)
    r->search = new (std::nothrow) RootSearch(manager, r);
  else
    r->search = new (std::nothrow) Search(manager, r);
  if (!r->search) {
    std::fprintf(stderr, "Error: cannot allocate search thread %d\n", index);
    delete r;
    return nullptr;
  }
  r->search->master = r->search;
  if (index == 0) {
    r->thread = pthread_self();
    r->threadOk = true;
  } else if (r->semaphoreOk) {
    int rc = pthread_create(&r->thread, nullptr, thread_main, r);
    if (rc == 0)
      r->threadOk = true;
    else
      report_system_error("thread creation failed", rc);
  }
  return r;
}

int ThreadPool::activeCount() const {
  int count = 0;
  for (int i = 0; i < nThreads; ++i)
    if (data[i] && data[i]->state.load(std::memory_order_relaxed) == ThreadRecord::Working) ++count;
  return count;
}

bool ThreadPool::searchesReady() const {
  if (allocationFailed) return false;
  for (int i = 0; i < nThreads; ++i)
    if (!data[i] || !data[i]->search || !data[i]->search->evaluator.valid()) return false;
  return true;
}

bool ThreadPool::anyIdle() const {
  for (int i = 1; i < nThreads; ++i) {
    const ThreadRecord* r = data[i];
    if (r && r->threadOk && r->state.load(std::memory_order_relaxed) == ThreadRecord::Idle) return true;
  }
  return false;
}

void ThreadPool::clearHashTables() {
  // The first search empties the shared position cache with its own caches;
  // the others leave it alone, or each new game would clear its 4 MiB once
  // per thread.
  bool sharedCleared = false;
  for (int i = 0; i < nThreads; ++i) {
    if (!data[i] || !data[i]->search) continue;
    if (sharedCleared) {
      data[i]->search->clearOwnCaches();
    } else {
      data[i]->search->clearHashTables();
      sharedCleared = true;
    }
  }
}

ThreadRecord* ThreadPool::checkOut(Search* master, SearchNode* node, int ply, int depth) {
  lock.lock();
  for (int i = 0; i < nThreads; ++i) {
    ThreadRecord* r = data[i];
    if (!r || !r->threadOk || !r->semaphoreOk) continue;
    int value = 0;
    if (sem_getvalue(&r->semaphore, &value) != 0) {
      report_system_error("sem_get", errno);
      continue;
    }
    if (r == master->thread || r->state.load() != ThreadRecord::Idle || value != 0) continue;
    if (!SplitPoint::addSlave(master, node, r, ply, depth)) {
      lock.unlock();
      return nullptr;
    }
    r->state.store(ThreadRecord::Working);
    lock.unlock();
    return r;
  }
  lock.unlock();
  return nullptr;
}

void ThreadPool::unblock(ThreadRecord* record) { record->signal(); }

void* ThreadPool::idleLoop(ThreadRecord* r) {
  // Only a thread back from a share sets itself idle. One that has just
  // started, or woke without a share, leaves its state alone: a check-out
  // may have made it working meanwhile, and setting it idle again would
  // drop the share whose post is on its way, its master waiting for ever.
  bool backFromShare = false;
  for (;;) {
    // Back from a share, leaving work and testing for the end are one
    // atomic step: a terminate request is never overwritten by the change
    // to idle (the exchange fails and s holds it).
    int s = ThreadRecord::Working;
    if (!backFromShare || !r->state.compare_exchange_strong(s, ThreadRecord::Idle)) s = r->state.load();
    backFromShare = false;
    if (s == ThreadRecord::Terminate) return nullptr;

    // Sleep until posted. A wait that was interrupted or failed does not go
    // back to the top: the record may have been checked out meanwhile, and
    // being marked idle again would lose the share whose post is on its way.
    for (;;) {
      const int w = r->waitForPost();
      if (w == ThreadRecord::WaitPosted) break;
      if (w == ThreadRecord::WaitRemoved) return nullptr;
      if (r->state.load() == ThreadRecord::Terminate) return nullptr;
      if (w == ThreadRecord::WaitFailed) sched_yield();
    }
    s = r->state.load();
    if (s == ThreadRecord::Terminate) return nullptr;
    if (s != ThreadRecord::Working) continue;  // a stray post, nothing was handed over

    r->search->searchSplit(r);
    r->pool->checkIn(r);
    backFromShare = true;
  }
}

void ThreadPool::checkIn(ThreadRecord* r) {
  lock.lock();
  Search* master = r->search->master;
  if (r->splitNode && SplitPoint::removeSlave(master, r->splitNode, r) == 0 && master->thread)
    master->thread->signal();
  r->reset();
  lock.unlock();
}

void ThreadPool::tellToEnd(ThreadRecord* r) {
  // Told to end whatever its state and woken; a working thread sees the
  // request when it returns to the top of its idle loop.
  r->state.store(ThreadRecord::Terminate);
  r->signal();
}

void ThreadPool::endWorker(ThreadRecord* r) {
  if (r->threadOk) pthread_join(r->thread, nullptr);
  delete r->search;
  delete r;
}

void ThreadPool::resize(int n, SearchManager* manager) {
  if (n < 1 || n > MaxThreads || n == nThreads) return;
  ThreadRecord* removed[MaxThreads];
  int removedCount = 0;
  lock.lock();
  while (nThreads < n) {
    data[nThreads] = createRecord(nThreads, manager);
    if (!data[nThreads]) break;
    ++nThreads;
  }
  while (nThreads > n) {
    --nThreads;
    removed[removedCount++] = data[nThreads];
    data[nThreads] = nullptr;
  }
  lock.unlock();
  // Joined outside the pool lock: a worker's report-back takes that lock.
  // All are woken before the first join, so they end side by side.
  for (int i = 0; i < removedCount; ++i) tellToEnd(removed[i]);
  for (int i = 0; i < removedCount; ++i) endWorker(removed[i]);
}

void ThreadPool::shutDown() {
  for (int i = 1; i < MaxThreads; ++i)
    if (data[i]) tellToEnd(data[i]);
  for (int i = 1; i < MaxThreads; ++i) {
    if (data[i]) {
      endWorker(data[i]);
      data[i] = nullptr;
    }
  }
  if (data[0]) {
    delete data[0]->search;
    delete data[0];
    data[0] = nullptr;
  }
  nThreads = 0;
}
