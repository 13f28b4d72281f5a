/*
 * Serves the moves of one search node in batches: getBatch fills an array for one stage, and
 * nextMove walks it and asks for another batch once cursor reaches batchSize. The phase field says
 * which stage comes next, so it decides where a picker resumes. Killer slots and losing captures
 * carry results from one stage to a later one. Nodes in check take a separate path that generates
 * everything on the first nextEvasion call. The root class replaces the stages by one list built
 * in its constructor and read through the same cursor and batchSize.
 */
#include "core/movepick.h"

#include "core/board.h"
#include "core/killers.h"
#include "core/legal.h"
#include "core/see.h"
#include "search/node.h"

namespace {

constexpr Move TriedBit = Move(MoveTried) << 48;

inline Move tagged(Move m, int phase) {
  SetPhase(m, phase);
  return m;
}

inline bool is_quiet(Move m) { return Capture(m) == 0 && PromoteTo(m) == 0; }

// A move kept from another position (hash move, killer) may name any squares;
// check them before the board is indexed.
inline bool on_board(Move m) { return StartSquare(m) < 64 && DestSquare(m) < 64; }

// The order of the tests matters: the squares must be known to be in range before is_valid_move
// looks at the board.
inline bool playable(Board& board, Move m) { return !IsNull(m) && on_board(m) && is_valid_move(board, m); }

}  // namespace

MoveGenerator::MoveGenerator(Board* b, KillerHistory* k, int p, Move hash, int master)
    : board(b),
      killers(k),
      ply(p),
      phase(PickHashMove),
      loserCount(0),
      cursor(0),
      batchSize(0),
      hashMove(hash),
      checkers(),
      checkerCount(0),
      checkerSquare(InvalidSquare),
      batch(moves),
      killerSlots{NullMove, NullMove, NullMove, NullMove},
      masterFlag(master) {}

Move MoveGenerator::nextMove() {
  // A stage overwrites moves from its start, so the next batch may be fetched only when the
  // current one is used up. After the last stage getBatch keeps returning 0, and further calls
  // keep returning NullMove.
  if (cursor >= batchSize) {
    batchSize = getBatch(&batch, &cursor);
    if (batchSize == 0) return NullMove;
  }
  return batch[cursor++];
}

// Hands out killer slot `slot` when it is a real quiet move of this position
// that nothing before it handed out; otherwise the slot is emptied, so that
// the quiet stage marks only moves that really were handed out.
int MoveGenerator::takeKiller(int slot, int handedOut[], int count) {
  // handedOut holds slot numbers, not moves, and its first count entries are valid. On success the
  // slot is appended there, but the caller must advance its own count.
  Move k = killerSlots[slot];
  bool fresh = !IsNull(k) && !MovesEqual(k, hashMove) && is_quiet(k);
  for (int i = 0; fresh && i < count; ++i)
    if (MovesEqual(k, killerSlots[handedOut[i]])) fresh = false;
  if (!fresh || !playable(*board, k)) {
    killerSlots[slot] = NullMove;
    return 0;
  }
  handedOut[count] = slot;
  return 1;
}

int MoveGenerator::getBatch(Move** batchOut, int* cursorOut) {
  *batchOut = moves;
  // An empty stage falls through to the next one. phase is advanced before returning, so the
  // following call resumes behind the stage just served. PickDone and PickSplit lie above
  // PickLosers and therefore generate nothing.
  while (phase <= PickLosers) {
    int n = 0;
    switch (phase) {
      case PickHashMove:
        if (playable(*board, hashMove)) {
          moves[0] = tagged(hashMove, HashMovePhase);
          n = 1;
        } else {
          // A move that is not playable here must not mark a generated move
          // as tried later on.
          hashMove = NullMove;
        }
        break;

      case PickCaptures:
        n = orderCaptures(generateCaptures(moves), hashMove);
        break;

      case PickKillers1:
        if (!killers) break;
        killers->getKillers(ply, killerSlots[0], killerSlots[1]);
        if (ply >= 2)
          killers->getKillers(ply - 2, killerSlots[2], killerSlots[3]);
        else
          killerSlots[2] = killerSlots[3] = NullMove;
        {
          // Order of hand-out: slot 0, slot 2 here; slot 1, slot 3 next stage.
          int handed[4];
          int count = takeKiller(0, handed, 0);
          if (count) moves[n++] = tagged(killerSlots[0], KillerPhase);
          if (takeKiller(2, handed, count)) moves[n++] = tagged(killerSlots[2], KillerPhase);
        }
        break;

      case PickKillers2:
        if (!killers) break;
        {
          int handed[4];
          int count = 0;
          // The earlier hand-outs are rebuilt from the slots, which works because takeKiller
          // empties a rejected slot. Slots 1 and 3 were already filled in the previous stage.
          if (!IsNull(killerSlots[0])) handed[count++] = 0;
          if (!IsNull(killerSlots[2])) handed[count++] = 2;
          if (takeKiller(1, handed, count)) {
            moves[n++] = tagged(killerSlots[1], KillerPhase);
            ++count;
          }
          if (takeKiller(3, handed, count)) moves[n++] = tagged(killerSlots[3], KillerPhase);
        }
        break;

      case PickQuiet: {
        n = generateNonCaptures(moves);
        int scores[MaxMoves];
        const int side = board->side;
        for (int i = 0; i < n; ++i) {
          Move m = moves[i];
          bool tried = MovesEqual(m, hashMove);
          for (Move k : killerSlots) tried = tried || MovesEqual(m, k);
          if (tried) {
            moves[i] = m | TriedBit;
            scores[i] = 0;
          } else {
            moves[i] = tagged(m, HistoryPhase);
            scores[i] = killers ? killers->historyScore(PieceMoved(m), side, DestSquare(m)) : 0;
          }
        }
        // Two moves need just one comparison; they swap only when the second scores strictly
        // higher, so a tie keeps generation order.
        if (n == 2) {
          if (scores[0] < scores[1]) {
            Move t = moves[0];
            moves[0] = moves[1];
            moves[1] = t;
          }
        } else if (n > 2) {
          sortMoves(moves, scores, n);
        }
        break;
      }

      case PickLosers:
        *batchOut = losers;
        n = loserCount;
        break;
    }
    *cursorOut = 0;
    ++phase;
    if (n > 0) return n;
  }
  return 0;
}

int MoveGenerator::orderCaptures(int n, Move hash) {
  int gains[MaxMoves];
  int good = 0;
  // Good captures are compacted to the front in place. Since good never exceeds i, the entry
  // displaced to i has already been examined. With A losing and B and C good, the array becomes B,
  // C, A and 2 is returned; A is handed out later from losers, which the quiet stage does not
  // overwrite.
  for (int i = 0; i < n; ++i) {
    Move m = moves[i];
    if (MovesEqual(m, hash)) {
      // Already handed out as the hash move.
      moves[i] = m | TriedBit;
      continue;
    }
    int gain;
    const int captured = Capture(m);
    const int promotion = PromoteTo(m);
    if (captured == 0) {
      gain = PieceValues[promotion] - PieceValues[Pawn];
    } else {
      // Taking a more valuable piece gains material even if the capturer is lost, so the costlier
      // see call is made only for a difference of zero or less, such as pawn takes pawn.
      gain = PieceValues[captured] - PieceValues[TypeOfPiece(board->contents[StartSquare(m)])];
      if (gain <= 0)
        gain = see(*board, m);
      else if (promotion)
        gain += PieceValues[promotion] - PieceValues[Pawn];
      if (gain < 0) {
        losers[loserCount++] = tagged(m, LosingCapturePhase);
        continue;
      }
    }
    moves[i] = moves[good];
    moves[good] = tagged(m, WinningCapturePhase);
    gains[good] = gain;
    ++good;
  }
  // Highest gain first; equal gains keep the order found.
  sort_moves_stable(moves, gains, good);
  return good;
}

Move MoveGenerator::nextEvasion() {
  if (phase == PickHashMove) {
    // First call: generate all evasions at once.
    phase = PickDone;
    batch = moves;
    cursor = 0;
    // The captures must be generated first, in a statement of their own: this call sets the check
    // fields that the second half reads, and its count says where that half starts writing.
    const int captures = generateEvasionCaptures(moves);
    const int n = captures + generateEvasionNonCaptures(moves + captures);
    batchSize = n;
    if (n == 1) AddFlags(moves[0], OnlyReply);
    if (n == 2) {
      AddFlags(moves[0], OneOfTwo);
      AddFlags(moves[1], OneOfTwo);
    }
    // The captures come first; order them by exchange value.
    if (n >= 2 && captures >= 2) {
      int scores[MaxMoves];
      for (int i = 0; i < captures; ++i)
        scores[i] = TypeOfMove(moves[i]) == EnPassant ? 100 : see(*board, moves[i]);
      sortMoves(moves, scores, captures);
    }
  }
  if (cursor >= batchSize) return NullMove;
  return batch[cursor++];
}

int MoveGenerator::shareRemainingMoves(Move* list, int capacity) {
  const bool inCheck = board->getCheckStatus() == InCheck;
  int count = 0;
  // Draining runs all remaining stages at once, and they reuse moves as work space, so list must
  // be a different array. Moves beyond capacity are still drawn but not stored.
  for (;;) {
    Move m = inCheck ? nextEvasion() : nextMove();
    if (IsNull(m)) break;
    if (count < capacity) list[count++] = m;
  }
  cursor = 0;
  // This value stops getBatch from starting a stage and nextEvasion from generating again once the
  // list is used up.
  phase = PickSplit;
  batch = list;
  batchSize = count;
  return count;
}

Move MoveGenerator::nextMove(SearchNode* node) {
  if (node->splitCount == 0) return nextMove();
  SpinLockGuard guard(node->splitPoint->lock);
  return nextMove();
}

Move MoveGenerator::nextEvasion(SearchNode* node) {
  if (node->splitCount == 0) return nextEvasion();
  // Threads at a split node advance the same cursor, so each draw happens under the lock. The
  // inner call is virtual, so a root list is served by its own override.
  SpinLockGuard guard(node->splitPoint->lock);
  return nextEvasion();
}

int MoveGenerator::prepareSplit(SearchNode* node) {
  SplitPoint* sp = node->splitPoint;
  return shareRemainingMoves(sp->moves, int(sizeof(sp->moves) / sizeof(sp->moves[0])));
}

// ---------------------------------------------------------------------------
// Root move list

int compare_root_moves(const RootMove& a, const RootMove& b) {
  // Comparing avoids a subtraction, whose 64-bit result might not fit the int returned.
  if (a.score > b.score) return -1;
  if (a.score < b.score) return 1;
  return 0;
}

// Stable insertion sort of rootList[first, batchSize): the list is short and
// sorted a few times per iteration, and equal scores must keep their order.
void RootMoveGenerator::sortList(int first) {
  // Entries before first stay put. Scores 3, 7, 7 become 7, 7, 3: the second 7 passes the 3 but
  // stops behind its equal.
  for (int i = first + 1; i < batchSize; ++i) {
    RootMove e = rootList[i];
    int j = i;
    while (j > first && compare_root_moves(e, rootList[j - 1]) < 0) {
      rootList[j] = rootList[j - 1];
      --j;
    }
    rootList[j] = e;
  }
}

RootMoveGenerator::RootMoveGenerator(Board* b, KillerHistory* k, Move hash, int master)
    : MoveGenerator(b, k, 0, hash, master) {
  batch = moves;
  const int n = generateAll(moves);
  for (int i = 0; i < n; ++i) rootList[i] = RootMove{moves[i], 0};
  batchSize = n;

  if (board->getCheckStatus() != InCheck) {
    // Keep the legal moves, each with its exchange value.
    int exchange[MaxMoves];
    Board copy(*board);
    // Must be read before doMove, after which copy.side is the opponent; the legality test below
    // relies on both.
    const int mover = copy.side;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      const Move m = rootList[i].move;
      // Quiet moves count as 0, so the sort places them behind winning captures and ahead of
      // losing ones.
      const int value = Capture(m) != 0 ? see(copy, m) : 0;
      const PositionState saved = copy.state;
      copy.doMove(m);
      const bool legal = !copy.isAttacked(copy.kingSquare[mover], copy.side);
      copy.undoMove(m, saved);
      if (!legal) continue;
      exchange[kept] = value;
      rootList[kept++] = rootList[i];
    }
    batchSize = kept;
    if (kept > 1) {
      for (int i = 0; i < kept; ++i) {
        rootList[i].score = exchange[i];
        rootList[i].move &= ~TriedBit;
      }
      sortList(0);
    }
  } else if (n == 1) {
    AddFlags(rootList[0].move, OnlyReply);
  }
  cursor = 0;
  phase = PickDone;
}

Move RootMoveGenerator::nextMove() {
  if (cursor >= batchSize) return NullMove;
  return rootList[cursor++].move;
}

Move RootMoveGenerator::nextEvasion() { return RootMoveGenerator::nextMove(); }

// Nothing is copied, since helpers can draw from rootList through the shared cursor.
int RootMoveGenerator::prepareSplit(SearchNode*) { return batchSize - cursor; }

void RootMoveGenerator::reorder(const int* scores) {
  phase = PickHashMove;
  cursor = 0;
  if (batchSize < 2) return;
  // scores is matched by index, so all entries must receive theirs before the sort moves them.
  for (int i = 0; i < batchSize; ++i) {
    rootList[i].score = int64_t(scores[i]);
    rootList[i].move &= ~TriedBit;
  }
  sortList(0);
}

void RootMoveGenerator::reset(Move move, int iteration) {
  cursor = 0;
  phase = PickHashMove;
  if (batchSize < 2) return;
  bool found = false;
  // The move is swapped to the front, not inserted: A, B, C, D with C becomes C, B, A, D. From
  // iteration 4 the entries behind it are sorted, or the whole list if the move was not found.
  for (int i = 0; i < batchSize; ++i) {
    rootList[i].move &= ~TriedBit;
    if (MovesEqual(rootList[i].move, move)) {
      RootMove t = rootList[0];
      rootList[0] = rootList[i];
      rootList[i] = t;
      found = true;
    }
  }
  if (iteration > 3) sortList(found ? 1 : 0);
}

// Marked entries stay in the list and are still handed out, carrying the flag until reorder or
// reset clears it. Moves that are not in the list have no effect.
void RootMoveGenerator::exclude(const Move* list, int count) {
  for (int j = 0; j < count; ++j)
    for (int i = 0; i < batchSize; ++i)
      if (MovesEqual(rootList[i].move, list[j])) rootList[i].move |= TriedBit;
}
