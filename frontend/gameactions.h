// Game actions of the xboard command set that change the board outside the
// move flow: take-back ("undo", "remove"), edit mode ("edit") and the check
// and installation of a set-up position ("setboard", edit mode).
#pragma once

#include <istream>

class Board;

// Makes the candidate position the board's when it is a legal set-up (one
// king each, no pawn on the first or last rank, the side not to move not in
// check). Castling rights that the pieces do not support and an en-passant
// square without its pawn are dropped; the board gets a fresh repetition
// list. Returns 0 and leaves the board alone otherwise.
int install_position(Board& board, const Board& candidate);

// Takes back the last move of the game (board, log and history together).
void undo_move(Board& board);

// The xboard edit mode: reads piece lines from the stream until ".".
void edit_position(std::istream& in, Board& board);
