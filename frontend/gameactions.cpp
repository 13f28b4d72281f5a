// Take-back, edit mode and set-up: the game actions that change the board
// outside the move flow. A take-back keeps the board, the game log and the
// game history in step; edit mode and set-up install a new position only
// when it is a legal one, rebuilt through FEN text so that no stale castling
// right, en-passant square or repetition entry survives.
#include "frontend/gameactions.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/history.h"
#include "frontend/inputline.h"
#include "frontend/protocol.h"

void undo_move(Board& board) {
  if (!game_log || game_log->current == 0) return;
  const GameLogEntry& entry = (*game_log)[game_log->current - 1];
  board.undoMove(entry.move, entry.stateBefore);
  game_log->back();
  // The move taken back is no part of the game any more, nor is a result
  // set on it: the log ends where the history ends.
  game_log->count = game_log->current;
  if (game_moves) game_moves->removeLast();
  last_stats.clear();
  if (game_log->current > 0) {
    const GameLogEntry& previous = (*game_log)[game_log->current - 1];
    last_move = previous.move;
    copy_text(last_move_image, previous.san.c_str(), MoveImageLength);
  } else {
    last_move = NullMove;
    last_move_image[0] = '\0';
  }
  // A finished ponder search belonged to the position before the take-back.
  predicted_move = NullMove;
  ponder_move = NullMove;
  game_end = 0;
}

namespace {

// Reads one line of the edit mode: first the lines that arrived during a
// search and were queued behind "edit", then standard input through the
// command loop's line buffer (which may already hold the start of a line).
bool read_edit_line(std::istream& in, std::string& line) {
  if (take_edit_line(line)) return true;
  if (&in != &std::cin) return bool(std::getline(in, line));
  for (;;) {
    const int c = std::getchar();
    if (c == EOF) return false;
    if (collect_input_char(c)) {
      line = cmd_buf;
      return true;
    }
  }
}

}  // namespace

void edit_position(std::istream& in, Board& board) {
  Board edited(board);
  for (int sq = 0; sq < 64; ++sq) edited.contents[sq] = 0;
  int colour = White;
  std::string line;
  while (read_edit_line(in, line)) {
    if (trace) out_printf("# edit: %s\n", line.c_str());
    if (line == ".") break;
    if (line == "white") {
      colour = White;
    } else if (line == "black") {
      colour = Black;
    } else if (line == "c") {
      colour = 1 - colour;
    } else if (!line.empty() && line[0] == '#') {
      for (int sq = 0; sq < 64; ++sq) edited.contents[sq] = 0;
    } else if (line.size() >= 3 && strchr("PNBRQKpnbrqk", line[0])) {
      const int type = piece_from_letter(char(toupper((unsigned char)line[0])));
      const Square sq = parse_square(line.c_str() + 1);
      if (type != 0 && sq != InvalidSquare) edited.contents[sq] = MakePiece(type, colour);
    }
  }
  edited.rebuildDerivedState();
  for (int side = White; side <= Black; ++side) {
    const int rank = side == White ? 0 : 7;
    const int rook = MakePiece(Rook, side);
    int status = CantCastleEitherSide;
    if (edited.contents[MakeSquare(4, rank)] == MakePiece(King, side)) {
      const bool queenRook = edited.contents[MakeSquare(0, rank)] == rook;
      const bool kingRook = edited.contents[MakeSquare(7, rank)] == rook;
      status = queenRook && kingRook ? CanCastleEitherSide
               : queenRook           ? CanCastleQSide
               : kingRook            ? CanCastleKSide
                                     : CantCastleEitherSide;
    }
    edited.state.castleStatus[side] = status;
  }
  // An edited position has no en-passant right.
  edited.state.epSquare = InvalidSquare;
  if (!install_position(board, edited)) out_text("tellusererror Illegal position\n");
}

int install_position(Board& board, const Board& candidate) {
  int kings[2] = {0, 0};
  for (int sq = 0; sq < 64; ++sq) {
    const int piece = candidate.contents[sq];
    if (TypeOfPiece(piece) == King) ++kings[PieceColor(piece)];
    if (TypeOfPiece(piece) == Pawn && (Rank(sq) == 0 || Rank(sq) == 7)) return 0;
  }
  if (kings[White] != 1 || kings[Black] != 1) return 0;

  // Rebuild the position through FEN text: castling rights that the pieces do
  // not support and an en-passant square without its pawn are dropped, and
  // the board gets a fresh repetition list and consistent hash codes.
  Board checked(candidate);
  for (int side = White; side <= Black; ++side) {
    const int rank = side == White ? 0 : 7;
    const int rook = MakePiece(Rook, side);
    int status = checked.state.castleStatus[side];
    const bool kingHome = checked.contents[MakeSquare(4, rank)] == MakePiece(King, side);
    const bool kingSide =
        kingHome && KingSideAllowed[status] && checked.contents[MakeSquare(7, rank)] == rook;
    const bool queenSide =
        kingHome && QueenSideAllowed[status] && checked.contents[MakeSquare(0, rank)] == rook;
    if (status >= CastledKSide) {
      // Castled or lost: no right either way.
    } else {
      status = kingSide && queenSide ? CanCastleEitherSide
               : kingSide            ? CanCastleKSide
               : queenSide           ? CanCastleQSide
                                     : CantCastleEitherSide;
    }
    checked.state.castleStatus[side] = status;
  }
  const int ep = checked.state.epSquare;
  if (ep != InvalidSquare && checked.contents[ep] != MakePiece(Pawn, 1 - checked.side))
    checked.state.epSquare = InvalidSquare;

  std::ostringstream fen;
  write_fen(checked, fen, 0);
  Board fresh;
  if (!read_fen(fresh, fen.str().c_str())) return 0;
  // The side that is not to move must not be in check.
  if (fresh.isAttacked(fresh.kingSquare[1 - fresh.side], fresh.side)) return 0;
  board = fresh;
  return 1;
}
