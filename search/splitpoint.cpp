// The parallel search at split points: a node's master checks out idle
// threads, hands them copies of its board and window, and shares the node's
// remaining moves with them; results go back into the master's node under
// the split point's lock, and a cutoff or a stop reaches every slave.
#include "search/search.h"

#include <sched.h>

#include "core/movepick.h"
#include "search/manager.h"
#include "search/scoring.h"
#include "search/search_internal.h"
#include "search/threads.h"

// ---------------------------------------------------------------------------
// Parallel search. A node that its thread has searched one move of alone may
// hand its remaining moves to idle threads (young brothers wait). Master and
// slaves take moves one at a time from the node's generator under the split
// point's lock and report better results into the master's node under the
// same lock. Lock order: pool, then a search object, then one of its split
// points; a stop walks from a split point's lock to each slave's search.

int Search::split(const Board& b, SearchNode* node, int ply, int depth) {
  if (isTerminated()) return 0;

  // Nothing left to share.
  MoveGenerator* gen = node->generator;
  if (gen->phase > PickLosers && gen->cursor >= gen->batchSize) return 0;
  if (ply == 0 && gen->cursor >= gen->batchSize) return 0;  // the root list is used up

  // Tablebase probes stay on one thread per subtree.
  SearchManager* mgr = manager;
  if (mgr->useTablebases && men_on_board(b) <= mgr->tablebaseMen) return 0;

  // A look without the pool lock.
  ThreadPool* pool = mgr->pool;
  if (!pool->anyIdle()) return 0;

  // Check out idle threads, at most one fewer than the moves left.
  int slaves = 0;
  int left = 0;
  for (;;) {
    ThreadRecord* r = pool->checkOut(this, node, ply, depth);
    if (!r) break;
    if (slaves++ == 0) left = gen->prepareSplit(node);
    stat_add(mgr->stats->splits);
    r->search->copyFromMaster(b, this, node, r, ply, depth);
    if (--left <= 1) break;
  }

  // Wake the slaves, then search the node's moves with them.
  lock.lock();
  if (slaves == 0) {
    lock.unlock();
    return 0;
  }
  SplitPoint* sp = node->splitPoint;
  for (int i = 0; i < sp->slaveCount; ++i) pool->unblock(sp->slaves[i]);
  lock.unlock();
  node->splitNode = node;
  searchSplit(thread);
  return slaves;
}

void Search::copyFromMaster(const Board& b, Search* from, SearchNode* node, ThreadRecord* record, int ply,
                            int depth) {
  // Under our own lock: a stop that already found us in the split point's
  // slave list walks our split-point stack while we set it up.
  SpinLockGuard guard(lock);
  master = from;
  board = b;
  splitTop = &splitPoints[0];
  terminate.store(from->terminate.load());
  rootNodeCounter = from->rootNodeCounter;
  thread = record;
  SearchNode* own = &nodes[ply];
  own->ply = ply;
  own->depth = depth;
  own->alpha = node->alpha;  // extend() tells PV nodes by our record's window
  own->beta = node->beta;
  own->best = node->best;
  own->flags = 0;
  own->cutoffs = 0;
  own->movesTried = 0;
  own->futilityCount = 0;
  own->mateThreats = node->mateThreats;
  own->cachedEval = NoScore;
  own->threatMove = NullMove;
  own->bestMove = NullMove;
  own->lastMove = NullMove;
  own->extFlags = 0;
  own->pvLength = 0;
  own->generator = node->generator;
  own->splitNode = node;
  own->splitPoint = nullptr;
  own->splitCount = 0;
  if (ply > 0) {
    nodes[ply - 1].lastMove = from->nodes[ply - 1].lastMove;
    nodes[ply - 1].extFlags = from->nodes[ply - 1].extFlags;
  }
  currentNode = own;
  killers.clearKillers();
  // A stop of the master between the copy of its flag and now has found us
  // registered and set our flag, or finds the master's set here.
  if (from->terminate.load()) terminate.store(1);
}

void Search::slaveSearch(SearchNode* node) {
  node->splitNode = node;
  searchSplit(thread);
}

void Search::searchSplit(ThreadRecord*) {
  // The share's own record at ply; the split node N is the master's.
  SearchNode* own = currentNode;
  SearchNode* N = own->splitNode;
  SearchNode* child = own + 1;
  SplitPoint* sp = N->splitPoint;
  MoveGenerator* gen = N->generator;
  const bool inCheck = board.getCheckStatus() == InCheck;
  const PositionState saved = board.state;
  const int ply = own->ply;
  const int depth = own->depth;
  const int beta = N->beta;
  // The search that owns the split node: its killers are the ones the node's
  // generator reads. A slave names it as master; the master is itself.
  Search* const owner = own == N ? this : master;

  // Take moves from the split node's generator until none are left or a cutoff.
  for (;;) {
    // A cutoff at the split node or a stop ends the share.
    if (shared_load(N->cutoffs) != 0 || isTerminated()) break;

    // Moves marked tried (searched before the split, or excluded
    // at the root) are skipped.
    Move m = inCheck ? gen->nextEvasion(N) : gen->nextMove(N);
    if (IsNull(m)) break;
    if (MoveFlags(m) & MoveTried) continue;

    // The shared record supplies the move count and window.
    own->lastMove = m;
    own->extFlags = 0;
    const int gc = board.givesCheck(m);
    int x = extend(board, *own, *N, gc, ply, depth, NullMove, m);
    if (x == FutilityPrune) {
      shared_bump(N->futilityCount);
      continue;
    }

    // The root move's node counter; the root list's moves do not
    // change during the search, so it is searched without the lock.
    if (ply == 0) {
      RootMoveGenerator* root = static_cast<RootMoveGenerator*>(gen);
      int64_t* counter = &spareNodeCounter;
      for (int i = root->batchSize - 1; i >= 0; --i) {
        if (MovesEqual(root->rootList[i].move, m)) {
          counter = &root->rootList[i].score;
          break;
        }
      }
      setRootNodeCounter(counter);
    }

    // Make the move; evasions are legal already.
    board.doMove(m);
    if (!inCheck && !board.isLegalAfterMove(m)) {
      board.undoMove(m, saved);
      continue;
    }
    if (gc != CheckUnknown) board.state.checkStatus = gc;

    // Null window above the best score known now.
    int b = shared_load(N->best);
    int n = depth + x;
    int raw = searchMoveChild(-b - 1, -b, ply + 1, n);

    // An illegal move is skipped; a cutoff or stop meanwhile ends the share.
    if (raw == IllegalScore) {
      board.undoMove(m, saved);
      continue;
    }
    int v = -raw;
    if (isTerminated() || shared_load(N->cutoffs) != 0) {
      board.undoMove(m, saved);
      break;
    }

    // Beat the best score: search again with the full window.
    sp->lock.lock();
    const bool again = v > N->best && !(child->flags & NodeExact) && !isTerminated();
    b = N->best;
    sp->lock.unlock();
    if (again && !isTerminated() && v > shared_load(N->best)) {
      if (x < 0) {
        x = 0;
        own->extFlags = 0;
      }
      n = depth + x;
      raw = searchMoveChild(-beta, -b, ply + 1, n);
      if (raw == IllegalScore) {
        board.undoMove(m, saved);
        continue;
      }
      v = -raw;
    }

    board.undoMove(m, saved);
    if (ply == 0) setRootNodeCounter(&spareNodeCounter);

    // Report back into the master's node.
    if (isTerminated() || shared_load(N->cutoffs) != 0) break;
    sp->lock.lock();
    const int tried = N->movesTried;
    if (tried < MaxMoves) N->triedMoves[tried] = m;
    shared_store(N->movesTried, tried + 1);
    sp->lock.unlock();
    int cutoff = 0;
    if (v > shared_load(N->best)) {
      if (ply == 0) {
        flushCounters();  // the thinking output shows the node count
        cutoff = owner->updateRootBest(board, *N, *own, m, v);
      } else {
        cutoff = owner->updateBest(board, *N, *own, m, v, ply, depth);
      }
    }
    if (!cutoff && v >= mate_in_one(ply)) {
      // A mate by this move cannot be bettered.
      shared_bump(N->cutoffs);
      cutoff = 1;
    }
    if (cutoff) {
      // Every other move of the node is wasted work now: free its threads.
      owner->stopSplitSlaves(sp, this);
      break;
    }
  }

  // Every count is in before the share is reported finished.
  flushCounters();
  if (ply == 0) rootNodeCounter = &spareNodeCounter;
}

void Search::stopSplitSlaves(SplitPoint* sp, const Search* except) {
  SpinLockGuard guard(sp->lock);
  for (int i = 0; i < sp->slaveCount; ++i) {
    Search* s = sp->slaves[i] ? sp->slaves[i]->search : nullptr;
    if (s && s != except) s->stop();
  }
}

int Search::updateBest(const Board&, SearchNode& N, SearchNode& own, Move move, int score, int ply, int) {
  // A split node is changed under its split point's lock.
  SplitPoint* sp = N.splitCount != 0 ? N.splitPoint : nullptr;
  if (sp) sp->lock.lock();
  int result = 0;

  // A better score: record it in the master's node.
  if (score > N.best) {
    shared_store(N.best, score);
    N.bestMove = move;
    // A fail high cuts the node off; a quiet move becomes a killer.
    if (score >= N.beta) {
      if (Capture(move) == 0 && PromoteTo(move) == 0) killers.setKiller(move, ply);
      shared_bump(N.cutoffs);
      result = 1;
    } else {
      SearchNode::updatePV(N, *(&own + 1), move, ply);
    }
  }

  if (sp) sp->lock.unlock();
  return result;
}

void Search::stop() {
  terminate.store(1);
  if (manager->threadsConfigured.load(std::memory_order_relaxed) <= 1) return;
  SpinLockGuard guard(lock);
  for (SplitPoint* sp = splitTop; sp > &splitPoints[0];) {
    --sp;
    SpinLockGuard spGuard(sp->lock);
    for (int i = 0; i < sp->slaveCount; ++i)
      if (sp->slaves[i] && sp->slaves[i]->search) sp->slaves[i]->search->stop();
  }
}

void Search::stopSlaves(SearchNode* node) {
  SpinLockGuard guard(lock);
  if (!node->splitPoint) return;
  for (SplitPoint* sp = splitTop; sp > node->splitPoint;) {
    --sp;
    SpinLockGuard spGuard(sp->lock);
    for (int i = 0; i < sp->slaveCount; ++i)
      if (sp->slaves[i] && sp->slaves[i]->search) sp->slaves[i]->search->stop();
  }
}

int Search::waitForSlaves(SearchNode* node) {
  SplitPoint* sp = node->splitPoint;
  if (!sp || manager->threadsConfigured.load(std::memory_order_relaxed) <= 1) return 0;
  for (;;) {
    sp->lock.lock();
    const int left = sp->slaveCount;
    sp->lock.unlock();
    if (left == 0) return 0;
    const int w = thread->wait();
    if (w != 0) return w;
  }
}

void Search::unsplit(SearchNode* node) {
  // A node that was never split has nothing to release.
  if (node->splitCount == 0) return;
  SplitPoint* sp = node->splitPoint;

  // The split point is not released while any slave still uses it,
  // whatever the waits report.
  for (;;) {
    sp->lock.lock();
    const int left = sp->slaveCount;
    sp->lock.unlock();
    if (left == 0) break;
    if (shared_load(node->cutoffs) != 0 || isTerminated()) stopSlaves(node);
    if (manager->threadsConfigured.load(std::memory_order_relaxed) <= 1 ||
        thread->waitForPost() != ThreadRecord::WaitPosted)
      sched_yield();
  }

  // Release the split point.
  {
    SpinLockGuard guard(lock);
    node->splitPoint = nullptr;
    node->splitCount = 0;
    if (splitTop > &splitPoints[0]) --splitTop;
  }
  thread->reset();
}

void Search::saveState() {
  savedState.thread = thread;
  savedState.master = master;
  savedState.board = board;
  savedState.currentNode = currentNode;
  savedState.node = *currentNode;
  savedState.splitTop = splitTop;
}

void Search::restoreState() {
  thread = savedState.thread;
  master = savedState.master;
  board = savedState.board;
  currentNode = savedState.currentNode;
  *currentNode = savedState.node;
  splitTop = savedState.splitTop;
}

SplitPoint* SplitPoint::addSlave(Search* master, SearchNode* node, ThreadRecord* record, int, int) {
  // The node's split point comes from the master's stack on first use.
  SpinLockGuard guard(master->lock);
  if (!node->splitPoint) {
    if (master->splitTop >= master->splitPoints + Search::SplitPointCount) return nullptr;
    node->splitPoint = master->splitTop++;
  }
  // No pending post of any semaphore is consumed here: the
  // master's thread may be about to sleep until that very post, and every
  // wait tests its condition again after waking.
  SplitPoint* sp = node->splitPoint;
  SpinLockGuard spGuard(sp->lock);
  bool present = false;
  for (int i = 0; i < sp->slaveCount; ++i) present = present || sp->slaves[i] == record;
  if (!present && sp->slaveCount < sp->capacity) sp->slaves[sp->slaveCount++] = record;
  node->splitCount++;
  record->splitNode = node;
  return sp;
}

int SplitPoint::removeSlave(Search* master, SearchNode* node, ThreadRecord* record) {
  SpinLockGuard guard(master->lock);
  SplitPoint* sp = node->splitPoint;
  if (!sp) return 0;
  SpinLockGuard spGuard(sp->lock);
  for (int i = 0; i < sp->slaveCount; ++i) {
    if (sp->slaves[i] == record) {
      for (int j = i + 1; j < sp->slaveCount; ++j) sp->slaves[j - 1] = sp->slaves[j];
      sp->slaves[--sp->slaveCount] = nullptr;
      break;
    }
  }
  return sp->slaveCount;
}
