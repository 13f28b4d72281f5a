// The quiescence search below the horizon: stand pat on the static score,
// then the cached best move, captures and promotions with delta pruning and
// exchange tests, and quiet checks near the horizon; in check every evasion
// is searched and no reply is mate.
#include "search/search.h"

#include "core/legal.h"
#include "core/movegen.h"
#include "core/movepick.h"
#include "core/see.h"
#include "search/manager.h"
#include "search/poscache.h"
#include "search/scoring.h"
#include "search/search_internal.h"

namespace {

// Quiescence search constants.
constexpr int LazyMargin = 500;   // material alone decides this far above beta
constexpr int DeltaMargin = 125;  // a capture must be able to come this close to best
constexpr int CheckLevel = 8;     // material level above which quiet checks are tried

// Material won by a capture or promotion.
inline int capture_gain(Move m) {
  int g = PieceValues[Capture(m) & 7];
  if (PromoteTo(m)) g += PieceValues[PromoteTo(m) & 7] - 100;
  return g;
}

}  // namespace

// ---------------------------------------------------------------------------
// Quiescence search

int Search::qsearchChild(int alpha, int beta, int ply, int depth) {
  SearchNode* parent = currentNode;
  enterChild(alpha, beta, ply, 0);
  int v = qsearch(ply, depth);
  currentNode = parent;
  return v;
}

void Search::updatePV(const Board&, Move move, int ply) {
  SearchNode::updatePV(*currentNode, *(currentNode + 1), move, ply);
}

int Search::qsearch(int ply, int depth) {
  SearchNode* node = currentNode;

  // Count the node; no time check here.
  countNode();

  // The last records of the ply stack: static evaluation.
  if (ply > MaxSearchPly) return evaluator.evaluate(board, node->alpha, node->beta);

  // Draw by repetition, fifty moves or material.
  int reps = 0;
  if (board.isDraw(&reps, ply)) {
    node->flags |= NodeExact;
    return drawScore(board);
  }

  // In check: the previous move must have been legal, and every evasion is searched.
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

  // Material alone decides when it is far above beta.
  const int m = Evaluator::materialScore(board);
  if (m > beta + LazyMargin) {
    if (depth < 0 && !board.isLegalAfterMove(parent->lastMove)) return IllegalScore;
    return m;
  }

  // Static score.
  int s = NoScore;
  if (board.material[White].level == 0 && board.material[Black].level == 0) s = board.kpkScore();
  if (s == NoScore) s = m + evaluator.positionalScore(board, alpha - m, beta - m);

  // Stand pat.
  node->best = alpha;
  if (s >= beta) {
    if (depth < 0 && !board.isLegalAfterMove(parent->lastMove)) return IllegalScore;
    return s;
  }
  if (s > alpha) node->best = s;

  // A capture must be able to bring the score this close to best.
  const int deltaBase = s + DeltaMargin;
  const PositionState saved = board.state;
  bool done = false;

  // The move that was best here last time goes first.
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

  // Captures and promotions, most valuable victim by least valuable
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
      order[i] = PieceValues[Capture(mv) & 7] - PieceValues[TypeOfPiece(board.contents[StartSquare(mv)])];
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
      if (g - PieceValues[TypeOfPiece(board.contents[StartSquare(mv)])] < 0 && see(board, mv) < 0) continue;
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

  // Quiet checks near the horizon, with a wide window, when no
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

  // Remember the best move for the next visit; an exact score extends the line.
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

  // Every legal reply to the check, captures by exchange value first.
  Move cached = evaluator.getCachedMove(board);
  MoveGenerator gen(&board, &killers, ply, cached, thread->index == 0);
  const PositionState saved = board.state;
  node->movesTried = 0;

  // No evasion is pruned.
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

  // A fail high: only the move is remembered.
  if (node->best >= beta) {
    if (!IsNull(node->bestMove)) evaluator.storeCachedMove(board, node->bestMove);
    return node->best;
  }

  // No reply: mated.
  if (node->movesTried == 0) {
    node->best = ply - MateScore;
    node->flags |= NodeExact;
    (node + 1)->pvLength = 0;
  }

  // Remember the best move for the next visit; an exact score extends the line.
  if (!IsNull(node->bestMove)) {
    evaluator.storeCachedMove(board, node->bestMove);
    if (alpha < node->best && node->best < beta) updatePV(board, node->bestMove, ply);
  }
  return node->best;
}
