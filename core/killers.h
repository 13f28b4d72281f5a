// Move-ordering memory of one search thread: two killer moves per ply and
// history counts of quiet moves by (piece code, destination square).
//
// The search writes it, the staged move picker in core reads it, so it lives
// in core. Each search thread owns its own object, so nothing here is shared
// or locked.
#pragma once

#include "core/types.h"

constexpr int KillerPlies = 64;
constexpr int HistoryMax = 32768;  // a count passing this halves the table

class KillerHistory {
 public:
  Move killer1[KillerPlies];  // last quiet move that cut off at the ply
  Move killer2[KillerPlies];  // what killer1 held before it was replaced
  int history[16][64];        // [PieceCode][destination]

  KillerHistory() {
    clearKillers();
    clearHistory();
  }

  void clearKillers() {
    for (int ply = 0; ply < KillerPlies; ++ply) killer1[ply] = killer2[ply] = NullMove;
  }

  void clearHistory() {
    for (auto& row : history)
      for (int& count : row) count = 0;
  }

  // A move equal to killer1 (low 32 bits) only refreshes its high bytes, so
  // the two killers of a ply never hold the same move.
  //
  // At a split node the slaves record killers in their master's object while
  // the master reads them, so killers are written and read as whole 64-bit
  // words (relaxed atomics: a 64-bit move must not tear on a 32-bit target).
  void setKiller(const Move& move, int ply) {
    if (!validPly(ply)) return;
    Move first = load(killer1[ply]);
    if (!MovesEqual(move, first)) store(killer2[ply], first);
    store(killer1[ply], move);
  }

  // Copies both killers exactly as stored; the picker validates them.
  void getKillers(int ply, Move& first, Move& second) const {
    if (!validPly(ply)) {
      first = second = NullMove;
      return;
    }
    first = load(killer1[ply]);
    second = load(killer2[ply]);
  }

  // Ordering count of a quiet move of `type` for `side` to `dest`.
  int historyScore(int type, int side, int dest) const {
    return history[PieceCodeTable[type & 7][side & 1]][dest & 63];
  }

  // Counts the best move of a node that failed high once per occurrence in
  // the node's list of searched moves. Node is the search's per-ply record;
  // only its `movesTried` and `triedMoves` are read.
  template <class Node>
  void updateHistory(const Node& node, const Move& best, Side side) {
    constexpr int listSize = int(sizeof(node.triedMoves) / sizeof(node.triedMoves[0]));
    int tried = node.movesTried < listSize ? node.movesTried : listSize;
    countBestMove(node.triedMoves, tried, best, side);
  }

  void countBestMove(const Move* tried, int count, const Move& best, Side side) {
    int from = StartSquare(best), to = DestSquare(best);
    if (from > 63 || to > 63 || count <= 0) return;
    int& cell = history[PieceCodeTable[PieceMoved(best) & 7][side & 1]][to];
    for (int i = 0; i < count; ++i) {
      if (!MovesEqual(tried[i], best)) continue;
      if (++cell > HistoryMax) halveHistory();
    }
  }

 private:
  static bool validPly(int ply) { return ply >= 0 && ply < KillerPlies; }
  static Move load(const Move& m) { return __atomic_load_n(&m, __ATOMIC_RELAXED); }
  static void store(Move& m, Move v) { __atomic_store_n(&m, v, __ATOMIC_RELAXED); }

  void halveHistory() {
    for (auto& row : history)
      for (int& count : row) count /= 2;
  }
};
