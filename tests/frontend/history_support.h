// Games played into a game history the way the move handling plays them,
// for the tests of what the front end records of a game.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/gamelog.h"
#include "frontend/history.h"

// Plays SAN moves on the board into the history (and the log when given).
inline void play(Board& board, GameHistory& history, const std::vector<std::string>& moves,
                 GameLog* log = nullptr) {
  for (const std::string& text : moves) {
    const Move move = text_to_legal_move(board, text.c_str());
    ASSERT_FALSE(IsNull(move)) << text;
    char san[16];
    san_image(board, move, san);
    if (log) log->addMove(board, move, san, nullptr, nullptr, 0);
    const PositionState before = board.state;
    board.doMove(move);
    history.append(board, before, move, san);
  }
}
