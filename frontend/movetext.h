// Operations that the xboard command set and the input-line handler share:
// the opponent's move text, the protocol text of our moves, xboard options,
// the hint and the draw-offer decision. Take-back, edit mode and set-up are
// in frontend/gameactions.h.
#pragma once

#include <string>

#include "core/types.h"

class Board;

// 1 when the text looks like a move for the board: letter-digit-letter-digit,
// castling text, or SAN that names a move.
int text_is_move(const Board& board, const char* text);

// The legal move that the text names on the board, or NullMove. SAN is tried
// first, then castling and coordinate text; whatever the form, only a move
// that is legal in the position comes back, so move text from outside can
// never reach the board as an impossible move.
Move text_to_move(const Board& board, const char* text);

// The legal move of the position that equals move (start, destination,
// piece, promotion), or NullMove.
Move legal_move_for(const Board& board, Move move);

// The protocol text of a move: coordinates (uciForm) or xboard text, where
// castling is "O-O"/"O-O-O" and a promotion ends in the lower-case piece
// letter (e7e8q). text must hold 8 characters.
void move_image(const Board& board, Move move, char* text, int uciForm);

// One "option" line: name=value.
void set_xboard_option(const char* text);

// Prints a hint for the main board; never starts a search while one runs.
void compute_hint();

// 1 accepts the opponent's draw offer.
int accept_draw(Board& board);

// Cleans move text as the xboard commands receive it: a leading move number
// ("1. e4", "12...Nf6") is dropped up to the first letter and the text ends
// at the first white space after it. The result is cut to fit out (capacity
// bytes, NUL included).
void clean_move_text(const char* line, char* out, int capacity);

// The long algebraic text of a move (print_move), for trace lines.
std::string long_move_text(Move move);

// The move text of an input line: after "usermove" the word that follows it,
// else the whole line; cleaned as above. True for a "usermove" line.
bool line_move_text(const char* line, char* out, int capacity);
