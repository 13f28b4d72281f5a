// The game move history.
#include "frontend/history.h"

void GameHistory::append(const Board& board, const PositionState& stateBefore, Move move,
                         const std::string& san) {
  // This must come first: growing replaces the items block, and a reference taken earlier would
  // dangle.
  makeRoom();
  GameHistoryEntry& entry = items[count];
  entry.move = move;
  entry.hash = board.state.hashCode;
  entry.stateBefore = stateBefore;
  entry.san = san;
  ++count;
  saved = 0;
}

int GameHistory::moveNumber(int flag) const {
  if (count == 0) return 0;
  // With three half-moves, flag 0 gives 2 and a set flag gives 1.
  return flag == 0 ? count / 2 + 1 : (count - 1) / 2;
}
