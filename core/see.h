// Static exchange evaluation: the material balance, for the side to move, of
// a capture (or promotion) and the best sequence of recaptures on its square,
// found without making any move.
#pragma once

#include "core/types.h"

class Board;

// Balance in centipawns from the mover's view. The move must be a move of the
// side to move with its bytes filled as the generators fill them.
int see(const Board& board, Move move);
