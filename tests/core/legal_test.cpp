// Attack, check, pin and legality tests, and the validity test that guards
// the search against moves from other positions.
#include <gtest/gtest.h>

#include <string>

#include "tests/core/rules_support.h"

namespace {

// Each test sets up small FEN positions with board_from, names squares through sq and compares the
// board's answers with values worked out by hand. The tests with a Case table build a new Board
// for each row, so a doMove in one row cannot reach the next. The time of the question matters:
// givesCheck and is_valid_move are asked before the move is made, isLegalAfterMove,
// checkStatusAfter and movedPieceAttacks after doMove. Moves that should exist are found from
// their text by move_of, while impossible ones are put together with CreateMove.
int sq(const char* name) { return parse_square(name); }

// The second argument names the attacking side, whoever is to move: White is to move here, yet
// Black's pawn is asked about.
TEST(Attacks, IsAttacked) {
  const Board b = board_from("4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
  // An invalid square answers 0 for "not attacked".
  EXPECT_EQ(b.isAttacked(InvalidSquare, White), 0);
  EXPECT_EQ(b.isAttacked(sq("d2"), White), 1);  // the king next to it
  EXPECT_EQ(b.isAttacked(sq("c4"), Black), 1);  // pawn diagonally forward
  EXPECT_EQ(b.isAttacked(sq("e4"), Black), 1);
  EXPECT_EQ(b.isAttacked(sq("d4"), Black), 0);  // not straight ahead
  EXPECT_EQ(b.isAttacked(sq("c6"), Black), 0);  // nor backwards
}

TEST(Attacks, AttackersAndFirstAttackers) {
  const Board b = board_from("4k3/8/8/3r4/8/2N5/1B6/3RK3 w - - 0 1");
  const int d5 = sq("d5");
  // The rook reaches d5 over the empty d2, d3 and d4. The bishop on b2 is left out because its
  // diagonal runs through c3 and d4, not d5.
  EXPECT_EQ(b.attackersOf(d5, White), SquareMask[sq("c3")] | SquareMask[sq("d1")]);
  Bitboard out;
  // firstAttackers stops at the first kind of piece that attacks the square, so out lacks the rook
  // on d1 although attackersOf reports it. Use it to learn whether there is an attacker, not to
  // count them.
  EXPECT_EQ(b.firstAttackers(d5, White, out), 1);
  EXPECT_EQ(out, SquareMask[sq("c3")]);  // knights come before sliders
  EXPECT_EQ(b.firstAttackers(sq("h5"), White, out), 0);
  EXPECT_EQ(b.attackersOf(sq("d2"), White), SquareMask[sq("d1")] | SquareMask[sq("e1")]);  // the king counts
}

// leastValuableAttacker does not look for attackers itself: it picks one square from the set it is
// given, so the caller chooses the candidates.
TEST(Attacks, LeastValuableAttacker) {
  const Board b = board_from("4k3/8/8/8/8/2N5/1B6/4K3 w - - 0 1");
  const Bitboard knightAndBishop = SquareMask[sq("c3")] | SquareMask[sq("b2")];
  // The choice goes by piece type, not by square number: b2 is square 9 and c3 is 18, yet the
  // knight on c3 wins.
  EXPECT_EQ(b.leastValuableAttacker(knightAndBishop, White), sq("c3"));
  EXPECT_EQ(b.leastValuableAttacker(SquareMask[sq("e1")], White), sq("e1"));
  EXPECT_EQ(b.leastValuableAttacker(Bitboard(), White), InvalidSquare);
  // The set is also filtered by side. Both pieces are White's, so for Black nothing remains and
  // the result is the same as for an empty set.
  EXPECT_EQ(b.leastValuableAttacker(knightAndBishop, Black), InvalidSquare);
}

// The first square holds the piece in front, the second is the target. The answer is the slider
// that would bear on the target once the front piece is gone: from d1 through d4 the line goes on
// over d5 and d6 to the rook on d7.
TEST(Attacks, XrayAttackers) {
  EXPECT_EQ(board_from("k7/3R4/8/8/3R4/8/8/3K4 w - - 0 1").xrayAttackers(sq("d4"), sq("d1"), White),
            SquareMask[sq("d7")]);
  // The pawn on d6 now stands between d4 and d7, so lifting the d4 rook uncovers nothing.
  EXPECT_TRUE(
      board_from("k7/3R4/3p4/8/3R4/8/8/3K4 w - - 0 1").xrayAttackers(sq("d4"), sq("d1"), White).isClear());
  // Diagonals: a queen behind a bishop; not on a line at all gives nothing.
  const Board b = board_from("4k3/8/8/8/8/2Q5/1B6/4K3 w - - 0 1");
  EXPECT_EQ(b.xrayAttackers(sq("b2"), sq("a1"), White), SquareMask[sq("c3")]);
  EXPECT_TRUE(b.xrayAttackers(sq("b2"), sq("c4"), White).isClear());
}

TEST(Attacks, PawnAttacksAndXraySets) {
  Board start;
  // RankMask counts from 0: pawns on the second rank attack the third, which is index 2, and
  // Black's attack the sixth, index 5.
  EXPECT_EQ(start.allPawnAttacks(White), RankMask[2]);
  EXPECT_EQ(start.allPawnAttacks(Black), RankMask[5]);
  // Edge pawns have one capture square each. Without a file mask the shifts would wrap: a2 is 8,
  // and 8 + 7 = 15 is h2; h7 is 55, and 55 - 7 = 48 is a7.
  const Board edge = board_from("4k3/7p/8/8/8/8/P7/4K3 w - - 0 1");
  EXPECT_EQ(edge.allPawnAttacks(White), SquareMask[sq("b3")]);
  EXPECT_EQ(edge.allPawnAttacks(Black), SquareMask[sq("g6")]);

  Board b = board_from("4k3/8/8/8/R2R3Q/8/8/4K3 w - - 0 1");
  // Kept to show that asking for x-ray attacks leaves the board's occupancy as it was, even though
  // the answer ignores some of White's pieces.
  const Bitboard before = b.allOccupied;
  // With White's rooks and queens taken off, a rook on a4 sees the whole rank.
  EXPECT_EQ(b.rookXrayAttacks(sq("a4"), White) & RankMask[3], andNot(RankMask[3], SquareMask[sq("a4")]));
  EXPECT_EQ(b.allOccupied, before);
  // A bishop sees through its own queen, not through other pieces.
  Board q = board_from("4k3/8/8/8/8/8/3Q4/2B1K3 w - - 0 1");
  EXPECT_TRUE(q.bishopXrayAttacks(sq("c1"), White).isSet(sq("h6")));
  // The contrast to the line before: with the real occupancy the same bishop stops at the queen on
  // d2 and never sees e3.
  EXPECT_FALSE(bishop_attacks(sq("c1"), q.allOccupied).isSet(sq("e3")));
}

TEST(Lines, PathsAndBetween) {
  const Board b = board_from("4k3/8/8/8/8/2p5/8/R3K3 w - - 0 1");
  // Just the squares strictly between the two ends count, here b1 and c1, so the rook on a1 does
  // not block its own path.
  EXPECT_EQ(b.isPathClear(sq("a1"), sq("d1")), 1);
  EXPECT_EQ(b.isPathClear(sq("a1"), sq("b1")), 1);  // neighbours
  EXPECT_EQ(b.isPathClear(sq("a1"), sq("h8")), 0);  // c3 in the way
  // A 0 therefore has two meanings, a blocked line or no line at all, while neighbours count as
  // clear.
  EXPECT_EQ(b.isPathClear(sq("a1"), sq("b3")), 0);  // no line
  // This is pure geometry: b2 to g7 are six squares, and c3 is among them although a pawn stands
  // there.
  EXPECT_EQ(bit_count(squares_between(b, sq("a1"), sq("h8"))), 6);
  EXPECT_EQ(squares_between(b, sq("h1"), sq("a8")), squares_between(b, sq("a8"), sq("h1")));
  EXPECT_TRUE(squares_between(b, sq("a1"), sq("b3")).isClear());
  // Neighbours give an empty set just as unaligned squares do, so an empty result does not prove
  // that two squares share a line.
  EXPECT_TRUE(squares_between(b, sq("e4"), sq("f5")).isClear());
  EXPECT_EQ(squares_between(b, sq("e1"), sq("e4")), SquareMask[sq("e2")] | SquareMask[sq("e3")]);
}

// isPinned judges a move rather than a piece: it returns 1 when going from the first square to the
// second would leave the line between king and pinner.
TEST(Pins, IsPinned) {
  // Rook e2 pinned on the e-file by the rook e8 (Black king elsewhere).
  const Board b = board_from("k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1");
  const int rook = PieceCodeTable[Rook][White];
  EXPECT_EQ(b.isPinned(White, rook, sq("e2"), sq("e5")), 0);  // along the line
  EXPECT_EQ(b.isPinned(White, rook, sq("e2"), sq("e8")), 0);  // taking the pinner
  EXPECT_EQ(b.isPinned(White, rook, sq("e2"), sq("d2")), 1);  // off it
  // The king cannot be pinned to itself, so its code gives 0; whether d1 is attacked is a separate
  // question.
  EXPECT_EQ(b.isPinned(White, PieceCodeTable[King][White], sq("e1"), sq("d1")), 0);
  // Same squares as the e2 to d2 case that gave 1, but with piece code 0 the answer is 0: the
  // result depends on the code passed in, which must match the board.
  EXPECT_EQ(b.isPinned(White, 0, sq("e2"), sq("d2")), 0);
  // Diagonal pin: moving along the diagonal is fine, a rank step is not.
  const Board d = board_from("k7/8/8/8/7b/8/5Q2/4K3 w - - 0 1");
  const int queen = PieceCodeTable[Queen][White];
  EXPECT_EQ(d.isPinned(White, queen, sq("f2"), sq("g3")), 0);
  EXPECT_EQ(d.isPinned(White, queen, sq("f2"), sq("f3")), 1);
  // Two pieces between king and slider: neither is pinned.
  const Board two = board_from("k3r3/8/8/8/4N3/8/4R3/4K3 w - - 0 1");
  EXPECT_EQ(two.isPinned(White, rook, sq("e2"), sq("d2")), 0);
}

// givesCheck has three answers, worked out before the move is made: 0 for no check, 1 for check
// and 2 for undecided. A 2 says nothing about the outcome: the queen on b8 does check d8 across
// the empty c8, while the castled rook on f1 does not check e8. A caller must treat 2 as "make the
// move and test", never as true.
TEST(Checks, GivesCheck) {
  struct Case {
    const char* fen;
    const char* move;
    int promo;
    int expected;
  };
  const Case cases[] = {
      {"3k4/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", Queen, 2},  // promotion
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, 2},       // castling
      {"8/8/8/2k5/3pP3/8/8/4K3 b - e3 0 1", "d4e3", 0, 2},    // en passant without pawn check
      {"4k3/8/8/8/8/4N3/8/4Q1K1 w - - 0 1", "e3c4", 0, 1},    // knight uncovers the queen
      {"4k3/8/8/8/8/4N3/8/4Q1K1 w - - 0 1", "e1e2", 0, 0},    // queen blocked by its own knight
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 0, 1},       // rook direct
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a7", 0, 0},
      {"4k3/8/8/8/8/8/8/3B2K1 w - - 0 1", "d1a4", 0, 1},  // bishop direct
      {"4k3/8/8/8/8/8/8/3B2K1 w - - 0 1", "d1e2", 0, 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", 0, 0},
      {"4k3/8/8/5P2/8/8/8/4K3 w - - 0 1", "f5f6", 0, 0},
      {"4k3/8/5P2/8/8/8/8/4K3 w - - 0 1", "f6f7", 0, 1},    // pawn attacks e8
      {"4k3/8/8/8/4B3/8/8/4R1K1 w - - 0 1", "e4d5", 0, 1},  // bishop uncovers the rook
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    const Move m = move_of(b, c.move, c.promo);
    const int result = b.givesCheck(m);
    EXPECT_EQ(result, c.expected) << c.fen << " " << c.move;
    // Whenever it decides, it agrees with the position after the move.
    Board after(b);
    after.doMove(m);
    if (result != 2) {
      // The direct comparison relies on NotInCheck being 0 and InCheck being 1.
      EXPECT_EQ(result, after.getCheckStatus()) << c.fen << " " << c.move;
    }
  }
  // En passant whose pawn then attacks the king gives 1.
  const Board ep = board_from("8/8/8/8/3pP3/8/5K2/3k4 b - e3 0 1");
  // The pawn lands on e3 and attacks d2 and f2, where the White king stands. En passant is thus
  // undecided only when the pawn itself gives no check.
  EXPECT_EQ(ep.givesCheck(move_of(ep, "d4e3")), 1);
}

// The move is made first, then the test asks whether the side that moved left its king attacked.
// In the en passant row both b5 and c5 empty at once, opening the rank from h5 to a5; a pin test
// on the capturing pawn alone would miss this, as two pawns stood between.
TEST(Legality, IsLegalAfterMove) {
  struct Case {
    const char* fen;
    const char* move;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1},   // castling
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", 0},  // into an attack
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", 1},  // taking the attacker
      {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", "e1f1", 0},   // along the checking line
      {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6", 0},  // en passant uncovers the rank
      {"8/8/8/KPp5/8/8/8/7k w - c6 0 1", "b5c6", 1},
      {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", 0},  // pinned rook leaves the line
      {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e8", 1},  // takes the pinner
      {"k7/8/8/8/7b/8/5Q2/4K3 w - - 0 1", "f2f1", 0},
      {"k7/8/8/8/7b/8/5Q2/4K3 w - - 0 1", "f2h4", 1},
  };
  for (const Case& c : cases) {
    Board b = board_from(c.fen);
    const Move m = move_of(b, c.move);
    b.doMove(m);
    EXPECT_EQ(b.isLegalAfterMove(m), c.expected) << c.fen << " " << c.move;
  }
  Board b;
  b.makeNullMove();
  // A null move moves no piece and is accepted as legal.
  EXPECT_EQ(b.isLegalAfterMove(NullMove), 1);
}

TEST(Checks, CheckStatusIsCached) {
  Board b = board_from("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  // A board fresh from FEN has no answer stored; the first getCheckStatus works it out and writes
  // it into state.
  EXPECT_EQ(b.state.checkStatus, CheckUnknown);
  EXPECT_EQ(b.getCheckStatus(), InCheck);
  EXPECT_EQ(b.state.checkStatus, InCheck);
  // A stored answer is returned as it stands, without looking at the board.
  b.state.checkStatus = NotInCheck;
  // The rook on e2 still attacks e1, yet the stored value wins. Code that changes the position
  // must therefore reset or refill state.checkStatus, or later readers get a stale answer.
  EXPECT_EQ(b.getCheckStatus(), NotInCheck);
  EXPECT_EQ(b.checkStatusAfter(NullMove), NotInCheck);
}

// checkStatusAfter gets the check status from the move just made, so it must be given that very
// move. It has to notice lines opened behind the moved piece and, after castling, the rook: on f1
// it checks f8, though the move names only e1 and g1.
TEST(Checks, CheckStatusAfterMatchesFullTest) {
  struct Case {
    const char* fen;
    const char* move;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/4N3/8/4Q1K1 w - - 0 1", "e3c4", 1},  // discovered
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 1},     // direct
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a2", 0},
      {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", "e2e4", 0},  // stays on the line
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1},  // the castled rook checks
      {"4k3/8/8/3pP3/8/8/8/B3K3 w - d6 0 1", "e5d6", 0},
      {"3k4/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", 1},  // promotion to queen checks
  };
  for (const Case& c : cases) {
    Board b = board_from(c.fen);
    const int promo = std::string(c.move) == "b7b8" ? Queen : 0;
    const Move m = move_of(b, c.move, promo);
    b.doMove(m);
    EXPECT_EQ(b.checkStatusAfter(m), c.expected) << c.fen << " " << c.move;
    // The answer is also stored, so a later getCheckStatus need not work it out again.
    EXPECT_EQ(b.state.checkStatus, c.expected);
    // Clearing the stored answer forces getCheckStatus to do the full test; otherwise it would
    // hand back the value just stored and the comparison would prove nothing.
    b.state.checkStatus = CheckUnknown;
    EXPECT_EQ(b.getCheckStatus(), c.expected) << c.fen << " " << c.move;
  }
}

TEST(Attacks, MovedPieceAttacksAndMoversTo) {
  Board b = board_from("4k3/8/8/8/8/8/4P3/1N2K3 w - - 0 1");
  const Move m = move_of(b, "b1c3");
  b.doMove(m);
  // Asked after doMove, so the attacks are those of the knight from c3, not from b1.
  EXPECT_EQ(b.movedPieceAttacks(m, sq("d5")), 1);
  EXPECT_EQ(b.movedPieceAttacks(m, sq("c4")), 0);
  const Board p = board_from("4k3/8/8/8/8/8/4P3/1N2K3 w - - 0 1");
  // moversTo is about moving to a square, so pawns count by their forward steps. attackersOf
  // differs: it includes the king, which is left out here.
  EXPECT_EQ(p.moversTo(sq("e4"), White), SquareMask[sq("e2")]);  // the double step
  EXPECT_EQ(p.moversTo(sq("e3"), White), SquareMask[sq("e2")]);
  EXPECT_EQ(p.moversTo(sq("d2"), White), SquareMask[sq("b1")]);  // no king
  EXPECT_TRUE(p.moversTo(sq("e5"), White).isClear());
}

// Moves that no generator could make here: each must be refused, so that a
// torn transposition-table entry or a stale killer cannot corrupt the board.
TEST(ValidMove, RejectsImpossibleMoves) {
  struct Case {
    const char* name;
    const char* fen;
    Move move;
  };
  const Board start;
  // Squares are rank * 8 + file from a1 = 0, and CreateMove takes start, destination, piece,
  // promotion piece, captured type and move type. The wrapping rows use differences that look
  // right as plain numbers: h3 to b5 is 33 - 23 = 10, a knight's step, and h4 to a5 is 32 - 31 =
  // 1, a king's step. The file distance has to be tested as well.
  const Case cases[] = {
      {"null move", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", NullMove},
      {"bishop through a piece", "4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", CreateMove(0, 18, Bishop)},
      {"pawn double step from the third rank", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", CreateMove(20, 36, Pawn)},
      {"castling across an attacked square", "4k3/8/8/8/8/5r2/8/4K2R w K - 0 1",
       CreateMove(4, 6, King, 0, 0, KCastle)},
      {"castling onto an attacked square", "4k3/8/8/8/8/6r1/8/4K2R w K - 0 1",
       CreateMove(4, 6, King, 0, 0, KCastle)},
      {"queen-side castling across an attacked square", "4k3/8/8/8/8/3r4/8/R3K3 w Q - 0 1",
       CreateMove(4, 2, King, 0, 0, QCastle)},
      {"queen-side castling onto an attacked square", "4k3/8/8/8/8/2r5/8/R3K3 w Q - 0 1",
       CreateMove(4, 2, King, 0, 0, QCastle)},
      {"Black castling across an attacked square", "r3k2r/8/5R2/8/8/8/8/4K3 b kq - 0 1",
       CreateMove(60, 62, King, 0, 0, KCastle)},
      {"castling in check", "4k3/8/8/8/8/8/8/r3K2R w K - 0 1", CreateMove(4, 6, King, 0, 0, KCastle)},
      {"en passant onto another file than the pawn that may be taken", "4k3/8/8/3pPp2/8/8/8/4K3 w - d6 0 1",
       CreateMove(36, 45, Pawn, 0, Pawn, EnPassant)},
      {"en passant onto an occupied square", "4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1",
       CreateMove(36, 43, Pawn, 0, Pawn, EnPassant)},
      {"castling without the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", CreateMove(4, 6, King, 0, 0, KCastle)},
      {"captured type does not match", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", CreateMove(4, 11, King, 0, Knight)},
      {"capture stated, square empty", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 12, King, 0, Pawn)},
      {"moving piece does not match", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 12, Queen)},
      {"enemy piece", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(60, 52, King)},
      {"knight geometry", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", CreateMove(1, 9, Knight)},
      {"knight wrapping h3 to b5", "4k3/8/8/8/8/7N/8/4K3 w - - 0 1", CreateMove(23, 33, Knight)},
      {"king two squares", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 20, King)},
      {"king wrapping h4 to a5", "4k3/8/8/8/7K/8/8/8 w - - 0 1", CreateMove(31, 32, King)},
      {"pawn capture wrapping h4 to a6", "4k3/8/p7/8/7P/8/8/4K3 w - - 0 1",
       CreateMove(31, 40, Pawn, 0, Pawn)},
      {"pawn capture wrapping a4 to h4", "4k3/8/8/8/P6p/8/8/4K3 w - - 0 1",
       CreateMove(24, 31, Pawn, 0, Pawn)},
      {"pawn capture backwards", "4k3/8/8/8/8/4P3/3p4/4K3 w - - 0 1", CreateMove(20, 11, Pawn, 0, Pawn)},
      {"last rank without promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", CreateMove(48, 56, Pawn)},
      {"last rank, promotion type without piece", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1",
       CreateMove(48, 56, Pawn, 0, 0, Promotion)},
      {"promotion to a king", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", CreateMove(48, 56, Pawn, King, 0, Promotion)},
      {"promotion to a pawn", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", CreateMove(48, 56, Pawn, Pawn, 0, Promotion)},
      {"promotion before the last rank", "4k3/8/P7/8/8/8/8/4K3 w - - 0 1",
       CreateMove(40, 48, Pawn, Queen, 0, Promotion)},
      {"promotion byte on a plain move", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", CreateMove(1, 18, Knight, Queen)},
      {"castling type on a knight", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1",
       CreateMove(1, 18, Knight, 0, 0, KCastle)},
      {"castling type on a pawn", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", CreateMove(12, 20, Pawn, 0, 0, KCastle)},
      {"en passant without a victim", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1",
       CreateMove(36, 43, Pawn, 0, Pawn, EnPassant)},
      {"start square off the board", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(100, 12, King)},
      {"destination off the board", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 64, King)},
      {"move type out of range", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 12, King, 0, 0, 9)},
      {"captured type out of range", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 12, King, 0, 12)},
      {"no moving piece", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", CreateMove(4, 12, 0)},
  };
  for (const Case& c : cases) {
    Board b = board_from(c.fen);
    EXPECT_EQ(is_valid_move(b, c.move), 0) << c.name;
  }
}

TEST(ValidMove, AcceptsPlayableMoves) {
  struct Case {
    const char* fen;
    const char* move;
    int promo;
  };
  // The en passant row has the same pieces as the refused "en passant without a victim"; the d6
  // field in the FEN alone makes the difference. The a7b8 row carries both a captured type and a
  // promotion piece.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", Knight},
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8", Queen},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 0},
      // Only the king's squares count: the rook may cross an attacked b1.
      {"4k3/8/8/8/8/1r6/8/R3K3 w Q - 0 1", "e1c1", 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", 0},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", 0},
  };
  for (const Case& c : cases) {
    Board b = board_from(c.fen);
    EXPECT_EQ(is_valid_move(b, move_of(b, c.move, c.promo)), 1) << c.fen << " " << c.move;
  }
}

// check_move_legality prints its reason for refusing and returns 0, or prints nothing and returns
// 1. The rows follow its stages: squares and start piece, then whether such a move exists, then
// whether the king is left attacked. King e1 to e2 reaches the last stage because the rook on d2
// covers e2, while taking that rook passes.
TEST(ValidMove, CheckMoveLegalityMessages) {
  struct Case {
    const char* fen;
    int start, dest;
    int expected;
    const char* output;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 64, 12, 0, "fails sanity\n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 20, 12, 0, "fails sanity\n"},  // empty start
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 4, 20, 0, "not found\n"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 4, 12, 0, "king en prise\n"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 4, 11, 1, ""},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 48, 56, 1, ""},  // promotes to a queen
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    testing::internal::CaptureStdout();
    // Only two squares are passed, so a promotion piece cannot be named.
    const int result = check_move_legality(b, c.start, c.dest);
    // Reading the text also ends the capture. It comes before the check on result, since a failure
    // message printed earlier would land in the captured text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.fen;
    EXPECT_EQ(result, c.expected) << c.fen;
  }
}

}  // namespace
