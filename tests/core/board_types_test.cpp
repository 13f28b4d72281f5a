// Core value types, their constant tables, the text primitives, build_move
// and the frozen hash-code tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/attacks.h"
#include "core/board.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using test_support::board_from;

// Pins down the small building blocks under the board: square and piece text, lookup tables, the
// packed move made by build_move, and the hash-code tables. Most tests compare literal expected
// values with the result, and the last one runs the generator program and compares its output with
// the committed source file. The tests share no changing state and can run in any order, but they
// rely on this constant, whose initialisation fills the core tables as a side effect.
const bool tables_ready = (test_support::init_core_tables(), true);

TEST(SquareText, ParseAndName) {
  struct Case {
    const char* text;
    int square;
  };
  // Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28. Only the first two
  // characters are read, capitals are refused, and text that is too short gives 127 like any other
  // bad square.
  const Case cases[] = {{"e4", 28},  {"h8", 63},  {"a1", 0},   {"e4xd5", 28}, {"E4", 127},
                        {"i1", 127}, {"a0", 127}, {"a9", 127}, {"", 127},     {"e", 127}};
  for (const Case& c : cases) EXPECT_EQ(parse_square(c.text), c.square) << '"' << c.text << '"';
  EXPECT_EQ(file_letter(0), 'a');
  EXPECT_EQ(rank_digit(63), '8');
  // Type codes run from 1 to 6; the values just outside give '?' and not a read beyond the
  // letters.
  EXPECT_EQ(piece_letter(0), '?');
  EXPECT_EQ(piece_letter(7), '?');
  EXPECT_EQ(piece_letter(Knight), 'N');
  EXPECT_STREQ(side_name(White), "White");
  EXPECT_STREQ(side_name(Black), "Black");
  for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(parse_square(square_name(sq)), sq);
  EXPECT_STREQ(square_name(28), "e4");
}

TEST(CoreTables, GeometryAndMaterial) {
  EXPECT_EQ(SquareShade[parse_square("a1")], 1);
  EXPECT_EQ(SquareShade[parse_square("h1")], 0);
  EXPECT_EQ(SquareShade[parse_square("h8")], 1);
  // Flipping mirrors the ranks and keeps the file.
  EXPECT_EQ(FlipSquare[parse_square("a1")], parse_square("a8"));
  EXPECT_EQ(FlipSquare[parse_square("e2")], parse_square("e7"));
  EXPECT_EQ(FileTable[parse_square("h3")], 8);
  // Ranks are counted from each side's own edge, starting at 1: the second rank of the board is 2
  // for White and 7 for Black.
  EXPECT_EQ(RankTable[1][White], 2);
  EXPECT_EQ(RankTable[1][Black], 7);
  for (int sq = 0; sq < 64; ++sq) {
    EXPECT_EQ(bit_count(SquareMask[sq]), 1);
    EXPECT_EQ(first_square(SquareMask[sq]), sq);
  }
  for (int type = Pawn; type <= King; ++type) {
    EXPECT_EQ(PieceCodeTable[type][White], type);
    // A Black piece code is the type plus 8, so tables indexed by piece code need room for both
    // ranges.
    EXPECT_EQ(PieceCodeTable[type][Black], type + 8);
    EXPECT_EQ(SliderPiece[type], type >= Bishop && type <= Queen);
    EXPECT_EQ(SliderPiece[type + 8], type >= Bishop && type <= Queen);
  }

  // The full set of one side.
  Material m{0, 0, 0, 0};
  // Indexed by piece type; slot 0 is unused because types start at 1.
  const int counts[7] = {0, 8, 2, 2, 2, 1, 1};
  for (int type = Pawn; type <= King; ++type)
    for (int i = 0; i < counts[type]; ++i) {
      m.counts += MaterialCountCode[type];
      m.value += PieceValues[type];
      m.level += PieceLevel[type];
    }
  // One hex digit for each type, from the king at the top down to the pawns: 1 king, 1 queen, 2
  // rooks, 2 bishops, 2 knights, 8 pawns.
  EXPECT_EQ(m.counts, 0x112228);
  EXPECT_EQ(m.value, 7225);
  EXPECT_EQ(m.level, 31);
  // Each mask must cut out just its own digit: for knights 0x112228 leaves 0x20, which is 2 *
  // 0x10.
  for (int type = Pawn; type <= King; ++type)
    EXPECT_EQ(m.counts & MaterialCountMask[type], counts[type] * MaterialCountCode[type]);
}

TEST(CoreTables, NullMoveNeedsBothHalves) {
  EXPECT_TRUE(IsNull(NullMove));
  EXPECT_EQ(StartSquare(NullMove), 127);
  EXPECT_EQ(DestSquare(NullMove), 127);
  // Both squares still read 127 here, but a bit set in the upper half makes it a different value,
  // so testing the squares alone would not be enough.
  EXPECT_FALSE(IsNull(NullMove | (Move(1) << 32)));
  EXPECT_FALSE(IsNull(NullMove | (Move(KCastle) << 40)));
}

TEST(BuildMove, FillsTypeAndCapture) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    int promotion;
    int piece, captured, type;
  };
  // The en passant rows expect a captured pawn although the destination square is empty.
  const Case cases[] = {
      // Pawn moving diagonally onto an empty square: en passant.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", 0, Pawn, Pawn, EnPassant},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4", "e3", 0, Pawn, Pawn, EnPassant},
      // Reaching the last rank is a promotion even with promotion type 0.
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", 0, Pawn, Empty, Promotion},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7", "b8", Queen, Pawn, Knight, Promotion},
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2", "a1", Knight, Pawn, Empty, Promotion},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 0, Pawn, Pawn, NormalMove},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "e4", 0, Pawn, Empty, NormalMove},
      // Castling by the king's two-square step.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "c1", 0, King, Empty, QCastle},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "g8", 0, King, Empty, KCastle},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "f1", 0, King, Empty, NormalMove},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a8", 0, Rook, Rook, NormalMove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const Board b = board_from(c.fen);
    const Move m = build_move(b, parse_square(c.from), parse_square(c.to), c.promotion);
    EXPECT_EQ(StartSquare(m), parse_square(c.from));
    EXPECT_EQ(DestSquare(m), parse_square(c.to));
    EXPECT_EQ(PieceMoved(m), c.piece);
    // The promotion byte is stored as given, so it stays 0 for a promotion without a chosen piece;
    // the move type alone marks it as one.
    EXPECT_EQ(PromoteTo(m), c.promotion);
    EXPECT_EQ(Capture(m), c.captured);
    EXPECT_EQ(TypeOfMove(m), c.type);
    EXPECT_EQ(MoveFlags(m), 0);
    EXPECT_EQ(MovePhase(m), 0);
  }
  const Board b;
  EXPECT_EQ(build_move(b, InvalidSquare, 28, 0), NullMove);
  // Square 12 (e2) holds a pawn in the starting position, so here the bad destination alone must
  // lead to NullMove.
  EXPECT_EQ(build_move(b, 12, InvalidSquare, 0), NullMove);  // never reads off the board
}

TEST(HashTables, ObeyTheirRules) {
  std::set<uint64_t> cells;
  for (const auto& row : HashCodes)
    for (uint64_t v : row) {
      // A zero code would leave the position code unchanged when combined by XOR, making that
      // piece invisible.
      EXPECT_NE(v, 0u);
      cells.insert(v);
    }
  // 64 squares times 16 piece codes; a smaller set would mean that two cells share a value.
  EXPECT_EQ(cells.size(), 1024u);
  EXPECT_EQ(std::set<uint64_t>(std::begin(EpCodes), std::end(EpCodes)).size(), 64u);
  // Statuses 3 to 5 all mean that no castling right is left, so they share one code and positions
  // that play alike get the same position code.
  for (int i = 3; i <= 5; ++i) {
    EXPECT_EQ(WhiteCastleCodes[i], 0xD62F296D208BEC0CULL);
    EXPECT_EQ(BlackCastleCodes[i], 0x021C4564829A7B92ULL);
  }
  EXPECT_EQ(EpCodes[0], 0x6C207454DD4A2536ULL);
  EXPECT_EQ(WhiteCastleCodes[0], 0x85F1AF3AAA504B75ULL);
  EXPECT_EQ(BlackCastleCodes[0], 0x21972535EC9936DDULL);
  EXPECT_EQ(std::set<uint64_t>(WhiteCastleCodes, WhiteCastleCodes + 4).size(), 4u);
  EXPECT_EQ(std::set<uint64_t>(BlackCastleCodes, BlackCastleCodes + 4).size(), 4u);
  EXPECT_EQ(std::set<uint64_t>(std::begin(RepetitionCodes), std::end(RepetitionCodes)).size(), 3u);
}

// The opening book, the learn file and the ECO table are keyed by these
// codes: a change of the tables must not go unnoticed.
TEST(HashTables, AreFrozen) {
  // The first and last cells are spot checks; the starting position's code below draws on many
  // more cells at once.
  EXPECT_EQ(HashCodes[0][0], 0xD88C024A3F5E1EBCULL);
  EXPECT_EQ(HashCodes[63][15], 0xEC636086E691223AULL);
  EXPECT_EQ(RepetitionCodes[2], 0xA4E555EEC25000A1ULL);
  const Board start;
  EXPECT_EQ(start.hashCode(), 0xAB111F119A632AB8ULL);
}

// The committed table file is exactly what the seeded generator writes.
TEST(HashTables, CommittedFileMatchesTheGenerator) {
  const std::string generated = std::string(MORVEK_BINARY_DIR) + "/core_board_tests_hashcodes.cpp";
  const std::string command =
      std::string(MORVEK_RUN_PREFIX) + MORVEK_BINARY_DIR + "/tools/gen_hashcodes \"" + generated + "\"";
  // An ASSERT, because without a successful run there may be no generated file to compare, or only
  // an old one.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string committed = slurp(std::string(MORVEK_SOURCE_DIR) + "/core/hashcodes.cpp");
  // slurp returns an empty string for a file it cannot open, so without this check two unreadable
  // files would count as equal.
  EXPECT_FALSE(committed.empty());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole files.
  EXPECT_TRUE(slurp(generated) == committed);
  // Reached even when the comparison fails, since EXPECT does not leave the test, so the temporary
  // file is removed either way.
  std::remove(generated.c_str());
}

}  // namespace
