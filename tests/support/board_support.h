// Board helpers that the test programs of every layer share: a board from
// FEN text and back, the legal moves of a position, and moves from their
// coordinate text.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"

namespace test_support {

// The board of a FEN text; a text that does not read fails the test.
inline Board board_from(const std::string& fen) {
  Board b;
  EXPECT_EQ(read_fen(b, fen.c_str()), 1) << fen;
  return b;
}

// The board's FEN text, with the two move counters unless counters is 0.
inline std::string fen_of(const Board& b, int counters = 1) {
  std::ostringstream out;
  write_fen(b, out, counters);
  return out.str();
}

// The legal moves of a position in generation order, tested the way the
// search tests them (made, then isLegalAfterMove).
inline std::vector<Move> legal_moves(const Board& board) {
  std::vector<Move> moves(MaxMoves);
  moves.resize(generate_legal_moves(board, moves.data()));
  return moves;
}

// The coordinate text of a move ("0000" for none).
inline std::string uci_of(Move m) {
  char buf[8];
  return uci_image(m, buf);
}

// The move from the first square of text to the second ("e2e4"), built
// with build_move whether it is legal or not.
inline Move move_of(const Board& b, const char* text, int promotion = 0) {
  return build_move(b, parse_square(text), parse_square(text + 2), promotion);
}

// The board after the moves (SAN or coordinates) from the initial position;
// a move that is not legal there fails the test and ends the game.
inline Board board_after(const std::vector<const char*>& moves) {
  Board b;
  for (const char* text : moves) {
    const Move m = text_to_legal_move(b, text);
    EXPECT_FALSE(IsNull(m)) << text;
    if (IsNull(m)) break;
    b.doMove(m);
  }
  return b;
}

}  // namespace test_support
