// Static exchange evaluation: the quick exits, x-ray recaptures, promotion
// terms and colour symmetry.
#include "core/see.h"

#include <gtest/gtest.h>

#include "tests/core/rules_support.h"

namespace {

// One exchange to judge. The move is coordinate text and must match uci_of exactly, promotion
// letter included; expected is the material balance for the side that moves, so a losing capture
// is negative for Black too.
struct SeeCase {
  const char* name;
  const char* fen;
  const char* move;
  int expected;
};

// Expected values are plain material sums with pawn 100, knight 325, rook 500 and queen 925. For
// e2e5 the rook wins a pawn, is lost to the knight, and the second rook takes that knight: 100 -
// 500 + 325 = -75. For b7a8q it is 500 + (925 - 100) - 925 = 400.
const SeeCase SeeCases[] = {
    {"pawn takes undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
    {"queen takes rook defended by pawn", "4k3/2p5/3r4/8/8/8/8/3QK3 w - - 0 1", "d1d6", -425},
    {"rook takes pawn, knight recaptures, rook behind", "4k3/8/2n5/4p3/8/8/4R3/4R1K1 w - - 0 1", "e2e5", -75},
    {"knight takes pawn defended by pawn", "4k3/8/4p3/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", -225},
    {"capture-promotion, queen recaptures", "r3k3/1P6/8/8/8/8/7K/q7 w - - 0 1", "b7a8q", 400},
    // A later recapture by a pawn that promotes gains the queen: Black does
    // not take back, White keeps the rook.
    {"later recapture promotes", "rr2k3/P7/8/8/8/8/8/1Q2K3 w - - 0 1", "b1b8", 500},
    {"later recapture promotes, Black", "1q2k3/8/8/8/8/8/p7/RR2K3 b - - 0 1", "b8b1", 500},
    {"quiet queen promotion undefended", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 825},
    {"quiet knight promotion undefended", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 225},
    {"en passant judged on the pawn's square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
    {"pawn takes knight, pawn and rook follow", "4k3/2p5/3n4/4P3/8/8/8/3RK3 w - - 0 1", "e5d6", 325},
    {"mirror image for Black", "3rk3/8/8/8/4p3/3N4/2P5/4K3 b - - 0 1", "e4d3", 325},
    {"undefended rook taken by queen", "4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", 500},
    {"bishop behind the queen joins the exchange", "3qk3/8/8/3p4/8/5Q2/6B1/4K3 w - - 0 1", "f3d5", 100},
    {"rook takes pawn defended by rook", "3rk3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", -400},
    {"king recaptures", "4k3/8/8/8/8/2n5/3KP3/8 b - - 0 1", "c3e2", -225},
};

// Looks the move up among the generated ones, so that its capture, promotion and type fields come
// from the generator and not from the text. Legality is not tested here.
Move move_in(const Board& b, const char* uci) {
  Board copy(b);
  Move moves[MaxMoves];
  const int n = generate_all(copy, moves, 0);
  for (int i = 0; i < n; ++i)
    if (uci_of(moves[i]) == uci) return moves[i];
  // Unlike FAIL, this can be used in a function that returns a value; the test is marked failed
  // but runs on.
  ADD_FAILURE() << uci << " is not generated in " << fen_of(b);
  return NullMove;
}

TEST(See, Cases) {
  for (const SeeCase& c : SeeCases) {
    const Board b = board_from(c.fen);
    const Move m = move_in(b, c.move);
    EXPECT_EQ(see(b, m), c.expected) << c.name;
  }
}

TEST(See, ColourSymmetry) {
  for (const SeeCase& c : SeeCases) {
    const Board b = board_from(c.fen);
    Board flipped(b);
    flipped.flip();
    const Move m = move_in(b, c.move);
    // XOR with 56 turns row r into 7 - r and keeps the file, so e4d5 becomes e5d4. The other
    // fields are the same for both colours.
    const Move mirrored = CreateMove(StartSquare(m) ^ 56, DestSquare(m) ^ 56, PieceMoved(m), PromoteTo(m),
                                     Capture(m), TypeOfMove(m));
    EXPECT_EQ(see(flipped, mirrored), c.expected) << c.name;
  }
}

TEST(See, BoardUnchanged) {
  const Board b = board_from("3qk3/8/8/3p4/8/5Q2/6B1/4K3 w - - 0 1");
  // move_in generates on a copy of its own, so a difference from b can only come from see.
  Board copy(b);
  see(copy, move_in(copy, "f3d5"));
  expect_same_board(copy, b);
}

}  // namespace
