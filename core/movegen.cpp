// Pseudo-legal move generation on bitboards. The order in which each
// generator writes its moves is part of its contract (see movegen.h).
#include "core/movegen.h"

#include <cstdint>
#include <iostream>

#include "core/attacks.h"
#include "core/board.h"
#include "core/legal.h"

namespace {

// Gap sequence of the shell sort; 0 ends it.
constexpr int SortGaps[8] = {0, 1, 4, 10, 23, 57, 132, 301};

inline Move make(int start, int dest, int piece, int promo, int captured, int type) {
  return CreateMove(start, dest, piece, promo, captured, type);
}

// Every generator writes below a limit: before the moves of one piece (at
// most 27) or of one pawn destination (at most 4) it checks that they fit,
// and stops writing when they do not. No position reachable in a game comes
// near it (the most is 218 moves), but a FEN may stack up pieces without
// limit, and the caller's array must never be overrun.
constexpr int PieceRoom = 28;
// Written as a pointer comparison: the limit is computed once per loop.
inline bool no_room(const Move* m, const Move* end) { return m > end - PieceRoom; }

// Evasion non-captures are written behind the evasion captures of the same
// array (at most one per attacker of one square, each pawn four times, plus
// the king): their own limit leaves room for those.
constexpr int EvasionCaptureRoom = 64;

// Promotion pieces in the order each generator writes them.
constexpr int CapturePromotions[4] = {Queen, Knight, Rook, Bishop};  // ply 0; above it the first two
constexpr int EvasionPromotions[4] = {Queen, Rook, Knight, Bishop};

inline Bitboard last_rank(int side) { return RankMask[side == White ? 7 : 0]; }

// One step forward for the side's pawns, a set at a time.
inline Bitboard push(const Bitboard& b, int side) { return side == White ? b << 8 : b >> 8; }

// Takes the lowest square out of a non-empty set held as a plain word (the
// same order as the Bitboard walk). Unsigned, so that it widens into a move
// without a sign extension.
inline unsigned pop_square(uint64_t& b) {
  const unsigned sq = unsigned(__builtin_ctzll(b));
  b &= b - 1;
  return sq;
}

// Moves from one square to each member of targets, lowest first.
inline Move* add_targets(Move* m, const Board& b, int from, int piece, const Bitboard& targets) {
  const Move base = make(from, 0, piece, 0, 0, NormalMove);
  for (uint64_t t = targets.value(); t;) {
    const unsigned to = pop_square(t);
    *m++ = base | (Move(to) << 8) | (Move(unsigned(TypeOfPiece(b.contents[to]))) << 32);
  }
  return m;
}

// The same onto empty squares: nothing to look up.
inline Move* add_quiet_targets(Move* m, int from, int piece, const Bitboard& targets) {
  const Move base = make(from, 0, piece, 0, 0, NormalMove);
  for (uint64_t t = targets.value(); t;) *m++ = base | (Move(pop_square(t)) << 8);
  return m;
}

// Pawn captures in one diagonal direction: step is the square difference
// from start to destination, wrapped the file that a shift across the board
// edge lands on.
inline Move* pawn_captures(Move* m, Move* end, const Board& b, int side, int step, const Bitboard& wrapped,
                           int promotions) {
  const Bitboard enemy = b.occupied[1 - side];
  Bitboard targets =
      step > 0 ? andNot(b.pawns[side] << step, wrapped) : andNot(b.pawns[side] >> -step, wrapped);
  targets &= enemy;
  const Bitboard promoting = last_rank(side);
  while (targets) {
    if (no_room(m, end)) return m;
    const int to = pop_square(targets);
    const int from = to - step;
    const int cap = TypeOfPiece(b.contents[to]);
    if (promoting.isSet(to)) {
      for (int i = 0; i < promotions; ++i) *m++ = make(from, to, Pawn, CapturePromotions[i], cap, Promotion);
    } else {
      *m++ = make(from, to, Pawn, 0, cap, NormalMove);
    }
  }
  return m;
}

// Quiet: the targets are empty squares.
template <bool Quiet>
inline Move* add_moves(Move* m, const Board& b, int from, int piece, const Bitboard& targets) {
  return Quiet ? add_quiet_targets(m, from, piece, targets) : add_targets(m, b, from, piece, targets);
}

// The attack sets of the side's sliders by start square, looked up once when
// one position's captures and non-captures are generated together (the
// lookups miss the cache often enough to be worth sharing).
// Plain words, not Bitboard: the array must not be zeroed on every call.
struct SliderSets {
  uint64_t diagonal[64];
  uint64_t straight[64];
  // The union of each kind: a loop whose pieces can reach none of its
  // targets writes nothing and is skipped (no slider capture is the rule,
  // and blocked rooks are common).
  uint64_t diagonalReach, straightReach;
  uint64_t knightReach;  // the same for the knights' capture loop
};

inline void fill_slider_sets(const Board& b, int side, SliderSets& sets) {
  const Bitboard occupancy = b.allOccupied;
  uint64_t reach = 0;
  for (uint64_t p = (b.bishops[side] | b.queens[side]).value(); p;) {
    const int sq = pop_square(p);
    reach |= sets.diagonal[sq] = bishop_attacks(sq, occupancy).value();
  }
  sets.diagonalReach = reach;
  reach = 0;
  for (uint64_t p = (b.rooks[side] | b.queens[side]).value(); p;) {
    const int sq = pop_square(p);
    reach |= sets.straight[sq] = rook_attacks(sq, occupancy).value();
  }
  sets.straightReach = reach;
  reach = 0;
  for (uint64_t p = b.knights[side].value(); p;) reach |= KnightAttacks[pop_square(p)].value();
  sets.knightReach = reach;
}

// Bishops and queens (diagonal) or rooks and queens (straight) together,
// lowest square first, onto targets; sets, when given, holds their attacks.
template <bool Diagonal, bool Quiet>
inline Move* slider_moves(Move* m, Move* end, const Board& b, int side, const Bitboard& targets,
                          const SliderSets* sets) {
  if (sets && !((Diagonal ? sets->diagonalReach : sets->straightReach) & targets.value())) return m;
  Bitboard pieces = Diagonal ? b.bishops[side] | b.queens[side] : b.rooks[side] | b.queens[side];
  while (pieces) {
    if (no_room(m, end)) return m;
    const int from = pop_square(pieces);
    const Bitboard att = sets       ? Bitboard::from64(Diagonal ? sets->diagonal[from] : sets->straight[from])
                         : Diagonal ? bishop_attacks(from, b.allOccupied)
                                    : rook_attacks(from, b.allOccupied);
    m = add_moves<Quiet>(m, b, from, TypeOfPiece(b.contents[from]), att & targets);
  }
  return m;
}

template <bool Quiet>
inline Move* knight_moves(Move* m, Move* end, const Board& b, int side, const Bitboard& targets) {
  Bitboard pieces = b.knights[side];
  while (pieces) {
    if (no_room(m, end)) return m;
    const int from = pop_square(pieces);
    m = add_moves<Quiet>(m, b, from, Knight, KnightAttacks[from] & targets);
  }
  return m;
}

// King steps onto targets, never next to the enemy king.
template <bool Quiet>
inline Move* king_moves(Move* m, Move* end, const Board& b, int side, Bitboard targets) {
  const int k = b.kingSquare[side];
  if (k == InvalidSquare || no_room(m, end)) return m;
  const int enemyKing = b.kingSquare[1 - side];
  targets &= KingAttacks[k];
  if (enemyKing != InvalidSquare) targets = andNot(targets, KingAttacks[enemyKing]);
  return add_moves<Quiet>(m, b, k, King, targets);
}

// The attack set of a piece used for interpositions and checks.
inline Bitboard piece_attacks(int type, int sq, const Bitboard& occupancy) {
  switch (type) {
    case Knight:
      return KnightAttacks[sq];
    case Bishop:
      return bishop_attacks(sq, occupancy);
    case Rook:
      return rook_attacks(sq, occupancy);
    case Queen:
      return queen_attacks(sq, occupancy);
    default:
      return Bitboard();
  }
}

// Pawn single steps onto the squares of single, each followed by the double
// step of the same pawn when its destination is in doubles.
template <bool CheckRoom>
inline Move* pawn_advances(Move* m, Move* end, int side, const Bitboard& single, const Bitboard& doubles) {
  const int forward = 8 * PawnRankStep[side];
  // A pawn move from its single-step square: the square in both square bytes,
  // base corrects the start square and adds the piece. The double step only
  // adds a rank to the destination.
  const Move base = (Move(Pawn) << 16) - Move(forward);
  const Move doubleStep = Move(int64_t(forward) * 256);
  // The double steps by the square of their single step.
  const uint64_t doubleFrom = side == White ? doubles.value() >> 8 : doubles.value() << 8;
  for (uint64_t t = single.value(); t;) {
    if (CheckRoom && no_room(m, end)) break;
    const unsigned to = pop_square(t);
    const Move move = ((Move(to) << 8) | to) + base;
    m[0] = move;
    // The double step is written in any case and kept only when possible.
    m[1] = move + doubleStep;
    m += 1 + ((doubleFrom >> to) & 1);
  }
  return m;
}

// The generators proper, writing from m up to the limit end; each returns
// the end of what it wrote.

Move* captures(const Board& b, int ply, Move* m, Move* end, const SliderSets* sets = nullptr) {
  const int side = b.side;
  const Bitboard enemy = b.occupied[1 - side];
  const int promotions = ply > 0 ? 2 : 4;

  // Pawn captures, first diagonal then second (White +7 then +9, Black -7
  // then -9); the mask drops destinations that wrapped across the edge.
  if (side == White) {
    m = pawn_captures(m, end, b, side, 7, FileMask[7], promotions);
    m = pawn_captures(m, end, b, side, 9, FileMask[0], promotions);
  } else {
    m = pawn_captures(m, end, b, side, -7, FileMask[0], promotions);
    m = pawn_captures(m, end, b, side, -9, FileMask[7], promotions);
  }

  // Promotions without capture.
  Bitboard advances = andNot(push(b.pawns[side], side) & last_rank(side), b.allOccupied);
  const int forward = 8 * PawnRankStep[side];
  while (advances && !no_room(m, end)) {
    const int to = pop_square(advances);
    for (int i = 0; i < promotions; ++i)
      *m++ = make(to - forward, to, Pawn, CapturePromotions[i], 0, Promotion);
  }

  // En passant: the pawn beside the victim toward the h-file first.
  const int ep = b.state.epSquare;
  if (ep != InvalidSquare && !no_room(m, end)) {
    const int to = ep + forward;
    const int own = PieceCodeTable[Pawn][side];
    if (b.contents[to] == 0) {
      if (File(ep) != 7 && b.contents[ep + 1] == own) *m++ = make(ep + 1, to, Pawn, 0, Pawn, EnPassant);
      if (File(ep) != 0 && b.contents[ep - 1] == own) *m++ = make(ep - 1, to, Pawn, 0, Pawn, EnPassant);
    }
  }

  if (!sets || (sets->knightReach & enemy.value())) m = knight_moves<false>(m, end, b, side, enemy);
  m = slider_moves<true, false>(m, end, b, side, enemy, sets);
  m = slider_moves<false, false>(m, end, b, side, enemy, sets);
  return king_moves<false>(m, end, b, side, enemy);
}

Move* non_captures(Board& b, Move* m, Move* end, const SliderSets* sets = nullptr) {
  const int side = b.side, enemy = 1 - side;
  const Bitboard empty = ~b.allOccupied;
  const int k = b.kingSquare[side];
  const int status = b.state.castleStatus[side];

  // Castling, only when legal: not in check, the king's path free and not
  // attacked (on the queen side the b-file square may be attacked).
  if (k != InvalidSquare && (KingSideAllowed[status] || QueenSideAllowed[status]) && !no_room(m, end)) {
    if (KingSideAllowed[status] && File(k) <= 5 && b.contents[k + 1] == 0 && b.contents[k + 2] == 0 &&
        !b.getCheckStatus() && !b.isAttacked(k + 1, enemy) && !b.isAttacked(k + 2, enemy))
      *m++ = make(k, k + 2, King, 0, 0, KCastle);
    if (QueenSideAllowed[status] && File(k) >= 3 && b.contents[k - 1] == 0 && b.contents[k - 2] == 0 &&
        b.contents[k - 3] == 0 && !b.getCheckStatus() && !b.isAttacked(k - 1, enemy) &&
        !b.isAttacked(k - 2, enemy))
      *m++ = make(k, k - 2, King, 0, 0, QCastle);
  }

  m = knight_moves<true>(m, end, b, side, empty);
  m = king_moves<true>(m, end, b, side, empty);
  m = slider_moves<true, true>(m, end, b, side, empty, sets);
  m = slider_moves<false, true>(m, end, b, side, empty, sets);

  // Pawn advances in order of the square in front, each single step followed
  // by the double step of the same pawn.
  const Bitboard single = andNot(push(b.pawns[side], side) & empty, last_rank(side));
  const Bitboard doubles = push(single & RankMask[side == White ? 2 : 5], side) & empty;
  // Room for two moves of every square in front is checked once (the usual
  // case); only a crowded array needs the check per pawn.
  if (end - m >= PieceRoom + 2 * 48) return pawn_advances<false>(m, end, side, single, doubles);
  return pawn_advances<true>(m, end, side, single, doubles);
}

// An en-passant capture empties two squares of one rank or diagonal: the
// king is safe only if no enemy slider sees it once both pawns are gone and
// the capturing pawn stands on its new square.
bool en_passant_keeps_king_safe(const Board& b, int from, int to, int victim) {
  const int side = b.side, enemy = 1 - side;
  const int k = b.kingSquare[side];
  if (k == InvalidSquare) return true;
  Bitboard occupancy = b.allOccupied;
  occupancy.clear(from);
  occupancy.clear(victim);
  occupancy.set(to);
  return (rook_attacks(k, occupancy) & b.lineSliders(enemy)).isClear() &&
         (bishop_attacks(k, occupancy) & b.diagSliders(enemy)).isClear();
}

Move* king_evasions(const Board& b, Move* m, Move* end, Bitboard targets, Bitboard checkers, int checkerCount,
                    int checkerSquare) {
  const int side = b.side, enemy = 1 - side;
  const int k = b.kingSquare[side];
  if (k == InvalidSquare || no_room(m, end)) return m;
  Bitboard candidates = andNot(KingAttacks[k] & targets, b.allPawnAttacks(enemy));
  const int enemyKing = b.kingSquare[enemy];
  if (enemyKing != InvalidSquare) candidates = andNot(candidates, KingAttacks[enemyKing]);

  // Sliding checkers: the king cannot step away along their line.
  Bitboard sliders;
  for (Bitboard c = checkers; c;) {
    const int sq = pop_square(c);
    if (SliderPiece[b.contents[sq]]) sliders.set(sq);
  }
  while (candidates) {
    const int to = pop_square(candidates);
    if (checkerCount <= 1 && to == checkerSquare) continue;  // taken by the capture half
    bool behind = false;
    for (Bitboard c = sliders; c && !behind;) {
      const int sq = pop_square(c);
      const int step = Directions[sq][to];
      behind = step != 0 && k + step == to;
    }
    if (behind || b.isAttacked(to, enemy)) continue;
    *m++ = make(k, to, King, 0, TypeOfPiece(b.contents[to]), NormalMove);
  }
  return m;
}

Move* evasion_captures(const Board& b, Move* m, Move* end, Bitboard& checkers, int& checkerCount,
                       int& checkerSquare) {
  const int side = b.side, enemy = 1 - side;
  const int k = b.kingSquare[side];
  checkers = b.attackersOf(k, enemy);
  checkerCount = bit_count(checkers);
  // Only a single checker has a square; anything else must not be mistaken
  // for one by the king evasions.
  checkerSquare = InvalidSquare;
  if (checkers.isClear()) std::cout << b << std::endl;
  if (checkerCount != 1)
    return king_evasions(b, m, end, b.occupied[enemy], checkers, checkerCount, checkerSquare);

  const int target = first_square(checkers);
  checkerSquare = target;
  const int cap = TypeOfPiece(b.contents[target]);
  const bool promoting = last_rank(side).isSet(target);
  Bitboard takers = b.attackersOf(target, side);
  while (takers && !no_room(m, end)) {
    const int from = pop_square(takers);
    if (from == k) {
      if (!b.isAttacked(target, enemy)) *m++ = make(k, target, King, 0, cap, NormalMove);
      continue;
    }
    const int code = b.contents[from];
    if (b.isPinned(side, code, from, target)) continue;
    const int type = TypeOfPiece(code);
    if (type == Pawn && promoting) {
      for (int promo : EvasionPromotions) *m++ = make(from, target, Pawn, promo, cap, Promotion);
    } else {
      *m++ = make(from, target, type, 0, cap, NormalMove);
    }
  }

  // A checking pawn that has just made a double step may be taken en passant.
  if (target == b.state.epSquare && !no_room(m, end)) {
    const int own = PieceCodeTable[Pawn][side];
    const int to = target + 8 * PawnRankStep[side];
    if (b.contents[to] == 0) {
      const int besides[2] = {File(target) != 7 ? target + 1 : InvalidSquare,
                              File(target) != 0 ? target - 1 : InvalidSquare};
      for (int from : besides) {
        if (from == InvalidSquare || b.contents[from] != own) continue;
        if (en_passant_keeps_king_safe(b, from, to, target)) *m++ = make(from, to, Pawn, 0, Pawn, EnPassant);
      }
    }
  }

  return king_evasions(b, m, end, b.occupied[enemy], checkers, checkerCount, checkerSquare);
}

Move* evasion_non_captures(const Board& b, Move* m, Move* end, Bitboard checkers, int checkerCount,
                           int checkerSquare) {
  const int side = b.side;
  const int k = b.kingSquare[side];
  if (checkerCount == 1 && k != InvalidSquare && SliderPiece[b.contents[checkerSquare]]) {
    const Bitboard between = squares_between(b, k, checkerSquare);
    if (between) {
      const int forward = 8 * PawnRankStep[side];
      const int own = PieceCodeTable[Pawn][side];
      const Bitboard empty = ~b.allOccupied;
      const Bitboard single = push(b.pawns[side], side) & empty;

      // Pawn steps into the line.
      Bitboard targets = single & between;
      while (targets && !no_room(m, end)) {
        const int to = pop_square(targets);
        const int from = to - forward;
        if (b.isPinned(side, own, from, to)) continue;
        if (last_rank(side).isSet(to)) {
          for (int promo : EvasionPromotions) *m++ = make(from, to, Pawn, promo, 0, Promotion);
        } else {
          *m++ = make(from, to, Pawn, 0, 0, NormalMove);
        }
      }
      targets = push(single & RankMask[side == White ? 2 : 5], side) & empty & between;
      while (targets && !no_room(m, end)) {
        const int to = pop_square(targets);
        const int from = to - 2 * forward;
        if (!b.isPinned(side, own, from, to)) *m++ = make(from, to, Pawn, 0, 0, NormalMove);
      }

      // Pieces into the line, lowest square first (the king excluded).
      Bitboard pieces = andNot(b.occupied[side], b.pawns[side]);
      pieces.clear(k);
      while (pieces && !no_room(m, end)) {
        const int from = pop_square(pieces);
        const int code = b.contents[from];
        Bitboard to = piece_attacks(TypeOfPiece(code), from, b.allOccupied) & between;
        while (to) {
          const int dest = pop_square(to);
          if (!b.isPinned(side, code, from, dest))
            *m++ = make(from, dest, TypeOfPiece(code), 0, 0, NormalMove);
        }
      }
    }
  }
  return king_evasions(b, m, end, ~b.allOccupied, checkers, checkerCount, checkerSquare);
}

Move* all_moves(Board& b, int ply, Move* m, Move* end, Bitboard& checkers, int& checkerCount,
                int& checkerSquare) {
  if (b.getCheckStatus() == InCheck) {
    m = evasion_captures(b, m, end, checkers, checkerCount, checkerSquare);
    return evasion_non_captures(b, m, end, checkers, checkerCount, checkerSquare);
  }
  SliderSets sets;
  fill_slider_sets(b, b.side, sets);
  return non_captures(b, captures(b, ply, m, end, &sets), end, &sets);
}

}  // namespace

int generate_captures(const Board& b, int ply, Move* moves) {
  return int(captures(b, ply, moves, moves + MaxMoves) - moves);
}

int generate_non_captures(Board& b, Move* moves) {
  return int(non_captures(b, moves, moves + MaxMoves) - moves);
}

int generate_checks(const Board& b, Move* moves) {
  Move* m = moves;
  Move* const end = moves + MaxMoves;
  const int side = b.side;
  const int e = b.kingSquare[1 - side];
  if (e == InvalidSquare) return 0;
  const Bitboard empty = ~b.allOccupied;
  const Bitboard occ = b.allOccupied;
  const Bitboard diagonalChecks = bishop_attacks(e, occ) & empty;
  const Bitboard straightChecks = rook_attacks(e, occ) & empty;

  // Pieces, lowest square first, onto the squares from which they would
  // attack the enemy king.
  Bitboard pieces = andNot(b.occupied[side], b.pawns[side]);
  while (pieces && !no_room(m, end)) {
    const int from = pop_square(pieces);
    const int type = TypeOfPiece(b.contents[from]);
    Bitboard targets;
    switch (type) {
      case Knight:
        targets = KnightAttacks[from] & KnightAttacks[e] & empty;
        break;
      case Bishop:
        targets = bishop_attacks(from, occ) & diagonalChecks;
        break;
      case Rook:
        targets = rook_attacks(from, occ) & straightChecks;
        break;
      case Queen:
        targets = queen_attacks(from, occ) & (diagonalChecks | straightChecks);
        break;
      default:
        continue;
    }
    m = add_targets(m, b, from, type, targets);
  }

  // Pawn advances onto squares from which a pawn attacks the king (at most
  // two squares attack it).
  const int forward = 8 * PawnRankStep[side];
  const Bitboard checkSquares = PawnAttacks[e][side];
  const Bitboard single = andNot(push(b.pawns[side], side) & empty, last_rank(side));
  if (no_room(m, end)) return int(m - moves);
  Bitboard targets = single & checkSquares;
  while (targets) {
    const int to = pop_square(targets);
    *m++ = make(to - forward, to, Pawn, 0, 0, NormalMove);
  }
  targets = push(single & RankMask[side == White ? 2 : 5], side) & empty & checkSquares;
  while (targets) {
    const int to = pop_square(targets);
    *m++ = make(to - 2 * forward, to, Pawn, 0, 0, NormalMove);
  }
  return int(m - moves);
}

int generate_king_evasions(const Board& b, Move* moves, Bitboard targets, Bitboard checkers, int checkerCount,
                           int checkerSquare) {
  return int(king_evasions(b, moves, moves + MaxMoves, targets, checkers, checkerCount, checkerSquare) -
             moves);
}

int generate_evasion_captures(const Board& b, Move* moves, Bitboard& checkers, int& checkerCount,
                              int& checkerSquare) {
  return int(evasion_captures(b, moves, moves + MaxMoves, checkers, checkerCount, checkerSquare) - moves);
}

int generate_evasion_non_captures(const Board& b, Move* moves, Bitboard checkers, int checkerCount,
                                  int checkerSquare) {
  Move* const end = moves + (MaxMoves - EvasionCaptureRoom);
  return int(evasion_non_captures(b, moves, end, checkers, checkerCount, checkerSquare) - moves);
}

int generate_evasions(const Board& b, Move* moves, Bitboard& checkers, int& checkerCount,
                      int& checkerSquare) {
  Move* const end = moves + MaxMoves;
  Move* m = evasion_captures(b, moves, end, checkers, checkerCount, checkerSquare);
  return int(evasion_non_captures(b, m, end, checkers, checkerCount, checkerSquare) - moves);
}

int generate_all(Board& b, Move* moves, int ply, Bitboard& checkers, int& checkerCount, int& checkerSquare) {
  return int(all_moves(b, ply, moves, moves + MaxMoves, checkers, checkerCount, checkerSquare) - moves);
}

int generate_all(Board& b, Move* moves, int ply) {
  Bitboard checkers;
  int count = 0, square = InvalidSquare;
  return generate_all(b, moves, ply, checkers, count, square);
}

int generate_all_moves(Board& b, Move* moves, int repeatable, int ply, Bitboard& checkers, int& checkerCount,
                       int& checkerSquare) {
  const int n = generate_all(b, moves, ply, checkers, checkerCount, checkerSquare);
  if (repeatable) {
    // The book's move indices refer to this order: start + 128 * destination,
    // with Rook, Queen and Bishop promotions masked as below (Knight
    // promotions keep the plain key).
    int keys[MaxMoves];
    for (int i = 0; i < n; ++i) {
      int key = StartSquare(moves[i]) + 128 * DestSquare(moves[i]);
      switch (PromoteTo(moves[i])) {
        case Rook:
          key &= 0x8000;
          break;
        case Queen:
          key &= 0xB000;
          break;
        case Bishop:
          key &= 0x4000;
          break;
        default:
          break;
      }
      keys[i] = key;
    }
    sort_moves(moves, keys, n);
  }
  return n;
}

int generate_all_moves(Board& b, Move* moves, int repeatable, int ply) {
  Bitboard checkers;
  int count = 0, square = InvalidSquare;
  return generate_all_moves(b, moves, repeatable, ply, checkers, count, square);
}

int generate_legal_moves(const Board& board, Move* moves) {
  Board copy(board);
  Move all[MaxMoves];
  const int n = generate_all(copy, all, 0);
  int legal = 0;
  for (int i = 0; i < n; ++i) {
    const PositionState saved = copy.state;
    copy.doMove(all[i]);
    if (copy.isLegalAfterMove(all[i])) moves[legal++] = all[i];
    copy.undoMove(all[i], saved);
  }
  return legal;
}

void sort_moves(Move* moves, int* scores, int n) {
  if (n == 2) {
    if (scores[0] < scores[1]) {
      const Move m = moves[0];
      moves[0] = moves[1];
      moves[1] = m;
      const int s = scores[0];
      scores[0] = scores[1];
      scores[1] = s;
    }
    return;
  }
  // Start below the first gap that reaches n; lists longer than the table
  // simply use every gap.
  int k = 1;
  if (n >= 2) {
    k = 2;
    while (k < 8 && SortGaps[k] < n) ++k;
  }
  for (int i = k - 1; i >= 1; --i) {
    const int gap = SortGaps[i];
    // Each element is held aside and the lower ones shifted up, rather than
    // swapped step by step: the same exchanges, half the stores.
    for (int j = gap; j < n; ++j) {
      const Move m = moves[j];
      const int s = scores[j];
      int pos = j;
      for (; pos >= gap && scores[pos - gap] < s; pos -= gap) {
        moves[pos] = moves[pos - gap];
        scores[pos] = scores[pos - gap];
      }
      moves[pos] = m;
      scores[pos] = s;
    }
  }
}

// Insertion sort: stable like the exchange sort it replaces, so the order is
// the same, but each move is moved once instead of bubbled pass by pass.
void sort_moves_stable(Move* moves, int* keys, int n) {
  for (int i = 1; i < n; ++i) {
    const int key = keys[i];
    const Move move = moves[i];
    int j = i;
    for (; j > 0 && keys[j - 1] < key; --j) {
      keys[j] = keys[j - 1];
      moves[j] = moves[j - 1];
    }
    keys[j] = key;
    moves[j] = move;
  }
}
