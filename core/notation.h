// Move text: SAN for xboard, the game log, PGN and best lines; coordinate
// text for UCI; long algebraic text for traces and the learn file.
//
// Writers always write something (NullMove as "(null)", or "0000" in
// coordinate form). Readers return NullMove for text they cannot read, for
// ambiguous SAN and for a move whose piece cannot be found. These functions
// copy boards and serve protocol and file text, not the search.
#pragma once

#include <iosfwd>

#include "core/types.h"

class Board;

// PieceType of an upper-case letter of "PNBRQK"; 0 for anything else,
// lower case and the string's end included.
int piece_from_letter(char letter);

// Long algebraic text: e2-e4, e4xd5, e7-e8=Q, castling as the king's move.
void print_move(Move move, std::ostream& out);

// SAN of a move of the side to move, zero-terminated, with "+" or "#" when it
// checks or mates. The buffer must hold at least 8 characters. Returns it.
char* san_image(const Board& board, Move move, char* buffer);

// Coordinate text (e2e4, e7e8q, castling e1g1; "0000" for NullMove),
// zero-terminated. The buffer must hold at least 6 characters. Returns it.
char* uci_image(Move move, char* buffer);

// Castling text ("O-O", "O-O-O") or coordinate text with an optional "-" or
// "x" between the squares and "=N", "=B", "=R" or "=Q" after them.
Move coord_value(const Board& board, const char* text, int side);

// SAN for the side to move, leniently: piece letters with full or partial
// start squares (Nb1c3, Nbd2, N1d2), "x" optional, pawn moves as e4, exd5,
// ed5, e2-e4, Pe4, promotions as e8=Q or e8Q, castling as O-O, 0-0 or o-o;
// "+", "#", "!" and the like after the move are ignored.
Move san_value(const Board& board, int side, const char* text);

// The one entry point for move text from outside (xboard, UCI, EPD, PGN):
// reads SAN first, then coordinate text (also with a lower-case UCI promotion
// letter, e7e8q), ignoring blanks around it, and returns the move only when it
// is one of the position's legal moves, with every byte as the generators
// produce it. Anything else, including a pawn move to the last rank without a
// promotion piece, gives NullMove. The board is not changed.
Move text_to_legal_move(const Board& board, const char* text);
