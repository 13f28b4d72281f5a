// Helpers shared by the files of the per-thread search (node search,
// quiescence, root and split points): the counters bumped by every thread,
// the relaxed accesses to a split node's fields, and a few board and score
// tests. Internal to the search: nothing outside search/ includes it.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "search/manager.h"
#include "search/search.h"

// Internal linkage, as each file had them: the helpers inline into their
// callers and export no symbol.
namespace {

// The last move the mover has to be able to better: a mate by the next move.
inline int mate_in_one(int ply) { return MateInOneScore - ply; }

inline int men_on_board(const Board& b) { return b.material[White].men + b.material[Black].men; }

// Rare counters shared by all threads. A lost increment only shifts a
// statistic, so a relaxed load and store (no locked instruction) will do.
inline void bump(uint64_t& counter) {
  __atomic_store_n(&counter, __atomic_load_n(&counter, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

// Fields of a split node that its threads read outside the split point's
// lock (best, cutoffs, movesTried, futilityCount, cachedEval) are accessed as
// relaxed atomics: plain loads and stores on every target, but free of data
// races. A stale value is tested again under the lock or on the next move.
inline int shared_load(const int& field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }
inline void shared_store(int& field, int value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }
inline void shared_bump(int& field) { shared_store(field, shared_load(field) + 1); }

// The root iteration as other threads see it.
inline int root_iteration(const SearchManager* mgr) {
  return __atomic_load_n(&mgr->rootSearch->iteration, __ATOMIC_RELAXED);
}

// The split-depth rule, one for the node and the root search: with more than
// one thread configured, a node may be split when at least
// 6 + (32 - min(level, 31)) / 16 plies remain, level being the side to move's
// material level (6 plies with most pieces on, up to 8 with none). The node
// search also needs the side to move out of check; the root splits in check.
inline bool split_allowed(const SearchManager* mgr, const Board& b, int depth) {
  const int level = b.material[b.side].level < 31 ? b.material[b.side].level : 31;
  return mgr->threadsConfigured.load(std::memory_order_relaxed) > 1 && depth >= 4 * ((32 - level) / 16 + 6);
}

}  // namespace

// The line is cut at the last record of the ply stack.
inline void SearchNode::updatePV(SearchNode& node, const SearchNode& child, Move move, int ply) {
  node.pv[ply] = move;
  int len = child.pvLength;
  if (len > MaxPly - 1 - ply) len = MaxPly - 1 - ply;
  if (len < 0) len = 0;
  for (int i = 1; i <= len; ++i) node.pv[ply + i] = child.pv[ply + i];
  node.pvLength = len + 1;
}

// Every node is counted here first; the shared counters (the node count,
// the root move's count, nodesSinceCheck and the table counters) receive the
// counts in batches, so that the threads do not fight over their cache lines
// at every node.
inline void Search::countNode() {
  if (++pendingNodes >= NodeBatch) flushCounters();
}

// The child's evaluation entries are fetched while its record is filled.
// The caller makes its own record current again when the child returns.
inline SearchNode* Search::enterChild(int alpha, int beta, int ply, int flags) {
  evaluator.prefetch(board);
  SearchNode* child = currentNode + 1;
  child->best = child->alpha = alpha;
  child->beta = beta;
  child->flags = flags;
  child->bestMove = NullMove;
  child->ply = ply;
  child->pv[ply] = NullMove;
  child->pvLength = 0;
  currentNode = child;
  return child;
}

// Below one ply the quiescence search takes over.
inline int Search::searchMoveChild(int alpha, int beta, int ply, int newDepth) {
  return newDepth <= 3 ? qsearchChild(alpha, beta, ply, 0) : searchChild(alpha, beta, ply, newDepth - 4, 0);
}
