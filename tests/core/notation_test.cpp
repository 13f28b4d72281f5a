// Move text: SAN with disambiguation and check marks, coordinate and long
// algebraic text, the lenient SAN reader and the entry point for move text
// from outside.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/core/rules_support.h"

namespace {

// Checks both directions of move notation: moves written as text and text read back as moves. The
// table tests build a fresh board per row from its FEN and look up the move named by the row's
// coordinate text with generated_move, which serves as the reference for writers and readers
// alike. In the reader tables a null expected pointer means the text must yield the null move. No
// state passes between tests, and this helper only captures what print_move streams so that it can
// be compared as a string.
std::string long_text(Move m) {
  std::ostringstream out;
  print_move(m, out);
  return out.str();
}

// The order of the letters fixes the piece codes: 'P' at index 0 must give 1 and 'K' at index 5
// must give 6. Zero means no piece, and lower case letters get it too, so the lookup is case
// sensitive.
TEST(Notation, PieceFromLetter) {
  const char letters[] = "PNBRQK";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(piece_from_letter(letters[i]), i + 1);
  // The cast prints the character code on failure, which keeps the '\0' and space cases readable.
  for (char c : {'q', 'p', 'k', '?', 'X', '\0', ' '}) EXPECT_EQ(piece_from_letter(c), 0) << int(c);
}

TEST(Notation, LongAlgebraicAndCoordinateText) {
  EXPECT_EQ(long_text(NullMove), "(null)");
  EXPECT_EQ(uci_of(NullMove), "0000");
  struct Case {
    const char* fen;
    const char* move;
    const char* longText;
    const char* uci;
  };
  // Castling is written as the king's two-square step in both forms. En passant gets an 'x'
  // although the target square d6 is empty, so the mark cannot depend on the target square alone.
  // The promotion letter is upper case after '=' in the long form and a bare lower case letter in
  // the coordinate form.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e2-e4", "e2e4"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "e4xd5", "e4d5"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e7-e8=Q", "e7e8q"},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8n", "b7xa8=N", "b7a8n"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "e1-g1", "e1g1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5xd6", "e5d6"},
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    const Move m = generated_move(b, c.move);
    // A reference move that cannot be found ends the whole test here, so later rows do not run;
    // the EXPECT checks below let the loop continue.
    ASSERT_FALSE(IsNull(m)) << c.move;
    EXPECT_EQ(long_text(m), c.longText);
    EXPECT_EQ(uci_of(m), c.uci);
  }
}

TEST(Notation, SanImage) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  };
  // The origin is added only when a rival can legally reach the target. In the Qh4e1 row the
  // queens on e4, h4 and h1 all reach e1; e4 shares the rank and h1 the file, so neither alone is
  // enough. The two Ra8 rows differ by the h7 pawn: with it the king has no escape and the mark is
  // '#', without it h7 is free and the mark is '+'.
  const Case cases[] = {
      // Disambiguation: file, then rank, then both.
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
      {"4k3/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1d1", "Rad1"},
      {"8/8/k7/8/4Q2Q/8/8/K6Q w - - 0 1", "h4e1", "Qh4e1"},
      // A pinned knight is no rival.
      {"4k3/8/8/4b3/8/2N5/8/K5N1 w - - 0 1", "g1e2", "Ne2"},
      {"4k3/8/8/8/8/2N5/8/K5N1 w - - 0 1", "g1e2", "Nge2"},
      // Captures, pawns, promotions, castling.
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
      {"4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1", "d1d5", "Qxd5"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8=Q+"},
      {"k2r4/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8n", "exd8=N"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},
      {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
      // Check and mate marks.
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8#"},
      {"6k1/5pp1/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "Ra8+"},
      {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "b1b8", "Qb8#"},
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    const Move m = generated_move(b, c.move);
    ASSERT_FALSE(IsNull(m)) << c.fen << " " << c.move;
    EXPECT_EQ(san_of(b, m), c.san) << c.fen;
    // The board is left as it was.
    expect_same_board(b, board_from(c.fen));
  }
  const Board start;
  // The null move has no SAN form, so it gets the same placeholder as in the long text.
  EXPECT_EQ(san_of(start, NullMove), "(null)");
}

TEST(Notation, SanValue) {
  struct Case {
    const char* fen;
    const char* text;
    const char* expected;  // coordinate text, or nullptr for NullMove
  };
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* promo = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
  // Both knights reach c3 from rank 1, so only a file letter or a full origin square settles Nc3.
  // Only b1 reaches a3 and only d1 reaches f2, so those targets need no origin.
  const char* knights = "4k3/8/8/8/8/8/8/1N1NK3 w - - 0 1";
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  // The reader forgives a missing 'x' or '=', zeros or small letters for castling, and a hyphen
  // before the target. It does not forgive a lower case promotion letter, and '!' is refused after
  // O-O although "Nf3!?" is read. Text that fits several legal moves gives the null move, never a
  // pick among them.
  const Case cases[] = {
      {castle, "O-O", "e1g1"},
      {castle, "O-O+", "e1g1"},
      {castle, "0-0", "e1g1"},
      {castle, "o-o", "e1g1"},
      {castle, "O-O-O", "e1c1"},
      {castle, "0-0-0#", "e1c1"},
      {castle, "O-O!", nullptr},
      {castle, "O-", nullptr},
      {promo, "e8=Q", "e7e8q"},
      {promo, "e8Q", "e7e8q"},
      {promo, "e8=N+", "e7e8n"},
      {promo, "e8=K", nullptr},
      {promo, "e8=q", nullptr},
      {promo, "e8=", nullptr},
      {promo, "e8q", nullptr},
      {knights, "Nc3", nullptr},  // ambiguous
      {knights, "Nbc3", "b1c3"},
      {knights, "Ndc3", "d1c3"},
      {knights, "Nb1c3", "b1c3"},
      {knights, "Nb1-c3", "b1c3"},
      {knights, "N-a3", "b1a3"},
      {knights, "N1c3", nullptr},  // both on rank 1
      {knights, "Nf2", "d1f2"},
      {knights, "Ne2=Q", nullptr},
      {knights, "Kd1", nullptr},  // own piece there
      {start, "e4", "e2e4"},
      {start, "e3", "e2e3"},
      {start, "Pe4", "e2e4"},
      {start, "e2-e4", "e2e4"},
      {start, "Nf3", "g1f3"},
      {start, "Nf3!?", "g1f3"},
      {start, "  Nf3", "g1f3"},
      {start, "Ng1f3", "g1f3"},
      {start, "e5", nullptr},
      {start, "Nf4", nullptr},
      {start, "Bb5", nullptr},
      {start, "Zf3", nullptr},
      {start, "x", nullptr},
      {start, "", nullptr},
      {start, "N", nullptr},
      {start, "Ni9", nullptr},
      {start, "+", nullptr},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "ed5", "e4d5"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "Pxd5", "e4d5"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "Kxd5", nullptr},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "Pxd6", "e5d6"},
      // A pinned rival does not make a move ambiguous.
      {"4k3/8/8/4b3/8/2N5/8/K5N1 w - - 0 1", "Ne2", "g1e2"},
      {"4k3/8/8/8/8/2N5/8/K5N1 w - - 0 1", "Ne2", nullptr},
      // A piece standing in front of the pawn: no pawn step.
      {"4k3/8/8/8/8/4N3/4P3/4K3 w - - 0 1", "e4", nullptr},
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    // The side is a separate argument; these rows pass the side to move.
    const Move m = san_value(b, b.side, c.text);
    if (c.expected == nullptr) {
      EXPECT_TRUE(IsNull(m)) << c.fen << " '" << c.text << "' gave " << uci_of(m);
    } else {
      EXPECT_EQ(uci_of(m), c.expected) << c.fen << " '" << c.text << "'";
      EXPECT_TRUE(MovesEqual(m, generated_move(b, c.expected))) << c.text;
    }
  }
}

// Reads coordinate text for a given side. Hyphen, 'x' and a leading space make no difference to
// the result, while a promotion to king, a bare '=' or text too short for two squares gives the
// null move.
TEST(Notation, CoordValue) {
  const Board b = board_from("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  const Move queen = coord_value(b, "e7e8=Q", White);
  EXPECT_EQ(uci_of(queen), "e7e8q");
  EXPECT_EQ(coord_value(b, "e7-e8=Q", White), queen);
  EXPECT_EQ(coord_value(b, "e7xe8=Q", White), queen);
  EXPECT_EQ(coord_value(b, " e7e8=Q", White), queen);
  EXPECT_TRUE(IsNull(coord_value(b, "e7e8=K", White)));
  EXPECT_TRUE(IsNull(coord_value(b, "e7e8=", White)));
  EXPECT_TRUE(IsNull(coord_value(b, "e7", White)));
  EXPECT_TRUE(IsNull(coord_value(b, "e", White)));
  EXPECT_TRUE(IsNull(coord_value(b, "", White)));
  EXPECT_EQ(uci_of(coord_value(b, "e1d1", White)), "e1d1");
  // This position has no castling rights and no rooks, yet castling text still yields a move. The
  // side argument alone picks the rank, e1g1 for White and e8g8 for Black, so a caller must check
  // legality separately.
  EXPECT_EQ(TypeOfMove(coord_value(b, "O-O", White)), KCastle);
  EXPECT_EQ(uci_of(coord_value(b, "O-O", Black)), "e8g8");
  EXPECT_EQ(uci_of(coord_value(b, "O-O-O", White)), "e1c1");
  EXPECT_EQ(TypeOfMove(coord_value(b, "O-O-O", Black)), QCastle);
}

TEST(Notation, TextToLegalMove) {
  struct Case {
    const char* fen;
    const char* text;
    const char* expected;
  };
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const char* promo = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // Coordinate and SAN text are both accepted, with whitespace trimmed at either end, but the
  // result must be a legal move. A promotion without a piece is refused instead of defaulting to a
  // queen. On the pinned e-file, e2d2 would expose the king and is refused, while Rxe8+ stays on
  // the file and is accepted.
  const Case cases[] = {
      {start, "e2e4", "e2e4"},
      {start, "e4", "e2e4"},
      {start, " e4\n", "e2e4"},
      {start, "Nf3", "g1f3"},
      {start, "g1f3", "g1f3"},
      {start, "g1-f3", "g1f3"},
      {start, "e2e5", nullptr},
      {start, "e7e5", nullptr},  // the other side's move
      {start, "O-O", nullptr},
      {start, "e1g1", nullptr},
      {start, "0000", nullptr},
      {start, "hello", nullptr},
      {start, "", nullptr},
      {start, "   ", nullptr},
      {start, "e2e4e5", nullptr},
      {start, "z9a0", nullptr},
      {promo, "e7e8q", "e7e8q"},
      {promo, "e7e8Q", "e7e8q"},
      {promo, "e7e8=N", "e7e8n"},
      {promo, "e8=R", "e7e8r"},
      {promo, "e7e8", nullptr},  // no promotion piece
      {promo, "e8", nullptr},
      {promo, "e7e8k", nullptr},
      {castle, "O-O", "e1g1"},
      {castle, "e1g1", "e1g1"},
      {castle, "e1c1", "e1c1"},
      {"4k3/8/8/8/8/8/8/r3K2R w K - 0 1", "O-O", nullptr},    // in check
      {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", nullptr},  // pinned
      {"k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1", "Rxe8+", "e2e8"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    const Move m = text_to_legal_move(b, c.text);
    if (c.expected == nullptr) {
      EXPECT_TRUE(IsNull(m)) << c.fen << " '" << c.text << "'";
    } else {
      const Move g = generated_move(b, c.expected);
      // Compares with == where SanValue goes through MovesEqual, so a move assembled from the text
      // must match the generated one in full.
      EXPECT_EQ(m, g) << c.fen << " '" << c.text << "'";  // all eight bytes as generated
    }
  }
  const Board b;
  EXPECT_TRUE(IsNull(text_to_legal_move(b, nullptr)));
  // The temporary string lives until the end of the full expression, so the pointer is valid
  // throughout the call. Overlong input must give the null move, just as a null pointer does.
  EXPECT_TRUE(IsNull(text_to_legal_move(b, std::string(5000, 'e').c_str())));
}

}  // namespace
