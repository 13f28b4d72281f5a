// The layouts of the search's per-ply node record and of a split point.
//
// The move picker in core reads them (a split node's moves are handed out
// under its split point's lock), so this header is the one file of the
// search that core may include. It therefore holds layouts only and includes
// nothing but core headers; the functions it declares are the search's.
#pragma once

#include "core/movegen.h"
#include "core/spinlock.h"
#include "core/types.h"

class MoveGenerator;
class Search;
class ThreadRecord;

// Node records per thread; the search never goes deeper than MaxPly - 1.
constexpr int MaxPly = 64;
// Beyond this ply a node returns its static evaluation.
constexpr int MaxSearchPly = MaxPly - 2;

// SearchNode::flags
constexpr int NodeIid = 1;     // internal iterative deepening running
constexpr int NodeVerify = 2;  // null-move verification: no table cutoff
constexpr int NodeExact = 4;   // exact or terminal result

// SearchNode::extFlags: marks of the move being searched.
constexpr int ExtCheck = 0x02;
constexpr int ExtPawnPush = 0x04;    // pawn to the seventh rank
constexpr int ExtCaptureEnd = 0x08;  // exchange into an ending
constexpr int ExtEvasion = 0x10;     // forced evasion
constexpr int ExtReduced = 0x40;
constexpr int ExtMateThreat = 0x80;

// The record of one ply. The child of a record is the next one in
// Search::nodes. At a split node the result fields are shared with the
// slaves under the split point's lock.
struct SearchNode {
  int best;  // best score so far; starts at alpha
  int alpha;
  int beta;
  int cutoffs;  // non-zero ends the move loop
  int movesTried;
  int flags;
  int mateThreats;  // null-move searches that showed a mate against us
  Move threatMove;  // the reply that refuted the null move
  Move bestMove;
  Move lastMove;  // the move being searched from here (NullMove for the null move)
  int extFlags;
  int cachedEval;   // static evaluation for futility pruning, NoScore until needed
  Move pv[MaxPly];  // the line from this node starts at pv[ply]
  int pvLength;
  Move triedMoves[MaxMoves];  // moves searched, in order (history update, quiescence scratch)
  int futilityCount;          // moves skipped by futility pruning
  int ply;
  int depth;  // remaining depth, quarter plies
  MoveGenerator* generator;
  SearchNode* splitNode;  // node that owns the split this node works for (self for the master)
  struct SplitPoint* splitPoint;
  int splitCount;  // non-zero while the node is split

  // node's line becomes move followed by child's line from ply + 1 on; the
  // one line copy of every principal-variation update (inline, in
  // search/search_internal.h).
  static inline void updatePV(SearchNode& node, const SearchNode& child, Move move, int ply);
};

// Shared state of one split. Each search object owns three, used as a stack;
// the slaves of a split take the node's remaining moves from `moves` one at a
// time under `lock`, which also guards the slave list and the shared result in
// the master's SearchNode.
struct SplitPoint {
  static constexpr int MaxSlaves = 32;

  int capacity = MaxSlaves;
  int slaveCount = 0;
  ThreadRecord* slaves[MaxSlaves] = {};
  Move moves[MaxMoves];
  SpinLock lock;

  // Registers record as a slave of node in master (taking a split point from
  // master's stack on first use); null when master has none left.
  static SplitPoint* addSlave(Search* master, SearchNode* node, ThreadRecord* record, int ply, int depth);
  // Deregisters record; returns the number of slaves left.
  static int removeSlave(Search* master, SearchNode* node, ThreadRecord* record);
};
