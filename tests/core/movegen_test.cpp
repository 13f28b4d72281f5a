// Move generators: write order, promotion pieces by ply, castling rules,
// checks, evasions, the repeatable order and the shell sort.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/core/rules_support.h"

namespace {

using Texts = std::vector<std::string>;
using test_support::contains;

Texts captures_of(const char* fen, int ply) {
  Board b = board_from(fen);
  Move moves[MaxMoves];
  const int n = generate_captures(b, ply, moves);
  return uci_list(moves, n);
}

Texts non_captures_of(const char* fen) {
  Board b = board_from(fen);
  Move moves[MaxMoves];
  const int n = generate_non_captures(b, moves);
  return uci_list(moves, n);
}

TEST(RepeatableOrder, InitialPosition) {
  Board b;
  Move moves[MaxMoves];
  const int n = generate_all_moves(b, moves, 1);
  EXPECT_EQ(uci_list(moves, n),
            (Texts{"h2h4", "g2g4", "f2f4", "e2e4", "d2d4", "c2c4", "b2b4", "a2a4", "h2h3", "g1h3",
                   "g2g3", "f2f3", "g1f3", "e2e3", "d2d3", "c2c3", "b1c3", "b2b3", "a2a3", "b1a3"}));
  // Keys from start + 128 * destination: 3983 for h2h4 down to 2049 for b1a3.
  EXPECT_EQ(StartSquare(moves[0]) + 128 * DestSquare(moves[0]), 3983);
  EXPECT_EQ(StartSquare(moves[n - 1]) + 128 * DestSquare(moves[n - 1]), 2049);
}

TEST(RepeatableOrder, PromotionKeysAndEqualKeysKeepGenerationOrder) {
  // Knight promotion keeps its key 7345, the queen's is masked to 4096, rook
  // and bishop promotions to 0 (and stay in their generated order).
  Board b = board_from("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  Move moves[MaxMoves];
  const int n = generate_all_moves(b, moves, 1);
  EXPECT_EQ(uci_list(moves, n),
            (Texts{"b7b8n", "b7b8q", "e1f2", "e1e2", "e1d2", "e1f1", "e1d1", "b7b8r", "b7b8b"}));
  // Without the flag the generation order stands: promotions come first.
  const int m = generate_all_moves(b, moves, 0);
  EXPECT_EQ(uci_list(moves, m),
            (Texts{"b7b8q", "b7b8n", "b7b8r", "b7b8b", "e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
}

TEST(Captures, PromotionPiecesDependOnPly) {
  const char* fen = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
  EXPECT_EQ(captures_of(fen, 0),
            (Texts{"b7a8q", "b7a8n", "b7a8r", "b7a8b", "b7b8q", "b7b8n", "b7b8r", "b7b8b"}));
  EXPECT_EQ(captures_of(fen, 3), (Texts{"b7a8q", "b7a8n", "b7b8q", "b7b8n"}));
}

TEST(Captures, WriteOrder) {
  struct Case {
    const char* fen;
    Texts expected;
  };
  const Case cases[] = {
      // En passant: the pawn on the h-side of the victim first.
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", {"e5d6", "c5d6"}},
      {"4k3/8/8/8/3PpP2/8/8/4K3 b - d3 0 1", {"e4d3"}},
      {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", {"e4d3", "c4d3"}},
      // White pawns: +7 direction (toward the a-file) before +9; then pieces:
      // knights, bishops and queens together, rooks and queens, the king.
      {"b3k3/8/8/2r1r3/3P4/2n5/1Q2N3/R3K3 w - - 0 1", {"d4c5", "d4e5", "e2c3", "b2c3", "a1a8"}},
      // Black pawns: -7 (toward the h-file) before -9.
      {"4k3/8/8/3p4/2N1N3/8/8/4K3 b - - 0 1", {"d5e4", "d5c4"}},
      // The king never takes next to the other king.
      {"8/8/8/8/8/3k4/3p4/3K4 w - - 0 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(captures_of(c.fen, 0), c.expected) << c.fen;
}

TEST(NonCaptures, WriteOrder) {
  // Castling, knights, king, bishops and queens, rooks and queens, pawns in
  // order of the square in front with each double step right after.
  EXPECT_EQ(non_captures_of("4k3/8/8/8/8/8/P3P3/RN2K2R w K - 0 1"),
            (Texts{"e1g1", "b1d2", "b1a3", "b1c3", "e1d1", "e1f1", "e1d2", "e1f2", "h1f1", "h1g1", "h1h2",
                   "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "a2a3", "a2a4", "e2e3", "e2e4"}));
}

TEST(NonCaptures, CastlingConditions) {
  struct Case {
    const char* fen;
    const char* castle;
    bool generated;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/n7/8/R3K3 w Q - 0 1", "e1c1", true},    // only b1 attacked
      {"4k3/8/8/8/8/4n3/8/R3K3 w Q - 0 1", "e1c1", false},  // d1 attacked
      {"4k3/8/8/8/8/1n6/8/R3K3 w Q - 0 1", "e1c1", false},  // c1 attacked
      {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1c1", false},   // b1 occupied
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
      {"4k3/8/8/8/8/7n/8/4K2R w K - 0 1", "e1g1", false},     // f2 is fine, g1 attacked
      {"4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "e1g1", false},     // g1 occupied
      {"4k3/8/8/8/8/8/8/4KR2 w K - 0 1", "e1g1", false},      // no rook, no right
      {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", "e1g1", false},  // in check
      {"4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", "e1c1", false},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", true},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", true},
      {"r3k2r/8/8/8/8/8/8/4K3 b k - 0 1", "e8c8", false},
  };
  for (const Case& c : cases) EXPECT_EQ(contains(non_captures_of(c.fen), c.castle), c.generated) << c.fen;
}

TEST(Checks, DirectChecksOnly) {
  // Black pawn e7 with the White king on d4 or f4: e7e5 gives check.
  for (const char* fen : {"4k3/4p3/8/8/3K4/8/8/8 b - - 0 1", "4k3/4p3/8/8/5K2/8/8/8 b - - 0 1"}) {
    Board b = board_from(fen);
    Move moves[MaxMoves];
    const int n = generate_checks(b, moves);
    EXPECT_TRUE(contains(uci_list(moves, n), "e7e5")) << fen;
  }
  // Pieces lowest square first, then single and double pawn steps; no king
  // moves, no promotions, no captures.
  Board b = board_from("3k4/1P6/2P5/6N1/8/8/4P3/R3K3 w - - 0 1");
  Move moves[MaxMoves];
  const int n = generate_checks(b, moves);
  EXPECT_EQ(uci_list(moves, n), (Texts{"a1d1", "a1a8", "g5e6", "g5f7", "c6c7"}));
  // Every generated check does give check.
  for (int i = 0; i < n; ++i) {
    Board copy(b);
    copy.doMove(moves[i]);
    EXPECT_EQ(copy.getCheckStatus(), InCheck) << uci_of(moves[i]);
  }
}

TEST(Evasions, OrderAndPromotions) {
  struct Case {
    const char* fen;
    Texts expected;
  };
  const Case cases[] = {
      // Interposing promotions: Queen, Rook, Knight, Bishop; then the king.
      {"r6K/2P5/8/8/8/8/8/k7 w - - 0 1", {"c7c8q", "c7c8r", "c7c8n", "c7c8b", "h8g7", "h8h7"}},
      // Capturing the checker with promotions, at every ply.
      {"r6K/1P6/8/8/8/8/8/k7 w - - 0 1",
       {"b7a8q", "b7a8r", "b7a8n", "b7a8b", "b7b8q", "b7b8r", "b7b8n", "b7b8b", "h8g7", "h8h7"}},
      // Double check: king moves only; never along the checking line.
      {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
      // A pinned piece neither captures nor interposes.
      {"4k3/8/8/b7/8/8/3R4/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
      // The checking pawn taken en passant, and by the king.
      {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", {"e4d5", "e5d6", "e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4f5"}},
      // En passant would take the checker but open the bishop's diagonal
      // through both pawns' squares: mate.
      {"7k/1b6/4n1p1/3pP3/4K3/7r/8/8 w - d6 0 1", {}},
      // The same with the diagonal closed beyond: the capture is legal.
      {"7k/1b6/2P1n1p1/3pP3/4K3/7r/8/8 w - d6 0 1", {"e4d5", "e5d6"}},
      // The capturing pawn pinned on its file.
      {"4r2k/8/8/3pP3/4K3/8/8/8 w - d6 0 1", {"e4d5", "e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4f5"}},
  };
  for (const Case& c : cases) {
    Board b = board_from(c.fen);
    ASSERT_EQ(b.getCheckStatus(), InCheck) << c.fen;
    Move moves[MaxMoves];
    Bitboard checkers;
    int count = 0, square = InvalidSquare;
    const int n = generate_evasions(b, moves, checkers, count, square);
    EXPECT_EQ(uci_list(moves, n), c.expected) << c.fen;
    EXPECT_EQ(count, bit_count(checkers));
    if (count == 1) {
      EXPECT_EQ(square, first_square(checkers));
    } else {
      EXPECT_EQ(square, InvalidSquare);
    }
  }
}

TEST(Evasions, WithoutCheckPrintsThePosition) {
  Board b;
  Move moves[MaxMoves];
  Bitboard checkers;
  int count = 0, square = InvalidSquare;
  testing::internal::CaptureStdout();
  const int n = generate_evasion_captures(b, moves, checkers, count, square);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(square, InvalidSquare);
}

TEST(GenerateAll, MostMovesOfALegalPosition) {
  Board b = board_from("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
  Move moves[MaxMoves];
  const int n = generate_all_moves(b, moves, 1);
  EXPECT_LE(n, MaxMoves);
  EXPECT_EQ(legal_moves(b).size(), 218u);
}

// A board set up by other means than FEN may stack up far more pieces than a
// game can have: generation then stops short of the array's end instead of
// overrunning it.
TEST(GenerateAll, StackedPiecesNeverOverrunTheArray) {
  struct Guarded {
    Move moves[MaxMoves];
    Move sentinel[8];
  };
  for (const char* fen : {"QQQQQQrk/Q4Qpp/Q5QQ/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ",
                          "kr6/pp6/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/QQQQQQQQ/r6K"}) {
    Board b = raw_board(fen, White);
    Guarded g;
    for (Move& m : g.sentinel) m = NullMove;
    const int counts[] = {generate_all(b, g.moves, 0), generate_all_moves(b, g.moves, 1),
                          generate_captures(b, 0, g.moves), generate_non_captures(b, g.moves),
                          generate_checks(b, g.moves)};
    for (int n : counts) EXPECT_LE(n, MaxMoves) << fen;
    for (Move m : g.sentinel) EXPECT_EQ(m, NullMove) << fen;
  }
}

TEST(SortMoves, Cases) {
  struct Case {
    std::vector<int> scores;
    std::vector<int> expectedOrder;  // input positions, in output order
  };
  const Case cases[] = {
      {{}, {}},
      {{3}, {0}},
      {{1, 2}, {1, 0}},
      {{2, 2}, {0, 1}},
      {{5, 5, 7}, {2, 0, 1}},
      {{1, 2, 3, 4, 5}, {4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    const int n = int(c.scores.size());
    Move moves[8];
    int scores[8];
    for (int i = 0; i < n; ++i) {
      moves[i] = CreateMove(i, i + 8, Pawn);
      scores[i] = c.scores[i];
    }
    sort_moves(moves, scores, n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(StartSquare(moves[i]), c.expectedOrder[i]) << "case of size " << n << " at " << i;
      EXPECT_EQ(scores[i], c.scores[c.expectedOrder[i]]);
    }
  }
}

TEST(SortMoves, AnySizeSortsHighestFirst) {
  std::mt19937 rng(12345);
  for (int n : {3, 9, 24, 58, 133, 256, 302, 700}) {
    std::vector<Move> moves(n);
    std::vector<int> scores(n);
    for (int i = 0; i < n; ++i) {
      scores[i] = int(rng() % 50) - 25;
      moves[i] = CreateMove(i % 64, (i * 7) % 64, Pawn) | (Move(scores[i] + 100) << 32);
    }
    sort_moves(moves.data(), scores.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(int(Capture(moves[i])) - 100, scores[i]) << "moves and scores stay paired";
      if (i > 0) {
        EXPECT_GE(scores[i - 1], scores[i]) << "n = " << n;
      }
    }
  }
}

// The stable sort keeps equal keys in their input order: the same result as
// std::stable_sort by descending key, for short and long lists with many ties.
TEST(SortMovesStable, MatchesAStableSortByDescendingKey) {
  std::mt19937 rng(777);
  for (int n : {0, 1, 2, 3, 7, 30, 100, 256}) {
    std::vector<Move> moves(n);
    std::vector<int> keys(n);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) {
      keys[i] = int(rng() % 6) - 2;
      moves[i] = CreateMove(i % 64, (i / 64) * 8, Pawn) | (Move(i) << 32);
      order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] > keys[b]; });
    std::vector<int> expectedKeys(n);
    for (int i = 0; i < n; ++i) expectedKeys[i] = keys[order[i]];
    sort_moves_stable(moves.data(), keys.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(int(Capture(moves[i])), order[i] & 0xFF) << "n = " << n << " at " << i;
      EXPECT_EQ(keys[i], expectedKeys[i]) << "n = " << n << " at " << i;
    }
  }
}

}  // namespace
