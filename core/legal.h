// Free functions of the attack and legality tests; the Board members are
// declared in core/board.h.
#pragma once

#include "core/bitboard.h"
#include "core/types.h"

class Board;

// Squares strictly between a and b on their rank, file or diagonal; empty when
// they share no line or are neighbours. The board is not read.
Bitboard squares_between(const Board& board, int a, int b);

// Board::attackersOf(sq, side) for a caller that already has the square's
// rook and bishop attack sets (see looks at both sides' attackers).
Bitboard attackers_given(const Board& board, int sq, int side, const Bitboard& straight,
                         const Bitboard& diagonal);

// 1 when a move kept from another position (transposition table, killers) can
// be played here. Besides the rules it rejects every move no generator could
// have produced in this position - wrong bytes, squares off the board, knight,
// king or pawn steps that wrap across the edge, a pawn reaching the last rank
// without a Knight..Queen promotion - so a torn hash entry cannot corrupt the
// board. Every generated move is accepted.
int is_valid_move(Board& board, Move move);

// Debugging aid: prints "fails sanity", "not found" or "king en prise" on
// standard output and returns 0, or returns 1 for a legal move.
int check_move_legality(const Board& board, int start, int dest);
