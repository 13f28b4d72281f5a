// The staged move picker and the root move list.
//
// MoveGenerator hands out the moves of one search node one at a time, in an
// order that makes early cutoffs likely, and generates only as much as it
// must: the transposition-table move, the winning and equal captures, the
// killers, the quiet moves by history, and last the losing captures. Each
// handed-out move carries its stage in its phase tag; a move that must not be
// searched again (the hash move or a killer met again among the quiet moves)
// is handed out with the tried flag, and the caller skips it. The same object
// holds the generators, the check fields of the node and the hand-out that a
// split node shares with its helper threads.
//
// RootMoveGenerator is the root's list: every legal move once, with a score
// that the root search uses for ordering (and as a node counter).
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/movegen.h"
#include "core/types.h"

class Board;
class KillerHistory;
struct SearchNode;

// Stages of the picker (MoveGenerator::phase).
enum PickerPhase {
  PickHashMove = 0,
  PickCaptures = 1,
  PickKillers1 = 2,
  PickKillers2 = 3,
  PickQuiet = 4,
  PickLosers = 5,
  PickDone = 6,
  PickSplit = 7  // handing out a split point's shared list
};

class MoveGenerator {
 public:
  MoveGenerator(Board* board, KillerHistory* killers, int ply, Move hashMove, int masterFlag);
  virtual Move nextMove();
  virtual ~MoveGenerator() = default;
  virtual Move nextEvasion();
  // The hand-out of a node that may be split: under the split point's lock
  // while the node is split.
  virtual Move nextMove(SearchNode* node);
  virtual Move nextEvasion(SearchNode* node);
  // Moves everything not yet handed out into the node's split point and hands
  // out from there from now on; the number of moves moved.
  virtual int prepareSplit(SearchNode* node);

  MoveGenerator(const MoveGenerator&) = delete;
  MoveGenerator& operator=(const MoveGenerator&) = delete;

  int getBatch(Move** batchOut, int* cursorOut);
  int orderCaptures(int n, Move hash);

  // Moves every move not yet handed out into list (room for capacity moves)
  // and hands out from list from then on. Returns the number stored.
  int shareRemainingMoves(Move* list, int capacity);

  // Generators (core/movegen.cpp); each writes from the start of the array.
  int generateCaptures(Move* m) { return generate_captures(*board, ply, m); }
  int generateNonCaptures(Move* m) { return generate_non_captures(*board, m); }
  int generateChecks(Move* m) { return generate_checks(*board, m); }
  int generateEvasionCaptures(Move* m) {
    return generate_evasion_captures(*board, m, checkers, checkerCount, checkerSquare);
  }
  int generateEvasionNonCaptures(Move* m) {
    return generate_evasion_non_captures(*board, m, checkers, checkerCount, checkerSquare);
  }
  int generateKingEvasions(Move* m, Bitboard targets) {
    return generate_king_evasions(*board, m, targets, checkers, checkerCount, checkerSquare);
  }
  int generateEvasions(Move* m) {
    return generate_evasions(*board, m, checkers, checkerCount, checkerSquare);
  }
  int generateAll(Move* m) { return generate_all(*board, m, ply, checkers, checkerCount, checkerSquare); }
  int generateAllMoves(Move* m, int repeatable) {
    return generate_all_moves(*board, m, repeatable, ply, checkers, checkerCount, checkerSquare);
  }
  static void sortMoves(Move* m, int* scores, int n) { sort_moves(m, scores, n); }

  // Fields, in this order.
  Board* board;
  KillerHistory* killers;  // may be null: no killer stages
  int ply;
  int phase;
  int loserCount;
  int cursor;
  int batchSize;
  Move hashMove;
  Bitboard checkers;
  int checkerCount;
  int checkerSquare;
  Move* batch;
  Move losers[MaxMoves];
  Move moves[MaxMoves];
  // Killers of this ply, then of the ply two less. After a killer stage a
  // slot holds NullMove unless its killer was handed out.
  Move killerSlots[4];
  int masterFlag;

 private:
  int takeKiller(int slot, int handedOut[], int count);
};

// An entry of the root list. The root search also counts nodes in score.
struct RootMove {
  Move move;
  int64_t score;
};

// Ordering of root entries: negative when a scores higher, positive when b
// does, 0 when equal.
int compare_root_moves(const RootMove& a, const RootMove& b);

class RootMoveGenerator : public MoveGenerator {
 public:
  RootMoveGenerator(Board* board, KillerHistory* killers, Move hashMove, int masterFlag);
  Move nextMove() override;
  ~RootMoveGenerator() override = default;
  Move nextEvasion() override;
  using MoveGenerator::nextEvasion;
  using MoveGenerator::nextMove;
  // The root list is shared as it stands: the number not yet handed out.
  int prepareSplit(SearchNode* node) override;

  // The scores (one per entry, in list order) become the entries' scores and
  // the list is sorted, highest first.
  void reorder(const int* scores);
  // Rewinds for the next iteration: move first, the others sorted from
  // iteration 4 on.
  void reset(Move move, int iteration);
  // Marks the root moves that appear in moves as tried.
  void exclude(const Move* moves, int count);

  RootMove rootList[MaxMoves];  // batchSize of them in use

 private:
  void sortList(int first);
};
