// Helpers of the move-generation, legality, exchange and notation tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/legal.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "tests/core/board_test_helpers.h"
#include "tests/support/board_support.h"

using test_support::legal_moves;
using test_support::uci_of;

inline std::string san_of(const Board& b, Move m) {
  char buf[16];
  return san_image(b, m, buf);
}

// Coordinate texts of a move list, in its order.
inline std::vector<std::string> uci_list(const Move* moves, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(uci_of(moves[i]));
  return out;
}

// The generated move with this coordinate text (NullMove when none).
inline Move generated_move(const Board& board, const std::string& uci) {
  for (Move m : legal_moves(board))
    if (uci_of(m) == uci) return m;
  return NullMove;
}
