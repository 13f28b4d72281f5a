// The Search object's set-up and batched counters, and the alpha-beta node
// search: transposition table and tablebase cutoffs, null move, razoring,
// internal iterative deepening, then the move loop with its extensions,
// futility pruning and late-move reductions. A node whose first move is
// searched may hand the rest to idle threads (search/splitpoint.cpp); near
// the horizon the quiescence search takes over (search/quiesce.cpp).
#include "search/search.h"

#include "core/movepick.h"
#include "core/see.h"
#include "search/hash.h"
#include "search/manager.h"
#include "search/poscache.h"
#include "search/scoring.h"
#include "search/search_internal.h"
#include "search/tbprobe.h"

namespace {

// Futility margins by remaining depth in quarter plies (0..12).
constexpr int FutilityMargin[13] = {125, 125, 125, 125, 150, 150, 175, 175, 200, 225, 250, 275, 300};
// Razoring margins by remaining depth in plies (0..4).
constexpr int RazorMargin[5] = {175, 175, 300, 300, 500};

// Scores that still allow the null move, razoring and futility pruning.
inline bool alpha_allows_pruning(int alpha) { return alpha >= MinPruningAlpha && alpha <= MaxPruningAlpha; }

// Men besides king and pawns.
inline int pieces_of(const Board& b, int side) {
  const Material& m = b.material[side];
  return m.men - (m.counts & 0xF) - 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Search::Search(SearchManager* mgr, ThreadRecord* rec)
    : splitTop(&splitPoints[0]),
      manager(mgr),
      rootNodeCounter(&spareNodeCounter),
      currentNode(&nodes[0]),
      master(this),
      thread(rec) {
  savedState.node.cutoffs = 0;
  savedState.node.splitPoint = nullptr;
  savedState.node.bestMove = NullMove;
  for (SearchNode& n : nodes) {
    n.cutoffs = 0;
    n.splitPoint = nullptr;
    n.bestMove = NullMove;
    n.splitCount = 0;
    n.splitNode = &n;
    n.generator = nullptr;
    n.pvLength = 0;
    n.lastMove = NullMove;
    n.extFlags = 0;
    n.flags = 0;
  }
}

Search::~Search() = default;

RootSearch::~RootSearch() = default;

void Search::clearHashTables() {
  clearOwnCaches();
  position_cache.clear();
}

void Search::clearOwnCaches() {
  currentNode = &nodes[0];
  master = this;
  evaluator.clearOwnCaches();
}

void RootSearch::clearHashTables() {
  Search::clearHashTables();
  killers.clearHistory();
  killers.clearKillers();
}

void Search::setRootBoard(const Board& b) {
  startBoard = b;
  board = startBoard;
  killers.clearKillers();
}

int Search::drawScore(const Board& b) const { return manager->drawScore(b); }

void Search::flushCounters() {
  Statistics* st = manager->stats;
  if (pendingNodes != 0) {
    const uint32_t n = pendingNodes;
    pendingNodes = 0;
    stat_add(st->nodes, n);
    __atomic_fetch_add(rootNodeCounter, int64_t(n), __ATOMIC_RELAXED);
    nodesSinceCheck.fetch_add(n, std::memory_order_relaxed);
  }
  uint64_t* const mine[] = {&localStats.rootMoves, &localStats.hashInserts, &localStats.hashReplaced,
                            &localStats.hashNotStored, &localStats.hashFilled};
  uint64_t* const shared[] = {&st->rootMoves, &st->hashInserts, &st->hashReplaced, &st->hashNotStored,
                              &st->hashFilled};
  for (int i = 0; i < 5; ++i) {
    if (*mine[i] != 0) {
      stat_add(*shared[i], *mine[i]);
      *mine[i] = 0;
    }
  }
}

void Search::setRootNodeCounter(int64_t* counter) {
  flushCounters();
  rootNodeCounter = counter;
}

// ---------------------------------------------------------------------------
// Node search

int Search::searchChild(int alpha, int beta, int ply, int depth, int flags) {
  // The child's first memory accesses, started while its record is filled.
  HashTable::prefetch(board.hashCode() ^ RepetitionCodes[0]);
  SearchNode* parent = currentNode;
  SearchNode* child = enterChild(alpha, beta, ply, flags);
  child->movesTried = 0;
  child->cutoffs = 0;
  child->depth = depth;
  child->splitPoint = nullptr;
  int v = searchNode();
  currentNode = parent;
  return v;
}

int Search::searchNode() {
  SearchNode* node = currentNode;
  SearchManager* mgr = manager;
  const int ply = node->ply;
  const int depth = node->depth;
  const int alpha = node->alpha;
  const int beta = node->beta;

  // Time check, every timeCheckInterval nodes of all threads (as
  // far as their batches have been added). A thread whose own search is
  // stopped leaves it to the threads that still search.
  if (nodesSinceCheck.load(std::memory_order_relaxed) >=
          uint64_t(timeCheckInterval.load(std::memory_order_relaxed)) &&
      !isTerminated()) {
    nodesSinceCheck.store(0, std::memory_order_relaxed);
    if (checkTime() == TimeCheckStop) {
      if (mgr->talkLevel.load(std::memory_order_relaxed) == TalkTrace)
        search_print_line("# terminating, time up");
      mgr->terminateNow();
    }
  }

  // Count the node (here and in nodesSinceCheck).
  countNode();

  // A stopped search returns at once; the caller discards the result.
  if (isTerminated()) return alpha;

  // The last records of the ply stack: static evaluation.
  if (ply > MaxSearchPly) return evaluator.evaluate(board, alpha, beta);

  // Draw by repetition, fifty moves or material.
  int reps = 0;
  if (board.isDraw(&reps, ply)) {
    node->flags |= NodeExact;
    return drawScore(board);
  }
  if (reps < 0 || reps > 2) reps = reps < 0 ? 0 : 2;

  // Tablebase probing is allowed near the root only.
  bool tbAllowed = false;
  if (mgr->useTablebases && men_on_board(board) <= mgr->tablebaseMen) {
    int q = 3 * root_iteration(mgr) / 4;
    int limit = q > 0 ? q + 2 : 3;
    tbAllowed = ply <= limit;
  }

  // Transposition table.
  const HashCode key = board.hashCode() ^ RepetitionCodes[reps];
  Move hashMove = NullMove;
  if (mgr->useHashTable) {
    HashEntry entry;
    int result = HashTable::probe(key, alpha, beta, ply, depth, entry);
    if (result == HashFoundUnusable) {
      hashMove = entry.bestMove(board);
    } else if (result != HashMiss) {
      bool use = depth == 256 || (!tbAllowed && !(node->flags & NodeVerify) &&
                                  (beta <= alpha + 1 || (entry.flags & HashPvFlag)));
      if (use) {
        if (result == HashFoundExact) {
          if (entry.score > alpha && entry.score < beta) {
            Move m = entry.bestMove(board);
            if (!IsNull(m)) {
              node->pv[ply] = m;
              node->pvLength = 1;
            }
          }
          node->flags |= NodeExact;
        }
        return entry.score;
      }
      hashMove = entry.bestMove(board);
    }
  }

  // Tablebase probe; a repeated position is never answered from it.
  if (tbAllowed && reps == 0) {
    bump(mgr->stats->tbProbes);
    int score;
    if (probe_tb(board, &score, ply)) {
      bump(mgr->stats->tbHits);
      node->best = score;
      node->flags |= NodeExact;
      return score;
    }
  }

  // Check status; reset the per-visit fields.
  SearchNode* parent = node - 1;
  const bool inCheck = board.checkStatusAfter(parent->lastMove) != 0;
  node->futilityCount = 0;
  node->mateThreats = 0;
  node->splitCount = 0;
  node->cachedEval = NoScore;
  node->threatMove = NullMove;
  node->splitPoint = nullptr;

  const int side = board.side;
  const bool pvNode = beta > alpha + 1;

  // Null move, with a verification search in the ending.
  bool nullTried = false;
  if (!inCheck && mgr->nullReduction[1] != 0 && !pvNode && !(node->flags & (NodeIid | NodeVerify)) &&
      !IsNull(parent->lastMove) && alpha_allows_pruning(alpha) && board.state.reversiblePlies <= 98 &&
      pieces_of(board, side) >= 1) {
    nullTried = true;
    node->lastMove = NullMove;
    const PositionState saved = board.state;
    board.makeNullMove();
    int R = (depth > 27 || (depth >= 16 && pieces_of(board, board.side) >= 2)) ? mgr->nullReduction[1]
                                                                               : mgr->nullReduction[0];
    int nullDepth = depth - 4 - 4 * R;
    int score = nullDepth < 0 ? -qsearchChild(-beta, -beta + 1, ply + 1, 0)
                              : -searchChild(-beta, -beta + 1, ply + 1, nullDepth, 0);
    board.undoMove(NullMove, saved);
    if (isTerminated()) {
      node->best = alpha;
      return alpha;
    }
    if (score >= beta) {
      if (depth > 23 && pieces_of(board, side) <= 2) {
        // Zugzwang is likely: search this position again, shallower, with no
        // table cutoff, before trusting the null move.
        score = searchChild(alpha, beta, ply + 1, depth - 20, NodeVerify);
        if (score == IllegalScore) return score;
        if (score >= beta) return score;
      } else {
        return score;
      }
    } else {
      node->threatMove = (node + 1)->bestMove;
      if (score < -MateFoundBound) node->mateThreats++;
    }
  }

  // Razoring: far below beta at small depth, let the quiescence
  // search decide.
  if (!nullTried && !pvNode && depth > 4 && depth <= 16 && (parent->extFlags & ~ExtReduced) == 0 &&
      alpha_allows_pruning(alpha) && IsNull(hashMove)) {
    int t = beta - RazorMargin[depth / 4];
    if (evaluator.evaluate(board, t - 1, t) < t) {
      // The child searches this same position: no move leads to it.
      node->lastMove = NullMove;
      int q = qsearchChild(beta - 1, beta, ply + 1, 0);
      if (q < beta) return q;
    }
  }

  // Internal iterative deepening finds a move to search first.
  if (IsNull(hashMove) && depth > 15) {
    int d = depth / 2 < depth - 8 ? depth / 2 : depth - 8;
    if (!pvNode) d -= 4;
    node->depth = d;
    node->flags |= NodeIid;
    node->movesTried = 0;
    int v = searchNode();
    node->cutoffs = 0;
    node->best = node->alpha = alpha;
    node->splitCount = 0;
    (node + 1)->pv[ply + 1] = NullMove;
    (node + 1)->pvLength = 0;
    hashMove = node->bestMove;
    node->flags &= ~NodeIid;
    node->movesTried = 0;
    node->depth = depth;
    if (v == IllegalScore || (node->flags & NodeExact)) return v;
    if (isTerminated()) {
      node->best = alpha;
      return alpha;
    }
  }

  // Move loop set-up.
  MoveGenerator gen(&board, &killers, ply, hashMove, thread->index == 0);
  node->generator = &gen;
  const PositionState saved = board.state;
  const bool splitAllowed = !inCheck && split_allowed(mgr, board, depth);
  int bound = beta;
  bool first = true;
  SearchNode* child = node + 1;

  // The moves, principal variation first and null windows after.
  while (node->cutoffs == 0 && !isTerminated()) {
    Move move = inCheck ? gen.nextEvasion(node) : gen.nextMove(node);
    if (IsNull(move)) break;
    if (MoveFlags(move) & MoveTried) continue;

    // Capturing a king: the previous move was illegal.
    if (Capture(move) == King) return IllegalScore;

    // Extensions, futility pruning, reductions.
    node->lastMove = move;
    const int gc = board.givesCheck(move);
    const int e = extend(board, *node, *node, gc, ply, depth, hashMove, move);
    if (e == FutilityPrune) {
      node->futilityCount++;
      continue;
    }

    // Make the move; evasions are legal already.
    board.doMove(move);
    if (!inCheck && !board.isLegalAfterMove(move)) {
      board.undoMove(move, saved);
      continue;
    }
    if (gc != CheckUnknown) board.state.checkStatus = gc;

    // Search the child.
    int n = depth + e;
    int raw = searchMoveChild(-bound, -node->best, ply + 1, n);
    if (raw == IllegalScore) {
      board.undoMove(move, saved);
      continue;
    }
    int score = -raw;

    // A null-window or reduced search that beat best is repeated
    // with the full window and depth.
    if (!first && score > node->best && !(child->flags & NodeExact) && !isTerminated()) {
      if (e < 0) {
        n = depth;
        node->extFlags = 0;
      }
      raw = searchMoveChild(-beta, -node->best, ply + 1, n);
      if (raw == IllegalScore) {
        board.undoMove(move, saved);
        continue;
      }
      score = -raw;
    }

    board.undoMove(move, saved);
    if (isTerminated()) break;

    // The move counts as tried; the list keeps the first MaxMoves.
    if (node->movesTried < MaxMoves) node->triedMoves[node->movesTried] = move;
    node->movesTried++;

    // Better result; a fail high ends the loop.
    if (score > node->best && updateBest(board, *node, *node, move, score, ply, depth)) break;

    // Mate by the next move: nothing can be better.
    if (score >= mate_in_one(ply)) {
      node->cutoffs++;
      break;
    }

    // Share the remaining moves with idle threads.
    if (splitAllowed && split(board, node, ply, depth)) break;

    // Later moves are searched with a null window above the best score.
    first = false;
    bound = node->best + 1;
  }

  // Wait for the slaves of a split here before the result is read.
  unsplit(node);
  if (isTerminated()) {
    node->best = alpha;
    return alpha;
  }

  // No move searched: mate, stalemate, or every move pruned.
  if (node->movesTried == 0 && node->futilityCount == 0) {
    node->flags |= NodeExact;
    node->best = inCheck ? ply - MateScore : drawScore(board);
    return node->best;
  }

  // History of the quiet move that failed high.
  const Move best = node->bestMove;
  if (node->best >= beta && !IsNull(best) && TypeOfMove(best) == NormalMove && Capture(best) == 0)
    killers.updateHistory(*node, best, Side(side));

  // Store the result.
  if (mgr->useHashTable) {
    Move storeMove = IsNull(best) ? hashMove : best;
    // The bound comes from the search's own score; only then is a mate
    // made node-relative.
    const int v = node->best;
    int type;
    if (v <= alpha) {
      type = HashUpper;
      storeMove = hashMove;
    } else if (v >= beta) {
      type = HashLower;
    } else {
      type = node->futilityCount == 0 ? HashExact : HashNoBound;
    }
    int extra = (pvNode ? HashPvFlag : 0) | (inCheck ? HashInCheckFlag : 0);
    HashTable::store(HashEntry(key, score_to_hash(v, ply), depth, type, mgr->hashAge, extra, storeMove),
                     &localStats);
  }

  return node->best;
}

int Search::extend(const Board& b, SearchNode& node, SearchNode& shared, int gc, int ply, int depth,
                   Move hashMove, Move move) {
  int ext = 0;
  int e = 0;
  const int side = b.side;
  const bool inCheck = b.state.checkStatus == InCheck;
  const bool pvNode = node.beta > node.alpha + 1;

  // Forced replies to check.
  if (inCheck) {
    if (MoveFlags(move) & OnlyReply) {
      e = 4;
      ext |= ExtEvasion;
    } else if (MoveFlags(move) & OneOfTwo) {
      e = 2;
      ext |= ExtEvasion;
    }
  }

  // Checks: a full ply unless a non-PV check loses material.
  if (gc == InCheck) {
    ext |= ExtCheck;
    e += (pvNode || see(b, move) >= -100) ? 4 : 2;
  }

  // Pawn to the seventh, or an even exchange into the ending.
  const int dest = DestSquare(move);
  const int moved = PieceMoved(move);
  const int captured = Capture(move);
  if (moved == Pawn && RankTable[Rank(dest)][side] == 7) {
    ext |= ExtPawnPush;
    e += 4;
  } else if (captured != 0 && captured != Pawn && PieceValues[captured & 7] == PieceValues[moved & 7] &&
             pieces_of(b, side) <= 2) {
    ext |= ExtCaptureEnd;
    e += 2;
  }

  // The null move showed a mate threat.
  if (shared.mateThreats) {
    ext |= ExtMateThreat;
    e += 2;
  }
  node.extFlags = ext;

  // Extended moves, evasions and checks are neither pruned nor
  // reduced; far from the root extensions count half.
  if (e > 0 || inCheck || gc == InCheck) {
    if (ply > 2 * root_iteration(manager)) e /= 2;
    return e < 4 ? e : 4;
  }

  // Futility pruning of quiet moves far below beta.
  bool quietCandidate = false;
  const int tried = shared_load(shared.movesTried);
  if (tried > 0 && captured == 0 && TypeOfMove(move) == NormalMove && alpha_allows_pruning(shared.alpha) &&
      men_on_board(b) > 6) {
    bool passedPush = moved == Pawn && RankTable[Rank(dest)][side] >= 5 &&
                      (Evaluator::PassedMask[side][dest] & b.pawns[1 - side]).isClear();
    if (!passedPush) {
      quietCandidate = true;
      if (ply != 0 && !pvNode && depth <= 12) {
        int margin = FutilityMargin[depth < 0 ? 0 : depth];
        if (depth > 3 && tried > 8) {
          int cut = (tried - 8) * margin / 128;
          if (cut > margin / 4) cut = margin / 4;
          margin -= cut;
        }
        int t = shared.beta - margin;
        // At a split node every thread evaluates the same position: a value
        // stored by another thread is as good as our own.
        int eval = shared_load(shared.cachedEval);
        if (eval == NoScore) {
          eval = evaluator.evaluate(b, t - 1, t + 150);
          shared_store(shared.cachedEval, eval);
        }
        if (t > eval) return FutilityPrune;
      }
    }
  }

  // Late-move reductions for moves after the hash move, the good
  // captures and the killers.
  if (depth < 12 || MovesEqual(move, hashMove) || MovePhase(move) <= 3) return 0;
  int row = depth / 4;
  if (row > 63) row = 63;  // depth reaches 256 quarter plies in long analysis
  int col = tried < 63 ? tried : 63;
  if (col < 0) col = 0;
  int r = ReductionTable[row][col];
  if (quietCandidate) r += QuietReductionTable[row][col];
  node.extFlags |= ExtReduced;
  return r;
}
