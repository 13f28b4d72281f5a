// Pseudo-legal move generation.
//
// Each generator writes the moves of the side to move into the caller's array,
// from its start, and returns how many it wrote. Moves may still leave the
// mover's king attacked; callers test legality afterwards with
// Board::isLegalAfterMove. Three things are already filtered here: castling is
// generated only when it is legal, king moves never go next to the enemy king,
// and the evasion generators drop moves of pinned pieces and king moves to
// attacked squares.
//
// The write order of every generator is fixed: the picker hands moves out in
// it, equal scores keep it when sorted, and the opening book stores indices
// into the repeatable order of generate_all_moves. Do not reorder anything.
//
// The staged picker MoveGenerator (core/movepick.h) owns the board pointer, the
// ply and the three check fields; its members generateCaptures,
// generateNonCaptures, generateChecks, generateEvasionCaptures,
// generateEvasionNonCaptures, generateKingEvasions, generateEvasions,
// generateAll, generateAllMoves and sortMoves forward to these functions:
//
//   int generateCaptures(Move* m) { return generate_captures(*board, ply, m); }
//   int generateNonCaptures(Move* m) { return generate_non_captures(*board, m); }
//   int generateChecks(Move* m) { return generate_checks(*board, m); }
//   int generateEvasionCaptures(Move* m) {
//     return generate_evasion_captures(*board, m, checkers, checkerCount, checkerSquare); }
//   int generateEvasionNonCaptures(Move* m) {
//     return generate_evasion_non_captures(*board, m, checkers, checkerCount, checkerSquare); }
//   int generateKingEvasions(Move* m, Bitboard targets) {
//     return generate_king_evasions(*board, m, targets, checkers, checkerCount, checkerSquare); }
//   int generateEvasions(Move* m) {
//     return generate_evasions(*board, m, checkers, checkerCount, checkerSquare); }
//   int generateAll(Move* m) {
//     return generate_all(*board, m, ply, checkers, checkerCount, checkerSquare); }
//   int generateAllMoves(Move* m, int repeatable) {
//     return generate_all_moves(*board, m, repeatable, ply, checkers, checkerCount, checkerSquare); }
//   static void sortMoves(Move* m, int* scores, int n) { sort_moves(m, scores, n); }
#pragma once

#include "core/types.h"

class Board;

// Room for every move of any position that can arise in a game (the most
// known is 218). Every array handed to a generator must hold this many moves.
// A FEN can stack up more pieces than a game allows; for such a position the
// generators stop writing before the array's end (dropping the remaining
// moves) rather than overrun it.
constexpr int MaxMoves = 256;

// Captures, promotions (also without capture) and en-passant captures.
// Above ply 0 promotions are only to Queen and Knight.
int generate_captures(const Board& board, int ply, Move* moves);

// Castling and every move to an empty square except promotions.
int generate_non_captures(Board& board, Move* moves);

// Moves to empty squares that give direct check (no promotions, castling or
// king moves); used by the quiescence search.
int generate_checks(const Board& board, Move* moves);

// First half of the check evasions: captures of a single checker (by pinned
// pieces excepted) and king captures. Sets the three check fields, which the
// second half and generate_king_evasions read.
int generate_evasion_captures(const Board& board, Move* moves, Bitboard& checkers, int& checkerCount,
                              int& checkerSquare);

// Second half of the check evasions: interpositions against a single sliding
// checker, then king moves to empty squares. Needs the check fields written by
// generate_evasion_captures on the same position. It may be given the array
// position right behind the first half's moves.
int generate_evasion_non_captures(const Board& board, Move* moves, Bitboard checkers, int checkerCount,
                                  int checkerSquare);

// King moves onto squares of targets that are not attacked and do not stay on
// a checking slider's line.
int generate_king_evasions(const Board& board, Move* moves, Bitboard targets, Bitboard checkers,
                           int checkerCount, int checkerSquare);

// Both halves of the evasions, one behind the other.
int generate_evasions(const Board& board, Move* moves, Bitboard& checkers, int& checkerCount,
                      int& checkerSquare);

// The evasions when the side to move is in check, otherwise captures followed
// by non-captures.
int generate_all(Board& board, Move* moves, int ply, Bitboard& checkers, int& checkerCount,
                 int& checkerSquare);
int generate_all(Board& board, Move* moves, int ply = 0);

// As generate_all; with repeatable set the moves are then sorted into the
// fixed order that the opening book's move indices refer to.
int generate_all_moves(Board& board, Move* moves, int repeatable, int ply, Bitboard& checkers,
                       int& checkerCount, int& checkerSquare);
int generate_all_moves(Board& board, Move* moves, int repeatable, int ply = 0);

// The legal moves of the position in generation order (generate_all at ply
// 0, each move made on a copy of the board and kept when isLegalAfterMove
// passes it). For the move text and other callers outside the search.
int generate_legal_moves(const Board& board, Move* moves);

// Shell sort of the first n moves with their parallel scores, highest score
// first. Equal scores are never exchanged, so the result for them depends on
// the input order (the repeatable order relies on this). Any n is allowed.
void sort_moves(Move* moves, int* scores, int n);

// Stable sort of the first n moves with their parallel keys, highest key
// first; equal keys keep their order (used where the lists are short).
void sort_moves_stable(Move* moves, int* keys, int n);
