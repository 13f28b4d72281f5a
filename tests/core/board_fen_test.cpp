// FEN reading and writing, the stream operators, board lifetime and the
// board transformations.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/core/board_test_helpers.h"

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(BoardSetup, InitialPosition) {
  ASSERT_TRUE(board_tables_ready);
  const Board b;
  EXPECT_EQ(fen_of(b), StartFen);
  ASSERT_EQ(b.repListCount(), 1);
  EXPECT_EQ(b.repListBegin()[0], b.hashCode());
  EXPECT_EQ(b.state.checkStatus, CheckUnknown);
  EXPECT_EQ(b.state.reversiblePlies, 0);
  EXPECT_EQ(b.kingSquare[White], 4);
  EXPECT_EQ(b.kingSquare[Black], 60);
  for (int s = White; s <= Black; ++s) {
    EXPECT_EQ(b.material[s].counts, 0x112228);
    EXPECT_EQ(b.material[s].value, 7225);
    EXPECT_EQ(b.material[s].level, 31);
    EXPECT_EQ(b.material[s].men, 16);
  }
  expect_consistent(b);
}

struct RoundTrip {
  const char* in;
  const char* out;  // write_fen with counters
  int epSquare;
  int whiteCastle, blackCastle;
};

TEST(Fen, RoundTrips) {
  const RoundTrip cases[] = {
      {StartFen, StartFen, 127, 0, 0},
      // Castling fields.
      {"r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", 127, 2, 5},
      {"r3k2r/8/8/8/8/8/8/R3K2R b k - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b k - 0 1", 127, 5, 1},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", 127, 0, 5},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 127, 5, 5},
      {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 127, 0, 0},
      // Rights whose rook or king has left home are dropped.
      {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq - 0 1", 127, 2, 0},
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1", 127, 5, 0},
      {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "1r2k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", 127, 0, 1},
      // A double step nobody can take en passant shows "-".
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 127, 0, 0},
      // En-passant targets that can be taken.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 35, 5, 5},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 28, 5, 5},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", "4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", 24, 5, 5},
      // A target without the pawn that moved there is ignored.
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 127, 5, 5},
      {"4k3/8/3p4/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/3p4/3pP3/8/8/8/4K3 w - - 0 1", 127, 5, 5},
      // Side letters in either case, free white space, counters ignored,
      // counters absent.
      {"4k3/8/8/8/8/8/8/4K3 B - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", 127, 5, 5},
      {"4k3/8/8/8/8/8/8/4K3 W - -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 127, 5, 5},
      {"  4k3/8/8/8/8/8/8/4K3   w \t -   -  37 80", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 127, 5, 5},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 127, 0, 0},
      // The side to move may be in check (not the other one).
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", 127, 5, 5},
      // Sixteen men, fifteen of one kind: the most a piece count holds.
      {"QQQQQQQQ/QQQQQQQ1/8/8/8/8/8/K6k b - - 0 1", "QQQQQQQQ/QQQQQQQ1/8/8/8/8/8/K6k b - - 0 1", 127, 5, 5},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.in);
    Board b;
    b.doMove(build_move(b, parse_square("g1"), parse_square("f3"), 0));
    ASSERT_EQ(read_fen(b, c.in), 1);
    EXPECT_EQ(fen_of(b), c.out);
    EXPECT_EQ(fen_of(b, 0), std::string(c.out).substr(0, std::string(c.out).size() - 4));
    EXPECT_EQ(b.state.epSquare, c.epSquare);
    EXPECT_EQ(b.state.castleStatus[White], c.whiteCastle);
    EXPECT_EQ(b.state.castleStatus[Black], c.blackCastle);
    EXPECT_EQ(b.state.reversiblePlies, 0);
    EXPECT_EQ(b.state.checkStatus, CheckUnknown);
    expect_consistent(b);
    // The written text reads back to the same position.
    Board again;
    ASSERT_EQ(read_fen(again, fen_of(b).c_str()), 1);
    EXPECT_EQ(again.hashCode(), b.hashCode());
  }
}

TEST(Fen, InvalidTextLeavesTheBoardUntouched) {
  const char* const cases[] = {
      "",
      "   ",
      // Missing fields.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ",
      // Side field.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
      // Castling letters repeated or unknown.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KKkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1",
      // En-passant field not a square, or not on the rank a double step reaches.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq 3 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq E6 0 1",
      "4k3/8/8/8/3pP3/8/8/4K3 b - e4 0 1",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",
      "4k3/8/8/8/3pP3/8/8/4K3 b - e6 0 1",
      "4k3/8/8/8/8/8/8/4K3 w - a1 0 1",
      "4k3/8/8/8/8/8/8/4K3 b - h8 0 1",
      // Pawns on the first or last rank.
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",
      // Not exactly one king per side.
      "8/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/8 w - - 0 1",
      "4k2k/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",
      // More men or pawns than a game can give a side.
      "rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/n7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "4k3/8/8/8/P7/8/PPPPPPPP/4K3 w - - 0 1",
      "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1",
      "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k b - - 0 1",
      // The side not to move in check.
      "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",
      "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/5N2/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/B7/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/4K2r b - - 0 1",
      "8/8/8/8/8/8/3k4/4K3 w - - 0 1",
      // Ranks that overrun or underrun eight files, too few or too many ranks.
      "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/5P3/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/44/8/8/8/PPPPPPPP/RNBQKBNR1 w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/08/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      // Characters that have no place in the placement.
      "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",
  };
  Board b;
  ASSERT_EQ(read_fen(b, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), 1);
  b.doMove(build_move(b, parse_square("a2"), parse_square("a4"), 0));
  const Board before(b);
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_fen(b, text), 0);
    expect_same_board(b, before);
  }
  EXPECT_EQ(read_fen(b, nullptr), 0);
  expect_same_board(b, before);
}

TEST(Fen, RepetitionListStartsAfresh) {
  Board b;
  for (const char* m : {"g1f3", "g8f6", "f3g1"})
    b.doMove(build_move(b, parse_square(m), parse_square(m + 2), 0));
  ASSERT_EQ(read_fen(b, "4k3/8/8/8/8/8/8/4K3 w - - 5 40"), 1);
  const Board start;
  ASSERT_EQ(b.repListCount(), 2);
  EXPECT_EQ(b.repListBegin()[0], start.hashCode());
  EXPECT_EQ(b.repListBegin()[1], b.hashCode());
  EXPECT_EQ(b.repetitionCount(), 0);
}

TEST(FenStream, ReadsFourFieldsAndLeavesTheRest) {
  std::istringstream in(
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 12 30\n"
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - bm e4; id \"x\";\n");
  Board b;
  ASSERT_TRUE(in >> b);
  EXPECT_EQ(fen_of(b), "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "12 30");
  ASSERT_TRUE(in >> b);
  EXPECT_EQ(b.sideToMove(), Black);
  std::getline(in, rest);
  EXPECT_EQ(rest, "bm e4; id \"x\";");
}

TEST(FenStream, FailuresAreReportedByTheStreamState) {
  const Board start;
  {
    // A record that does not parse: bad state, board unchanged.
    std::istringstream in("4k3/8/8/8/8/8/8/4K3 w KK - 0 1\n");
    Board b;
    EXPECT_FALSE(in >> b);
    EXPECT_TRUE(in.bad());
    expect_same_board(b, start);
  }
  {
    // Too short a record at the end of input: fail state, nothing parsed.
    std::istringstream in("4k3/8/8/8/8/8/8/4K3 w");
    Board b;
    EXPECT_FALSE(in >> b);
    EXPECT_TRUE(in.fail());
    expect_same_board(b, start);
  }
  {
    // A complete last record without a final newline still counts.
    std::istringstream in("4k3/8/8/8/8/8/8/4K3 b - -");
    Board b;
    EXPECT_TRUE(in >> b);
    EXPECT_EQ(fen_of(b), "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_FALSE(in >> b);
  }
  {
    // An overlong line is cut at 127 characters, never overruns the buffer.
    std::istringstream in(std::string(300, 'p') + "\n");
    Board b;
    EXPECT_FALSE(in >> b);
    expect_same_board(b, start);
  }
  {
    std::istringstream in("");
    Board b;
    EXPECT_FALSE(in >> b);
  }
}

TEST(BoardOutput, StreamsWriteFenAndBitboards) {
  std::ostringstream out;
  out << Board();
  EXPECT_EQ(out.str(), StartFen);
  std::ostringstream bits;
  bits << Bitboard(0x1F, 0xA) << ' ' << 12;
  EXPECT_EQ(bits.str(), "a1f 12");
}

TEST(BoardLifetime, CopiesOwnTheirRepetitionLists) {
  Board a;
  a.doMove(build_move(a, parse_square("e2"), parse_square("e4"), 0));
  Board* copy = new Board(a);
  EXPECT_NE(copy->repListBegin(), a.repListBegin());
  expect_same_board(*copy, a);
  copy->doMove(build_move(*copy, parse_square("e7"), parse_square("e5"), 0));
  EXPECT_EQ(a.repListCount(), 2);
  delete copy;
  EXPECT_EQ(a.repListBegin()[1], a.hashCode());

  Board c;
  c = a;
  expect_same_board(c, a);
  EXPECT_NE(c.repListBegin(), a.repListBegin());
  Board& self = c;
  c = self;
  expect_same_board(c, a);
}

TEST(BoardTransforms, FlipAndMirror) {
  struct Case {
    const char* fen;
    const char* flipped;
    const char* mirrored;
  };
  const Case cases[] = {
      {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
       "rnbkqbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKQBNR w - - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1",
       "3k4/8/8/3Pp3/8/8/8/3K4 w - e6 0 1"},
      {"r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1", "4k2r/8/8/8/8/8/8/R3K3 w Qk - 0 1",
       "3k3r/8/8/8/8/8/8/R2K4 b - - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Board b = board_from(c.fen);
    b.flip();
    EXPECT_EQ(fen_of(b), c.flipped);
    expect_consistent(b);
    b.flip();
    EXPECT_EQ(fen_of(b), fen_of(board_from(c.fen)));
    EXPECT_EQ(b.hashCode(), board_from(c.fen).hashCode());
    b.mirror();
    EXPECT_EQ(fen_of(b), c.mirrored);
    expect_consistent(b);
  }
  Board b;
  const int listed = b.repListCount();
  b.clearSquares();
  EXPECT_EQ(b.state.castleStatus[White], CantCastleEitherSide);
  EXPECT_EQ(b.state.castleStatus[Black], CantCastleEitherSide);
  for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(b.contents[sq], 0);
  EXPECT_EQ(b.repListCount(), listed);
}

}  // namespace
