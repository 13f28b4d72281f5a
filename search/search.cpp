// The node search, the quiescence search and the root functions of the
// per-thread Search object.
#include "search/search.h"

#include <sched.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "core/legal.h"
#include "core/movepick.h"
#include "core/notation.h"
#include "core/see.h"
#include "search/hash.h"
#include "search/manager.h"
#include "search/poscache.h"
#include "search/scoring.h"
#include "search/tbprobe.h"

namespace {

// Futility margins by remaining depth in quarter plies (0..12).
constexpr int FutilityMargin[13] = {125, 125, 125, 125, 150, 150, 175, 175, 200, 225, 250, 275, 300};
// Razoring margins by remaining depth in plies (0..4).
constexpr int RazorMargin[5] = {175, 175, 300, 300, 500};

// Quiescence search constants.
constexpr int LazyMargin = 500;      // material alone decides this far above beta
constexpr int DeltaMargin = 125;     // a capture must be able to come this close to best
constexpr int CheckLevel = 8;        // material level above which quiet checks are tried

// Scores that still allow the null move, razoring and futility pruning.
inline bool alpha_allows_pruning(int alpha) { return alpha >= -10254 && alpha <= 9744; }

// The last move the mover has to be able to better: a mate by the next move.
inline int mate_in_one(int ply) { return 9999 - ply; }

// Men besides king and pawns.
inline int pieces_of(const Board& b, int side) {
  const Material& m = b.material[side];
  return m.men - (m.counts & 0xF) - 1;
}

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
inline void shared_store(int& field, int value) {
  __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
inline void shared_bump(int& field) { shared_store(field, shared_load(field) + 1); }

// Material won by a capture or promotion.
inline int capture_gain(Move m) {
  int g = PieceValues[Capture(m) & 7];
  if (PromoteTo(m)) g += PieceValues[PromoteTo(m) & 7] - 100;
  return g;
}

// The root iteration as other threads see it.
inline int root_iteration(const SearchManager* mgr) {
  return __atomic_load_n(&mgr->rootSearch->iteration, __ATOMIC_RELAXED);
}

// The node counter of a root move: the entry found searching backward from
// the cursor, the first entry when none matches.
int64_t* root_move_counter(RootMoveGenerator& moves, Move m) {
  int i = moves.cursor - 1;
  if (i >= moves.batchSize) i = moves.batchSize - 1;
  for (; i >= 0; --i)
    if (MovesEqual(moves.rootList[i].move, m)) return &moves.rootList[i].score;
  return &moves.rootList[0].score;
}

std::string score_text(int score) {
  std::ostringstream s;
  print_score(score, s);
  return s.str();
}

std::string move_text(Move m) {
  std::ostringstream s;
  print_move(m, s);
  return s.str();
}

// What the caller was last told about one line of an iteration, true as far
// as it goes, with the move that goes with it. A search cut off inside a line
// falls back on it instead of reporting the window it had not searched.
struct LineReport {
  bool valid = false;
  Move move = NullMove;
  int value = 0, displayValue = 0, depth = 0, bound = ExactScore;
  Move bestLine[sizeof(Statistics::bestLine) / sizeof(Move)];
  char bestLineText[sizeof(Statistics::bestLineText)];

  void save(const Statistics& st, Move m) {
    valid = true;
    move = m;
    value = st.value;
    displayValue = st.displayValue;
    depth = st.depth;
    bound = st.bound;
    memcpy(bestLine, st.bestLine, sizeof bestLine);
    memcpy(bestLineText, st.bestLineText, sizeof bestLineText);
  }
  // Only between root searches: no other thread reads the record then.
  void restore(Statistics& st, int line) const {
    st.value = value;
    st.displayValue = displayValue;
    st.depth = depth;
    st.bound = bound;
    st.multiPvIndex = line;
    memcpy(st.bestLine, bestLine, sizeof bestLine);
    memcpy(st.bestLineText, bestLineText, sizeof bestLineText);
  }
};

// Legal root moves that a line may start with: those the caller did not
// exclude.
int searchable_root_moves(const RootMoveGenerator& moves, const Move* exclude, int count) {
  int n = 0;
  for (int i = 0; i < moves.batchSize; ++i) {
    bool excluded = false;
    for (int k = 0; k < count && !excluded; ++k) excluded = MovesEqual(exclude[k], moves.rootList[i].move);
    if (!excluded) ++n;
  }
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Search::Search(SearchManager* mgr, ThreadRecord* rec)
    : splitTop(&splitPoints[0]), manager(mgr), rootNodeCounter(&spareNodeCounter),
      currentNode(&nodes[0]), master(this), thread(rec) {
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

// Every node is counted here first; the shared counters (the node count,
// the root move's count, nodesSinceCheck and the table counters) receive the
// counts in batches, so that the threads do not fight over their cache lines
// at every node.
inline void Search::countNode() {
  if (++pendingNodes >= NodeBatch) flushCounters();
}

void Search::flushCounters() {
  Statistics* st = manager->stats;
  if (pendingNodes != 0) {
    const uint32_t n = pendingNodes;
    pendingNodes = 0;
    stat_add(st->nodes, n);
    __atomic_fetch_add(rootNodeCounter, int64_t(n), __ATOMIC_RELAXED);
    nodesSinceCheck.fetch_add(n, std::memory_order_relaxed);
  }
  uint64_t* const mine[] = {&localStats.rootMoves, &localStats.hashInserts,
                            &localStats.hashReplaced, &localStats.hashNotStored,
                            &localStats.hashFilled};
  uint64_t* const shared[] = {&st->rootMoves, &st->hashInserts, &st->hashReplaced,
                              &st->hashNotStored, &st->hashFilled};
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
  position_cache.prefetch(position_cache_key(board));
  SearchNode* parent = currentNode;
  SearchNode* child = parent + 1;
  child->best = child->alpha = alpha;
  child->beta = beta;
  child->flags = flags;
  child->bestMove = NullMove;
  child->movesTried = 0;
  child->cutoffs = 0;
  child->ply = ply;
  child->depth = depth;
  child->pv[ply] = NullMove;
  child->pvLength = 0;
  child->splitPoint = nullptr;
  currentNode = child;
  int v = searchNode();
  currentNode = parent;
  return v;
}

int Search::qsearchChild(int alpha, int beta, int ply, int depth) {
  position_cache.prefetch(position_cache_key(board));
  SearchNode* parent = currentNode;
  SearchNode* child = parent + 1;
  child->best = child->alpha = alpha;
  child->beta = beta;
  child->flags = 0;
  child->bestMove = NullMove;
  child->ply = ply;
  child->pv[ply] = NullMove;
  child->pvLength = 0;
  currentNode = child;
  int v = qsearch(ply, depth);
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

  // Step 1. Time check, every timeCheckInterval nodes of all threads (as
  // far as their batches have been added).
  if (nodesSinceCheck.load(std::memory_order_relaxed) >=
      uint64_t(timeCheckInterval.load(std::memory_order_relaxed))) {
    nodesSinceCheck.store(0, std::memory_order_relaxed);
    if (checkTime()) {
      if (mgr->talkLevel.load(std::memory_order_relaxed) == 3)
        search_print_line("# terminating, time up");
      mgr->terminateNow();
    }
  }

  // Step 2. Count the node (here and in nodesSinceCheck).
  countNode();

  // Step 3. A stopped search returns at once; the caller discards the result.
  if (isTerminated()) return alpha;

  // Step 4. The last records of the ply stack: static evaluation.
  if (ply > MaxSearchPly) return evaluator.evaluate(board, alpha, beta);

  // Step 5. Draw by repetition, fifty moves or material.
  int reps = 0;
  if (board.isDraw(&reps, ply)) {
    node->flags |= NodeExact;
    return drawScore(board);
  }
  if (reps < 0 || reps > 2) reps = reps < 0 ? 0 : 2;

  // Step 6. Tablebase probing is allowed near the root only.
  bool tbAllowed = false;
  if (mgr->useTablebases && men_on_board(board) <= mgr->tablebaseMen) {
    int q = 3 * root_iteration(mgr) / 4;
    int limit = q > 0 ? q + 2 : 3;
    tbAllowed = ply <= limit;
  }

  // Step 7. Transposition table.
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

  // Step 8. Tablebase probe; a repeated position is never answered from it.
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

  // Step 9. Check status; reset the per-visit fields.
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

  // Step 10. Null move, with a verification search in the ending.
  bool nullTried = false;
  if (!inCheck && mgr->nullReduction[1] != 0 && !pvNode && !(node->flags & (NodeIid | NodeVerify)) &&
      !IsNull(parent->lastMove) && alpha_allows_pruning(alpha) &&
      board.state.reversiblePlies <= 98 && pieces_of(board, side) >= 1) {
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
      if (score < -9799) node->mateThreats++;
    }
  }

  // Step 11. Razoring: far below beta at small depth, let the quiescence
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

  // Step 12. Internal iterative deepening finds a move to search first.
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

  // Step 13. Move loop set-up.
  MoveGenerator gen(&board, &killers, ply, hashMove, thread->index == 0);
  node->generator = &gen;
  const PositionState saved = board.state;
  const int level = board.material[side].level < 31 ? board.material[side].level : 31;
  const bool splitAllowed = mgr->threadsConfigured.load(std::memory_order_relaxed) > 1 &&
                            !inCheck && depth >= 4 * ((32 - level) / 16 + 6);
  int bound = beta;
  bool first = true;
  SearchNode* child = node + 1;

  // Step 14. The moves, principal variation first and null windows after.
  while (node->cutoffs == 0 && !isTerminated()) {
    Move move = inCheck ? gen.nextEvasion(node) : gen.nextMove(node);
    if (IsNull(move)) break;
    if (MoveFlags(move) & MoveTried) continue;

    // Step 14.1. Capturing a king: the previous move was illegal.
    if (Capture(move) == King) return IllegalScore;

    // Step 14.2. Extensions, futility pruning, reductions.
    node->lastMove = move;
    const int gc = board.givesCheck(move);
    const int e = extend(board, *node, *node, gc, ply, depth, hashMove, move);
    if (e == FutilityPrune) {
      node->futilityCount++;
      continue;
    }

    // Step 14.3. Make the move; evasions are legal already.
    board.doMove(move);
    if (!inCheck && !board.isLegalAfterMove(move)) {
      board.undoMove(move, saved);
      continue;
    }
    if (gc != CheckUnknown) board.state.checkStatus = gc;

    // Step 14.4. Search the child.
    int n = depth + e;
    int raw = n <= 3 ? qsearchChild(-bound, -node->best, ply + 1, 0)
                     : searchChild(-bound, -node->best, ply + 1, n - 4, 0);
    if (raw == IllegalScore) {
      board.undoMove(move, saved);
      continue;
    }
    int score = -raw;

    // Step 14.5. A null-window or reduced search that beat best is repeated
    // with the full window and depth.
    if (!first && score > node->best && !(child->flags & NodeExact) && !isTerminated()) {
      if (e < 0) {
        n = depth;
        node->extFlags = 0;
      }
      raw = n <= 3 ? qsearchChild(-beta, -node->best, ply + 1, 0)
                   : searchChild(-beta, -node->best, ply + 1, n - 4, 0);
      if (raw == IllegalScore) {
        board.undoMove(move, saved);
        continue;
      }
      score = -raw;
    }

    // Step 14.6.
    board.undoMove(move, saved);
    if (isTerminated()) break;

    // Step 14.7.
    if (node->movesTried < MaxMoves) node->triedMoves[node->movesTried] = move;
    node->movesTried++;

    // Step 14.8. Better result; a fail high ends the loop.
    if (score > node->best && updateBest(board, *node, *node, move, score, ply, depth)) break;

    // Step 14.9. Mate by the next move: nothing can be better.
    if (score >= mate_in_one(ply)) {
      node->cutoffs++;
      break;
    }

    // Step 14.10. Share the remaining moves with idle threads.
    if (splitAllowed && split(board, node, ply, depth)) break;

    // Step 14.11.
    first = false;
    bound = node->best + 1;
  }

  // Step 15.
  unsplit(node);
  if (isTerminated()) {
    node->best = alpha;
    return alpha;
  }

  // Step 16. No move searched: mate, stalemate, or every move pruned.
  if (node->movesTried == 0 && node->futilityCount == 0) {
    node->flags |= NodeExact;
    node->best = inCheck ? ply - MateScore : drawScore(board);
    return node->best;
  }

  // Step 17. History of the quiet move that failed high.
  const Move best = node->bestMove;
  if (node->best >= beta && !IsNull(best) && TypeOfMove(best) == NormalMove && Capture(best) == 0)
    killers.updateHistory(*node, best, Side(side));

  // Step 18. Store the result.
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

  // Step 19.
  return node->best;
}

int Search::extend(const Board& b, SearchNode& node, SearchNode& shared, int gc, int ply, int depth,
                   Move hashMove, Move move) {
  // Step 1.
  int ext = 0;
  int e = 0;
  const int side = b.side;
  const bool inCheck = b.state.checkStatus == InCheck;
  const bool pvNode = node.beta > node.alpha + 1;

  // Step 2. Forced replies to check.
  if (inCheck) {
    if (MoveFlags(move) & OnlyReply) {
      e = 4;
      ext |= ExtEvasion;
    } else if (MoveFlags(move) & OneOfTwo) {
      e = 2;
      ext |= ExtEvasion;
    }
  }

  // Step 3. Checks: a full ply unless a non-PV check loses material.
  if (gc == InCheck) {
    ext |= ExtCheck;
    e += (pvNode || see(b, move) >= -100) ? 4 : 2;
  }

  // Step 4. Pawn to the seventh, or an even exchange into the ending.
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

  // Step 5. The null move showed a mate threat.
  if (shared.mateThreats) {
    ext |= ExtMateThreat;
    e += 2;
  }
  node.extFlags = ext;

  // Step 6. Extended moves, evasions and checks are neither pruned nor
  // reduced; far from the root extensions count half.
  if (e > 0 || inCheck || gc == InCheck) {
    if (ply > 2 * root_iteration(manager)) e /= 2;
    return e < 4 ? e : 4;
  }

  // Step 7. Futility pruning of quiet moves far below beta.
  bool quietCandidate = false;
  const int tried = shared_load(shared.movesTried);
  if (tried > 0 && captured == 0 && TypeOfMove(move) == NormalMove &&
      alpha_allows_pruning(shared.alpha) && men_on_board(b) > 6) {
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

  // Step 8. Late-move reductions for moves after the hash move, the good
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

// ---------------------------------------------------------------------------
// Quiescence search

void Search::updatePV(const Board&, Move move, int ply) {
  SearchNode* node = currentNode;
  const SearchNode* child = node + 1;
  node->pv[ply] = move;
  int len = child->pvLength;
  if (len > MaxPly - 1 - ply) len = MaxPly - 1 - ply;
  if (len < 0) len = 0;
  for (int i = 1; i <= len; ++i) node->pv[ply + i] = child->pv[ply + i];
  node->pvLength = len + 1;
}

int Search::qsearch(int ply, int depth) {
  SearchNode* node = currentNode;

  // Step 1. Count the node; no time check here.
  countNode();

  // Step 2.
  if (ply > MaxSearchPly) return evaluator.evaluate(board, node->alpha, node->beta);

  // Step 3.
  int reps = 0;
  if (board.isDraw(&reps, ply)) {
    node->flags |= NodeExact;
    return drawScore(board);
  }

  // Step 4.
  const SearchNode* parent = node - 1;
  if (board.checkStatusAfter(parent->lastMove)) {
    if (!board.isLegalAfterMove(parent->lastMove)) return IllegalScore;
    return quiesceEvasions(ply, depth);
  }
  return quiesce(ply, depth);
}

int Search::quiesce(int ply, int depth) {
  SearchNode* node = currentNode;
  const SearchNode* parent = node - 1;
  const int alpha = node->alpha;
  const int beta = node->beta;

  // Step 1. Material alone decides when it is far above beta.
  const int m = Evaluator::materialScore(board);
  if (m > beta + LazyMargin) {
    if (depth < 0 && !board.isLegalAfterMove(parent->lastMove)) return IllegalScore;
    return m;
  }

  // Step 2. Static score.
  int s = NoScore;
  if (board.material[White].level == 0 && board.material[Black].level == 0) s = board.kpkScore();
  if (s == NoScore) s = m + evaluator.positionalScore(board, alpha - m, beta - m);

  // Step 3. Stand pat.
  node->best = alpha;
  if (s >= beta) {
    if (depth < 0 && !board.isLegalAfterMove(parent->lastMove)) return IllegalScore;
    return s;
  }
  if (s > alpha) node->best = s;

  // Step 4.
  const int deltaBase = s + DeltaMargin;
  const PositionState saved = board.state;
  bool done = false;

  // Step 5. The move that was best here last time goes first.
  Move cached = evaluator.getCachedMove(board);
  if (!IsNull(cached) && !is_valid_move(board, cached)) cached = NullMove;
  if (!IsNull(cached)) {
    if (Capture(cached) == King) return IllegalScore;
    node->lastMove = cached;
    if (capture_gain(cached) + deltaBase >= node->best) {
      board.doMove(cached);
      int raw = qsearchChild(-beta, -node->best, ply + 1, depth - 1);
      board.undoMove(cached, saved);
      if (raw != IllegalScore && -raw > node->best) {
        node->best = -raw;
        node->bestMove = cached;
        if (node->best >= beta || node->best >= mate_in_one(ply)) done = true;
      }
    }
  }

  // Step 6. Captures and promotions, most valuable victim by least valuable
  // attacker first.
  Move* list = node->triedMoves;
  if (!done) {
    MoveGenerator gen(&board, &killers, ply, NullMove, thread->index == 0);
    const int n = gen.generateCaptures(list);
    localStats.rootMoves += uint64_t(n);
    int order[MaxMoves];
    for (int i = 0; i < n; ++i) {
      const Move mv = list[i];
      if (Capture(mv) == King) return IllegalScore;
      order[i] = PieceValues[Capture(mv) & 7] -
                 PieceValues[TypeOfPiece(board.contents[StartSquare(mv)])];
      if (PromoteTo(mv)) order[i] += PieceValues[PromoteTo(mv) & 7] - 100;
    }
    // Exchanges of neighbours until a pass exchanges nothing: equal values
    // keep their generated order.
    sort_moves_stable(list, order, n);
    for (int i = 0; i < n && !done; ++i) {
      const Move mv = list[i];
      if (MovesEqual(mv, cached)) continue;
      if (Capture(mv) == King) return IllegalScore;
      const int g = capture_gain(mv);
      if (g + deltaBase < node->best) continue;  // delta pruning
      if (g - PieceValues[TypeOfPiece(board.contents[StartSquare(mv)])] < 0 && see(board, mv) < 0)
        continue;
      node->lastMove = mv;
      board.doMove(mv);
      int raw = qsearchChild(-beta, -node->best, ply + 1, depth - 1);
      board.undoMove(mv, saved);
      if (raw == IllegalScore) continue;
      if (-raw > node->best) {
        node->best = -raw;
        node->bestMove = mv;
        if (node->best >= beta || node->best >= mate_in_one(ply)) done = true;
      }
    }
  }

  // Step 7, 8. Quiet checks near the horizon, with a wide window, when no
  // capture helped.
  if (!done && node->best <= alpha && beta > alpha + 1 && depth >= 1 - manager->checksInQsearch &&
      board.material[board.side].level > CheckLevel) {
    MoveGenerator gen(&board, &killers, ply, NullMove, thread->index == 0);
    const int n = gen.generateChecks(list);
    const int side = board.side;
    for (int i = 0; i < n && !done; ++i) {
      const Move mv = list[i];
      if (MovesEqual(mv, cached)) continue;
      if (Capture(mv) == King) return IllegalScore;
      // No delta pruning here: a check's worth is its threat, not its gain.
      if (see(board, mv) < 0) continue;
      const int piece = board.contents[StartSquare(mv)];
      node->lastMove = mv;
      board.doMove(mv);
      int raw = qsearchChild(-beta, -node->best, ply + 1, depth - 1);
      board.undoMove(mv, saved);
      if (raw == IllegalScore) continue;
      // A check by a piece pinned to its own king was illegal.
      if (board.isPinned(side, piece, StartSquare(mv), DestSquare(mv))) continue;
      if (-raw > node->best) {
        node->best = -raw;
        node->bestMove = mv;
        if (node->best >= beta || node->best >= mate_in_one(ply)) done = true;
      }
    }
  }

  // Step 9.
  if (!IsNull(node->bestMove)) {
    evaluator.storeCachedMove(board, node->bestMove);
    if (alpha < node->best && node->best < beta) updatePV(board, node->bestMove, ply);
  }
  return node->best;
}

int Search::quiesceEvasions(int ply, int depth) {
  SearchNode* node = currentNode;
  const int alpha = node->alpha;
  const int beta = node->beta;

  // Step 1. Every legal reply to the check, captures by exchange value first.
  Move cached = evaluator.getCachedMove(board);
  MoveGenerator gen(&board, &killers, ply, cached, thread->index == 0);
  const PositionState saved = board.state;
  node->movesTried = 0;

  // Step 2. No evasion is pruned.
  for (Move mv = gen.nextEvasion(); !IsNull(mv); mv = gen.nextEvasion()) {
    if (Capture(mv) == King) return IllegalScore;
    node->lastMove = mv;
    board.doMove(mv);
    int raw = qsearchChild(-beta, -node->best, ply + 1, depth - 1);
    board.undoMove(mv, saved);
    if (raw == IllegalScore) continue;
    node->movesTried++;
    if (-raw > node->best) {
      node->best = -raw;
      node->bestMove = mv;
      if (node->best >= beta || node->best >= mate_in_one(ply)) break;
    }
  }

  // Step 3.
  if (node->best >= beta) {
    if (!IsNull(node->bestMove)) evaluator.storeCachedMove(board, node->bestMove);
    return node->best;
  }

  // Step 4. No reply: mated.
  if (node->movesTried == 0) {
    node->best = ply - MateScore;
    node->flags |= NodeExact;
    (node + 1)->pvLength = 0;
  }

  // Step 5.
  if (!IsNull(node->bestMove)) {
    evaluator.storeCachedMove(board, node->bestMove);
    if (alpha < node->best && node->best < beta) updatePV(board, node->bestMove, ply);
  }
  return node->best;
}

// ---------------------------------------------------------------------------
// Root

int Search::presearch(RootMoveGenerator& moves) {
  // Step 1.
  if (moves.batchSize == 0) return NoScore;

  // Step 2.
  SearchNode* root = &nodes[0];
  root->alpha = -MateScore;
  root->beta = MateScore;
  root->best = -MateScore;
  root->threatMove = root->bestMove = NullMove;
  root->movesTried = 0;
  root->cachedEval = NoScore;
  root->splitCount = 0;
  root->extFlags = 0;  // the children's razoring reads it
  const PositionState saved = board.state;
  inPresearch = 1;
  currentNode = root;
  int second = -MateScore;
  int scores[MaxMoves];
  int count = 0;

  // Step 3, 4. Each root move searched two plies deep.
  for (Move mv = moves.nextMove(); !IsNull(mv); mv = moves.nextMove()) {
    setRootNodeCounter(root_move_counter(moves, mv));
    root->lastMove = mv;
    board.doMove(mv);
    SearchNode* child = &nodes[1];
    child->best = child->alpha = -root->beta;
    child->beta = -root->alpha;
    child->bestMove = NullMove;
    child->flags = child->cutoffs = child->movesTried = child->pvLength = 0;
    child->splitPoint = nullptr;
    child->pv[1] = NullMove;
    child->ply = 1;
    child->depth = 8;
    currentNode = child;
    int s = -searchNode();
    currentNode = root;
    board.undoMove(mv, saved);
    // A search stopped meanwhile gives no score: the moves searched to the
    // end stand, the others keep no score of their own.
    if (isTerminated()) break;
    if (s != NoScore && s > root->best) {
      root->bestMove = mv;
      second = root->best;
      root->best = s;
      root->alpha = s - 300 > -MateScore ? s - 300 : -MateScore;
    }
    if (count < MaxMoves) scores[count++] = s;
    root->movesTried++;
  }
  setRootNodeCounter(&spareNodeCounter);

  // Step 5.
  for (int i = count; i < moves.batchSize && i < MaxMoves; ++i) scores[i] = NoScore;
  moves.reorder(scores);

  // Stopped before the first move was searched to the end: the position's
  // own evaluation is all there is.
  if (isTerminated() && IsNull(root->bestMove))
    root->best = evaluator.evaluate(board, -MateScore, MateScore);

  // Step 6. A move far better than the rest is an easy move.
  if (!isTerminated() && root->best - second > 200) {
    easyMove = root->bestMove;
    if (manager->talkLevel.load() == 3)
      search_print_line(("# easy_move=" + move_text(easyMove)).c_str());
  }

  // Step 7.
  inPresearch = 0;
  return root->best;
}

int Search::searchRoot(RootMoveGenerator& moves, int alpha, int beta, int iter, int depth,
                       const Move* exclude, int excludeCount) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  SearchNode* root = &nodes[0];
  SearchNode* child = &nodes[1];

  // Step 1. The root node does not count for a root move.
  stat_add(st->nodes);
  nodesSinceCheck.fetch_add(1, std::memory_order_relaxed);
  const bool inCheck = board.getCheckStatus() != 0;
  const PositionState saved = board.state;

  // Step 2. Last best move first; from iteration 4 on the others by subtree size.
  moves.reset(root->bestMove, iter);
  moves.exclude(exclude, excludeCount);

  // Step 3.
  root->splitNode = root;
  root->pv[0] = NullMove;
  root->pvLength = root->cutoffs = root->futilityCount = root->extFlags = 0;
  root->movesTried = root->ply = root->splitCount = 0;
  root->alpha = alpha;
  root->beta = beta;
  root->best = alpha;
  root->cachedEval = NoScore;
  root->depth = depth;
  root->threatMove = NullMove;
  root->splitPoint = nullptr;
  root->generator = &moves;
  {
    // A stop request walks the split-point stack under this lock.
    SpinLockGuard guard(lock);
    splitTop = &splitPoints[0];
  }
  const int level = board.material[board.side].level < 31 ? board.material[board.side].level : 31;
  const bool splitAllowed = mgr->threadsConfigured.load(std::memory_order_relaxed) > 1 &&
                            depth >= 4 * ((32 - level) / 16 + 6);
  int bound = beta;
  bool first = true;
  int moveNumber = 0;

  // Step 4.
  while (root->cutoffs == 0 && !isTerminated()) {
    Move mv = moves.nextMove(root);
    if (IsNull(mv)) break;

    // Step 4.1, 4.2. Progress; excluded moves are announced too.
    ++moveNumber;
    st->movesLeft = st->totalMoves - moveNumber;
    root->lastMove = mv;
    if (mgr->uciMode && st->elapsedTime != 0) {
      char text[16];
      uci_image(mv, text);
      char line[256];
      int len = snprintf(line, sizeof line, "info currmove %s currmovenumber %d", text, moveNumber);
      if (st->elapsedTime > 29) {
        uint64_t nodes = stat_load(st->nodes);
        len += snprintf(line + len, sizeof line - len, " nps %llu nodes %llu",
                        (unsigned long long)(nodes * 100 / uint64_t(st->elapsedTime)),
                        (unsigned long long)nodes);
      }
      snprintf(line + len, sizeof line - len, " hashfull %d",
               HashTable::hashfull(stat_load(st->hashFilled)));
      search_print_line(line);
    }

    // Step 4.3.
    if (MoveFlags(mv) & MoveTried) continue;

    // Step 4.4. The first searched move is never reduced.
    root->extFlags = 0;
    const int gc = board.givesCheck(mv);
    const int e = extend(board, *root, *root, gc, 0, depth, first ? mv : NullMove, mv);
    if (e == FutilityPrune) {
      root->futilityCount++;
      continue;
    }

    // Step 4.5.
    setRootNodeCounter(root_move_counter(moves, mv));
    board.doMove(mv);
    if (gc != CheckUnknown) board.state.checkStatus = gc;
    int n = depth + e;
    root->movesTried++;

    // Step 4.6.
    auto searchChildRoot = [&](int a, int b, int d) {
      child->best = child->alpha = a;
      child->beta = b;
      child->flags = 0;
      child->bestMove = NullMove;
      child->cutoffs = 0;
      child->movesTried = 0;
      child->splitPoint = nullptr;
      child->pvLength = 0;
      child->pv[1] = NullMove;
      child->ply = 1;
      currentNode = child;
      int r;
      if (d <= 3) {
        r = qsearch(1, 0);
      } else {
        child->depth = d - 4;
        r = searchNode();
      }
      currentNode = root;
      return r;
    };
    int score = -searchChildRoot(-bound, -root->best, n);

    // Step 4.7. Re-search a move that beat best with the full window.
    if (!isTerminated() && root->cutoffs == 0 && !first && score > root->best &&
        !(child->flags & NodeExact) && score < beta) {
      if (e < 0) {
        n = depth;
        root->extFlags = 0;
      }
      score = -searchChildRoot(-beta, -root->best, n);
    }

    // Step 4.8.
    board.undoMove(mv, saved);
    setRootNodeCounter(&spareNodeCounter);
    if (isTerminated() || root->cutoffs != 0) break;

    // Step 4.9.
    if (score > root->best && updateRootBest(board, *root, *root, mv, score)) break;

    // Step 4.10.
    if (splitAllowed && split(board, root, 0, depth)) break;

    // Step 4.11.
    bound = root->best + 1;
    first = false;
  }

  // Step 5.
  unsplit(root);
  if (root->movesTried > 0 || root->cutoffs != 0) return root->best;
  int best;
  if (moves.batchSize == 0) {
    if (inCheck) {
      st->state = Checkmate;
      best = -MateScore;
    } else {
      st->state = Stalemate;
      best = mgr->drawScore(board);
    }
  } else {
    // Every legal move excluded (or the search stopped before the first).
    best = evaluator.evaluate(board, alpha, beta);
  }
  root->best = best;
  return best;
}

int Search::updateRootBest(const Board& b, SearchNode& target, SearchNode& node, Move move,
                           int score) {
  SearchManager* mgr = manager;
  const bool locked = target.splitCount != 0 && target.splitPoint != nullptr;
  if (locked) target.splitPoint->lock.lock();
  int result = 0;
  if (score > target.best) {
    target.bestMove = move;
    killers.setKiller(node.lastMove, 0);
    shared_store(target.best, score);
    target.pv[0] = move;
    const int iter = root_iteration(mgr);
    if (score < target.beta) {
      SearchNode::updatePV(target, *(&node + 1), move, 0);
      mgr->updateStats(target, iter, score, target.alpha, target.beta);
      showThinking(b, move, target.alpha >= score, 0);
    } else {
      target.pvLength = 1;
      shared_bump(target.cutoffs);
      mgr->updateStats(target, iter, score, target.alpha, target.beta);
      showThinking(b, move, 0, 1);
      if (mgr->uciMode) {
        std::ostringstream s;
        s << "info score ";
        print_score_uci(score, s);
        s << " lowerbound";
        search_print_line(s.str().c_str());
      }
      result = 1;
    }
  }
  if (locked) target.splitPoint->lock.unlock();
  return result;
}

void Search::showThinking(const Board& b, Move move, int failLow, int failHigh) {
  SearchManager* mgr = manager;
  if (isTerminated()) return;
  const Statistics& st = *mgr->stats;
  if (mgr->talkLevel.load() == 1) {
    char san[16] = "";
    if (!IsNull(move)) san_image(b, move, san);
    char moveText[24];
    if (failLow)
      snprintf(moveText, sizeof moveText, " --");
    else if (!IsNull(move))
      snprintf(moveText, sizeof moveText, "%s%s", san, failHigh ? "!" : "");
    else
      moveText[0] = 0;
    char line[160];
    snprintf(line, sizeof line, "%d\t%.2f\t%s\t%s\t%llu", st.depth, shared_load(st.elapsedTime) * 0.01,
             moveText, score_text(st.value).c_str(), (unsigned long long)stat_load(st.nodes));
    search_print_line(line);
  }
  if (!inPresearch && mgr->postCallback && !(mgr->background.load() && !mgr->uciMode))
    mgr->postCallback(st);
}

void Search::setElapsedTime(int elapsed) {
  SearchManager* mgr = manager;
  if (mgr->threadsConfigured.load(std::memory_order_relaxed) <= 1) {
    shared_store(mgr->stats->elapsedTime, elapsed);
    return;
  }
  // While the root is split, the thinking output reads the record on the
  // thread that improved the root, under the root's split lock: the time
  // check writes under the same lock.
  Search* root = mgr->rootSearch;
  SpinLockGuard guard(root->lock);
  SplitPoint* sp = root->nodes[0].splitPoint;
  if (sp) sp->lock.lock();
  shared_store(mgr->stats->elapsedTime, elapsed);
  if (sp) sp->lock.unlock();
}

int Search::checkTime() {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  const int talk = mgr->talkLevel.load();

  // Step 1.
  if (isTerminated()) {
    if (talk == 3) search_print_line("# check time, already terminated");
    return 1;
  }

  // Step 2. Input lines may stop the search.
  if (mgr->inputCallback && mgr->checkInput()) {
    mgr->terminateNow();
    if (talk == 3) search_print_line("# terminating, command input received");
    return 1;
  }

  // Step 3. Thread-usage sample; this thread's counts first.
  flushCounters();
  bump(st->threadSamples);
  stat_add(st->busyThreads, uint64_t(mgr->pool->activeCount()));

  // Step 4. The clock.
  const int64_t now = search_clock();
  const int type = mgr->searchType.load();
  if (type == TimeTarget || type == FixedTime) {
    const int elapsed = int(now - mgr->startTime);
    setElapsedTime(elapsed);
    const int target = mgr->timeTarget.load();
    const int64_t limit =
        int64_t(target) + (mgr->extraTimeUsed.load() ? mgr->extraTime.load() : 0);
    if (mgr->pastLimit(limit)) {
      if (talk == 3) search_print_line("# terminating, time up");
      return 1;
    }
    if (type == FixedTime) return 0;

    // Extra time, once, when the score has dropped since our last move.
    if (mgr->extraTime.load() > 0 && elapsed > target / 3 && !mgr->extraTimeUsed.load() &&
        mgr->lastMoveCallback) {
      OwnMove previous;
      const bool made = mgr->lastMoveCallback(previous);
      const int value = shared_load(st->value);
      if (made && !previous.fromBook && value > -500 && value < 500 &&
          previous.score - value > 33) {
        mgr->extraTimeUsed.store(1);
        if (talk == 3) search_print_line("# adding time");
      }
    }
  }

  // Step 5. Periodic UCI progress line.
  if (mgr->uciMode && now - lastInfoTime.load() > 199) {
    char line[160];
    int len = snprintf(line, sizeof line, "info");
    const uint64_t nodes = stat_load(st->nodes);
    const int elapsed = shared_load(st->elapsedTime);
    if (elapsed > 30)
      len += snprintf(line + len, sizeof line - len, " nps %llu",
                      (unsigned long long)(nodes * 100 / uint64_t(elapsed)));
    snprintf(line + len, sizeof line - len, " nodes %llu hashfull %d", (unsigned long long)nodes,
             HashTable::hashfull(stat_load(st->hashFilled)));
    search_print_line(line);
    lastInfoTime.store(now);
  }
  return 0;
}

Move Search::iterate(Move* exclude, int excludeCount) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  SearchNode* root = &nodes[0];
  const int talk = mgr->talkLevel.load();

  // Step 1. The iteration number is read by the pre-search's extensions
  // too: it must not carry over from the last search.
  easyMoveUsed = 0;
  iteration = 0;
  currentNode = root;
  root->bestMove = NullMove;

  // Step 2. Nothing to search in a drawn position.
  if (board.isDrawByRule()) {
    st->state = DrawnAtRoot;
    st->value = mgr->drawScore(board);
    return NullMove;
  }

  // Step 3. The root moves.
  RootMoveGenerator moves(&board, &killers, NullMove, talk == 3);
  terminate.store(0);
  st->rootMoves += uint64_t(moves.batchSize);
  st->totalMoves = moves.batchSize;
  nodesSinceCheck.store(0);
  lastInfoTime.store(0);

  // Step 4, 5. The starting score: from the tablebase, or the pre-search.
  bool tbHit = false;
  int startScore = NoScore;
  easyMove = NullMove;
  if (mgr->useTablebases && men_on_board(board) <= mgr->tablebaseMen) {
    bump(st->tbProbes);
    int score;
    if (probe_tb(board, &score, 0)) {
      bump(st->tbHits);
      if (talk == 3) search_print_line(("# tb hit, score=" + score_text(score)).c_str());
      startScore = score;
      tbHit = true;
    }
  }
  if (!tbHit) startScore = presearch(moves);

  // Step 6.
  st->value = st->displayValue = startScore;
  root->mateThreats = 0;
  lastChangeIteration = 0;
  failLowCount = 0;
  iteration = 0;
  root->pv[0] = NullMove;
  root->bestMove = NullMove;

  // Step 7.
  int current = startScore;
  const int callerCount = mgr->excludeMoves ? excludeCount : 0;
  const int excludeCapacity = SearchManager::MaxExcluded + SearchManager::MaxMultiPv;
  // No more lines than root moves to start them with.
  int lineCount = mgr->multiPv;
  const int searchable = searchable_root_moves(moves, exclude, callerCount);
  if (searchable < lineCount) lineCount = searchable > 0 ? searchable : 1;
  // The last true report of each line; the move to play and the record the
  // caller gets are the first line's.
  LineReport lines[SearchManager::MaxMultiPv];
  if (mgr->maxDepth >= 0 && !isTerminated()) {
    for (;;) {
      // Step 8. One iteration: lineCount lines, each excluding the first
      // moves of the lines before it.
      multiPvLine = 0;
      int excluded = callerCount;
      bool stopIteration = false;
      while (multiPvLine < lineCount && !isTerminated() && !stopIteration) {
        LineReport& report = lines[multiPvLine];
        if (mgr->multiPv > 1) {
          // Each line goes on from its own last result: its move first, the
          // window around its score, its line in the record (a fail low
          // reports it). Until it has one, the line shows nothing of the
          // line before it.
          if (report.valid) {
            root->bestMove = report.move;
            current = report.value;
            report.restore(*st, multiPvLine);
          } else if (multiPvLine > 0) {
            st->bestLine[0] = NullMove;
            st->bestLineText[0] = 0;
          }
        }
        // Step 9.1. Aspiration window around the last score.
        int alpha = -MateScore, beta = MateScore;
        if (current != NoScore) {
          alpha = current - 50 > -MateScore ? current - 50 : -MateScore;
          beta = current + 50 < MateScore ? current + 50 : MateScore;
        }
        // Step 9.2.
        if (talk == 3 && mgr->background.load()) {
          std::ostringstream s;
          s << "# " << iteration << ". move=";
          print_move(root->bestMove, s);
          s << " score=" << root->best << " terminate=" << terminate.load();
          search_print_line(s.str().c_str());
        }
        // Step 9.3.
        int failHighs = 0;
        int score;
        for (;;) {
          // Step 9.4.
          score = searchRoot(moves, alpha, beta, iteration, 4 * iteration, exclude, excluded);
          const bool cutOff = isTerminated();
          mgr->updateStats(*root, iteration, score, alpha, beta);
          if (!cutOff) {
            report.save(*st, root->bestMove);
          } else if (!IsNull(root->pv[0])) {
            // Cut off after a root move of this search was searched to the
            // end: the moves not searched may still be better.
            if (st->bound == ExactScore) st->bound = LowerBound;
            report.save(*st, root->bestMove);
          } else if (report.valid) {
            // Cut off before any result: the score is the window's edge,
            // nothing searched. Back to what was last found.
            report.restore(*st, multiPvLine);
          }

          // Step 9.5. Termination tests.
          if (moves.batchSize == 1 && iteration >= 2 &&
              !(mgr->canResign && st->displayValue <= mgr->resignThreshold)) {
            if (talk == 3) search_print_line("# single legal move, terminating");
            mgr->terminateNow();
          }
          if (!isTerminated() && (st->state == Checkmate || st->state == Stalemate)) {
            if (talk == 3) {
              char line[96];
              snprintf(line, sizeof line, "# terminating due to checkmate or statemate, state=%d",
                       st->state);
              search_print_line(line);
            }
            mgr->terminateNow();
          } else {
            if (st->elapsedTime > 100) {
              const uint64_t f = mgr->background.load() ? 200 : 500;
              uint64_t interval = stat_load(st->nodes) * f / (uint64_t(st->elapsedTime) * 36);
              if (interval < 1) interval = 1;
              if (interval > 100000000) interval = 100000000;
              timeCheckInterval.store(int(interval));
              if (talk == 3) {
                int limit = mgr->timeTarget.load() + (mgr->extraTimeUsed.load() ? mgr->extraTime.load() : 0);
                char line[128];
                snprintf(line, sizeof line, "# time check interval=%d elapsed_time=%d target=%d",
                         int(interval), st->elapsedTime, limit);
                search_print_line(line);
              }
            }
            if (!isTerminated()) {
              if (checkTime()) {
                if (talk == 3) search_print_line("# time up");
                mgr->terminateNow();
              } else if (mgr->terminateCallback && mgr->terminateCallback(*st)) {
                if (talk == 3) search_print_line("# terminating due to program or user input");
                mgr->terminateNow();
              }
            }
          }

          // Step 9.6. Widen the window after a fail high or low.
          if (isTerminated()) break;
          if (score >= beta) failHighs++;
          if (score <= alpha && iteration > 3) failLowCount++;
          if (alpha < score && score < beta) break;
          if (score >= beta) {
            // A score at or above the full window's top cannot be bettered
            // by another search; repeating it would never end.
            if (beta >= MateScore) break;
            alpha = score < 9936 ? score : 9936;
            beta = MateScore;
          } else if (alpha <= -MateScore) {
            break;
          } else if (failHighs == 0) {
            if (multiPvLine == 0 || !IsNull(st->bestLine[0])) showThinking(board, root->bestMove, 1, 0);
            beta = alpha;
            alpha = -MateScore;
            failHighs = 0;
          } else {
            alpha = -MateScore;
            beta = MateScore;
          }
        }
        current = score;

        // Step 9.7. End of the line.
        if (!MovesEqual(root->bestMove, easyMove)) lastChangeIteration = iteration;
        if (mgr->multiPv > 1 && !IsNull(root->pv[0]) && excluded < excludeCapacity)
          exclude[excluded++] = root->pv[0];

        // Step 9.8. Line-end rules.
        if (tbHit && men_on_board(board) <= 5 && iteration >= 3 && root->pvLength > 0 &&
            !IsNull(root->pv[0])) {
          if (talk == 3) search_print_line("# terminating, tablebase hit");
          mgr->terminateNow();
          stopIteration = true;
        }
        if (!stopIteration && !mgr->background.load() && !easyMoveUsed && lastChangeIteration <= 3 &&
            !IsNull(easyMove) && MovesEqual(root->bestMove, easyMove) && failLowCount == 0 &&
            st->elapsedTime > mgr->timeTarget.load() / 3) {
          easyMoveUsed = 1;
          if (talk == 3) search_print_line("# easy move, adjusting time lower");
          mgr->timeTarget.store(mgr->timeTarget.load() / 3);
        }
        if (!stopIteration && score < 2 * iteration - MateScore) {
          if (talk == 3) search_print_line("# terminating, low score");
          mgr->terminateNow();
          stopIteration = true;
        } else if (!stopIteration && iteration >= 2 && score >= 9999 - 2 * iteration) {
          if (talk == 3) search_print_line("# terminating, high score");
          mgr->terminateNow();
          stopIteration = true;
        }
        multiPvLine++;
      }

      // Step 10.
      iteration++;
      if (iteration > mgr->maxDepth || isTerminated()) break;
    }
  }

  // Step 11. End of the search.
  flushCounters();
  // The record and the move are the first line's, also when a later line
  // was searched last.
  multiPvLine = 0;
  if (lines[0].valid) {
    lines[0].restore(*st, 0);
    if (!IsNull(lines[0].move)) root->bestMove = lines[0].move;
  }
  // A search stopped before any root result still plays a legal move: the
  // pre-search's best.
  // After a tablebase hit there was no pre-search: the tables choose the
  // move, so that a won ending stopped at once is not thrown away.
  if (IsNull(root->bestMove) && st->state == Normal && mgr->maxDepth >= 0) {
    int bestTbScore = -IllegalScore;
    for (int i = 0; i < moves.batchSize && (tbHit || IsNull(root->bestMove)); ++i) {
      Move candidate = moves.rootList[i].move;
      bool excluded = false;
      for (int k = 0; k < callerCount; ++k) excluded = excluded || MovesEqual(exclude[k], candidate);
      if (excluded) continue;
      ClearFlags(candidate);
      if (tbHit) {
        Board after(board);
        after.doMove(candidate);
        int childScore;
        const int value = probe_tb(after, &childScore, 1) ? -childScore : -IllegalScore + 1;
        if (value > bestTbScore) {
          bestTbScore = value;
          root->bestMove = candidate;
        }
      } else {
        root->bestMove = candidate;
      }
    }
  }
  // Nothing searched to the end: the record shows the move played with the
  // starting score, as the pre-search (or the tables) found it.
  if (IsNull(st->bestLine[0]) && !IsNull(root->bestMove) && st->state == Normal &&
      startScore != NoScore) {
    root->pv[0] = root->bestMove;
    root->pvLength = 1;
    mgr->updateStats(*root, 0, startScore, -MateScore, MateScore);
  }
  st->endOfGame = SearchStateEndsGame[st->state];
  if (!mgr->uciMode && !st->endOfGame && mgr->canResign && st->depth >= 2) {
    const int v = st->displayValue;
    if ((v < -9991 && v != -MateScore) || (v >= -9799 && v <= mgr->resignThreshold)) {
      st->state = Resigns;
      st->endOfGame = SearchStateEndsGame[st->state];
    }
  }
  if (talk == 1) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(2);
    if (st->elapsedTime != 0) {
      st->printNPS(s);
      s << " nodes/second.\n";
    }
    s << stat_load(st->tbProbes) << " tablebase probes, " << stat_load(st->tbHits)
      << " tablebase hits\n";
    const uint64_t samples = stat_load(st->threadSamples);
    const float usage = samples ? float(stat_load(st->busyThreads)) / float(samples) : 0.0f;
    s << stat_load(st->splits) << " splits," << " average thread usage=" << usage;
    search_print_line(s.str().c_str());
  }
  return root->bestMove;
}

// ---------------------------------------------------------------------------
// Parallel search. A node that its thread has searched one move of alone may
// hand its remaining moves to idle threads (young brothers wait). Master and
// slaves take moves one at a time from the node's generator under the split
// point's lock and report better results into the master's node under the
// same lock. Lock order: pool, then a search object, then one of its split
// points; a stop walks from a split point's lock to each slave's search.

void SearchNode::updatePV(SearchNode& node, const SearchNode& child, Move move, int ply) {
  node.pv[ply] = move;
  int len = child.pvLength;
  if (len > MaxPly - 1 - ply) len = MaxPly - 1 - ply;
  if (len < 0) len = 0;
  for (int i = 1; i <= len; ++i) node.pv[ply + i] = child.pv[ply + i];
  node.pvLength = len + 1;
}

int Search::split(const Board& b, SearchNode* node, int ply, int depth) {
  // Step 1.
  if (isTerminated()) return 0;

  // Step 2. Nothing left to share.
  MoveGenerator* gen = node->generator;
  if (gen->phase > PickLosers && gen->cursor >= gen->batchSize) return 0;
  if (ply == 0 && gen->cursor >= gen->batchSize) return 0;  // the root list is used up

  // Step 3. Tablebase probes stay on one thread per subtree.
  SearchManager* mgr = manager;
  if (mgr->useTablebases && men_on_board(b) <= mgr->tablebaseMen) return 0;

  // Step 4. A look without the pool lock.
  ThreadPool* pool = mgr->pool;
  if (!pool->anyIdle()) return 0;

  // Step 5, 6. Check out idle threads, at most one fewer than the moves left.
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

  // Step 7. Wake the slaves, then search the node's moves with them.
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

void Search::copyFromMaster(const Board& b, Search* from, SearchNode* node, ThreadRecord* record,
                            int ply, int depth) {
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
  // Step 1.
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

  // Step 2.
  for (;;) {
    // Step 2.1.
    if (shared_load(N->cutoffs) != 0 || isTerminated()) break;

    // Step 2.2. Moves marked tried (searched before the split, or excluded
    // at the root) are skipped.
    Move m = inCheck ? gen->nextEvasion(N) : gen->nextMove(N);
    if (IsNull(m)) break;
    if (MoveFlags(m) & MoveTried) continue;

    // Step 2.3, 2.4. The shared record supplies the move count and window.
    own->lastMove = m;
    own->extFlags = 0;
    const int gc = board.givesCheck(m);
    int x = extend(board, *own, *N, gc, ply, depth, NullMove, m);
    if (x == FutilityPrune) {
      shared_bump(N->futilityCount);
      continue;
    }

    // Step 2.5. The root move's node counter; the root list's moves do not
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

    // Step 2.6, 2.7.
    board.doMove(m);
    if (!inCheck && !board.isLegalAfterMove(m)) {
      board.undoMove(m, saved);
      continue;
    }
    if (gc != CheckUnknown) board.state.checkStatus = gc;

    // Step 2.8. Null window above the best score known now.
    int b = shared_load(N->best);
    int n = depth + x;
    int raw = n < 4 ? qsearchChild(-b - 1, -b, ply + 1, 0)
                    : searchChild(-b - 1, -b, ply + 1, n - 4, 0);

    // Step 2.9, 2.10.
    if (raw == IllegalScore) {
      board.undoMove(m, saved);
      continue;
    }
    int v = -raw;
    if (isTerminated() || shared_load(N->cutoffs) != 0) {
      board.undoMove(m, saved);
      break;
    }

    // Step 2.11. Beat the best score: search again with the full window.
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
      raw = n < 4 ? qsearchChild(-beta, -b, ply + 1, 0) : searchChild(-beta, -b, ply + 1, n - 4, 0);
      if (raw == IllegalScore) {
        board.undoMove(m, saved);
        continue;
      }
      v = -raw;
    }

    // Step 2.12.
    board.undoMove(m, saved);
    if (ply == 0) setRootNodeCounter(&spareNodeCounter);

    // Step 2.13. Report back into the master's node.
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

int Search::updateBest(const Board&, SearchNode& N, SearchNode& own, Move move, int score, int ply,
                       int) {
  // Step 1.
  SplitPoint* sp = N.splitCount != 0 ? N.splitPoint : nullptr;
  if (sp) sp->lock.lock();
  int result = 0;

  // Step 2, 3.
  if (score > N.best) {
    shared_store(N.best, score);
    N.bestMove = move;
    // Step 4.
    if (score >= N.beta) {
      if (Capture(move) == 0 && PromoteTo(move) == 0) killers.setKiller(move, ply);
      shared_bump(N.cutoffs);
      result = 1;
    } else {
      SearchNode::updatePV(N, *(&own + 1), move, ply);
    }
  }

  // Step 5.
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
  // Step 1.
  if (node->splitCount == 0) return;
  SplitPoint* sp = node->splitPoint;

  // Step 2. The split point is not released while any slave still uses it,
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

  // Step 3.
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
  // Step 1, 2. The node's split point comes from the master's stack on first use.
  SpinLockGuard guard(master->lock);
  if (!node->splitPoint) {
    if (master->splitTop >= master->splitPoints + Search::SplitPointCount) return nullptr;
    node->splitPoint = master->splitTop++;
  }
  // Step 3, 4. No pending post of any semaphore is consumed here: the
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
