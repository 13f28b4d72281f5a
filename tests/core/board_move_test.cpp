// Making and unmaking moves: random games checked against from-scratch
// state, the rules of castle status, en passant and promotion, null moves,
// hashCodeAfter and repetitionCount.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "tests/core/board_test_helpers.h"

namespace {

// Exercises making and unmaking moves against answers worked out independently from the squares.
// attacked and legal_moves form a small rule-based move generator; random_walk draws moves from
// it, keeps a stack of saved states and board copies, and compares the board with a rebuild after
// each step forward and with the stored copy after each step back. The fixed-position tests go
// through play or move_of and check exact squares, counters and codes. In all of them the caller
// must copy b.state before doMove, because undoMove needs that copy to restore the position.
void play(Board& b, const char* text, int promotion = 0) { b.doMove(move_of(b, text, promotion)); }

// Attack test from the squares alone, independent of the code under test.
bool attacked(const Board& b, int sq, int by) {
  const int f0 = File(sq), r0 = Rank(sq);
  auto piece_at = [&](int f, int r) {
    // Off the board gives -1, which equals no piece code and is also not 0, so the callers need no
    // separate edge test.
    return (f >= 0 && f < 8 && r >= 0 && r < 8) ? b.contents[MakeSquare(f, r)] : -1;
  };
  // A White pawn attacks upwards, so a White attacker of sq is looked for one rank below it; for
  // Black it is one rank above.
  const int dir = by == White ? -1 : 1;  // pawns of `by` stand one rank behind
  if (piece_at(f0 - 1, r0 + dir) == MakePiece(Pawn, by) || piece_at(f0 + 1, r0 + dir) == MakePiece(Pawn, by))
    return true;
  const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (auto& d : knight)
    if (piece_at(f0 + d[0], r0 + d[1]) == MakePiece(Knight, by)) return true;
  for (int df = -1; df <= 1; ++df)
    for (int dr = -1; dr <= 1; ++dr) {
      if (!df && !dr) continue;
      if (piece_at(f0 + df, r0 + dr) == MakePiece(King, by)) return true;
      const int slider = (df && dr) ? Bishop : Rook;
      // The loop has no end condition of its own: an empty square (0) continues, while a piece or
      // the -1 beyond the edge reaches the break.
      for (int f = f0 + df, r = r0 + dr;; f += df, r += dr) {
        const int p = piece_at(f, r);
        if (p == 0) continue;
        if (p == MakePiece(slider, by) || p == MakePiece(Queen, by)) return true;
        break;
      }
    }
  return false;
}

// Legal moves by plain rules, each built with build_move. Every candidate is
// made and unmade once; the test also checks hashCodeAfter on all of them.
std::vector<Move> legal_moves(Board& b) {
  // Fixed here because doMove passes the turn; the legality test below still needs the side that
  // moved.
  const int us = b.side, them = 1 - us;
  std::vector<std::pair<int, int>> targets;  // {from, to}
  auto own = [&](int p) { return p != 0 && PieceColor(p) == us; };
  for (int from = 0; from < 64; ++from) {
    const int p = b.contents[from];
    if (!own(p)) continue;
    const int f0 = File(from), r0 = Rank(from);
    // Records a target and returns true only if the square was empty. A capture is recorded but
    // returns false, which stops a slider there; the edge and own pieces return false without
    // recording. Knight and king ignore the result.
    auto add = [&](int f, int r) {
      if (f < 0 || f > 7 || r < 0 || r > 7) return false;
      const int to = MakeSquare(f, r);
      if (own(b.contents[to])) return false;
      targets.push_back({from, to});
      return b.contents[to] == 0;
    };
    switch (TypeOfPiece(p)) {
      case Pawn: {
        const int step = us == White ? 1 : -1;
        // Needs no range check as long as no pawn stands on its last rank.
        const int ahead = MakeSquare(f0, r0 + step);
        if (b.contents[ahead] == 0) {
          targets.push_back({from, ahead});
          const int home = us == White ? 1 : 6;
          if (r0 == home && b.contents[MakeSquare(f0, r0 + 2 * step)] == 0)
            targets.push_back({from, MakeSquare(f0, r0 + 2 * step)});
        }
        for (int df : {-1, 1}) {
          const int f = f0 + df;
          if (f < 0 || f > 7) continue;
          const int to = MakeSquare(f, r0 + step);
          const int victim = b.contents[to];
          if (victim != 0 && PieceColor(victim) == them) targets.push_back({from, to});
          // epSquare holds the square of the pawn that may be taken, not the empty square behind
          // it. After e2e4 beside a Black pawn on d4 it is 28 (e4), so that pawn finds it on its
          // own rank and goes to e3. The value 127, for no chance, matches no board square.
          if (b.state.epSquare == MakeSquare(f, r0)) targets.push_back({from, to});
        }
        break;
      }
      case Knight:
        for (auto d : {std::pair{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}})
          add(f0 + d.first, r0 + d.second);
        break;
      case King:
        for (int df = -1; df <= 1; ++df)
          for (int dr = -1; dr <= 1; ++dr)
            if (df || dr) add(f0 + df, r0 + dr);
        break;
      default: {
        const int type = TypeOfPiece(p);
        for (int df = -1; df <= 1; ++df)
          for (int dr = -1; dr <= 1; ++dr) {
            if (!df && !dr) continue;
            const bool diagonal = df && dr;
            if ((diagonal && type == Rook) || (!diagonal && type == Bishop)) continue;
            // The empty body is intended: add does the work in the loop condition and ends the ray
            // when it returns false.
            for (int f = f0 + df, r = r0 + dr; add(f, r); f += df, r += dr) {
            }
          }
      }
    }
  }
  // Castling: rights, empty path, king not in check and not passing an
  // attacked square.
  const int k = b.kingSquare[us], st = b.state.castleStatus[us];
  const int home = us == White ? 4 : 60;
  // A king on its home square is not enough, since it may have moved and returned; the status
  // tables below settle the right itself.
  if (k == home && !attacked(b, k, them)) {
    if (KingSideAllowed[st] && b.contents[k + 3] == MakePiece(Rook, us) && !b.contents[k + 1] &&
        !b.contents[k + 2] && !attacked(b, k + 1, them) && !attacked(b, k + 2, them))
      targets.push_back({k, k + 2});
    // The square k - 3 (b1 or b8) must be empty for the rook to pass, but it may be attacked,
    // because the king does not cross it.
    if (QueenSideAllowed[st] && b.contents[k - 4] == MakePiece(Rook, us) && !b.contents[k - 1] &&
        !b.contents[k - 2] && !b.contents[k - 3] && !attacked(b, k - 1, them) && !attacked(b, k - 2, them))
      targets.push_back({k, k - 2});
  }

  std::vector<Move> moves;
  // The target list is complete before the first move is made, so making and unmaking here cannot
  // disturb the generation above.
  for (auto [from, to] : targets) {
    const bool promotes = TypeOfPiece(b.contents[from]) == Pawn && (Rank(to) == 0 || Rank(to) == 7);
    // A pawn reaching the last rank yields four moves, one for each piece; any other target runs
    // once with promotion 0.
    for (int promo : promotes ? std::vector<int>{Queen, Rook, Bishop, Knight} : std::vector<int>{0}) {
      const Move m = build_move(b, from, to, promo);
      const PositionState saved = b.state;
      const HashCode predicted = b.hashCodeAfter(m);
      b.doMove(m);
      EXPECT_EQ(predicted, b.hashCode()) << fen_of(b);
      // Tested while the move is still on the board, so pins, king steps into attack and en
      // passant discoveries are all caught by one check.
      const bool legal = !attacked(b, b.kingSquare[us], them);
      b.undoMove(m, saved);
      EXPECT_EQ(b.hashCode(), saved.hashCode);
      if (legal) moves.push_back(m);
    }
  }
  return moves;
}

// One entry of the undo stack: the move, the state undoMove needs, and a full copy to compare with
// afterwards. The copy sits behind a pointer, so growing the vector moves pointers and not whole
// boards.
struct Step {
  Move move;
  PositionState saved;
  std::unique_ptr<Board> before;
};

// Random walk through the game tree: moves, null moves and undos, with the
// full state checked after each.
void random_walk(const char* fen, unsigned seed, int steps, int (&typesMade)[5]) {
  SCOPED_TRACE(fen);
  Board b = board_from(fen);
  // The standard fixes the output of mt19937 for a given seed, so a failing game can be replayed
  // from its FEN and seed.
  std::mt19937 rng(seed);
  std::vector<Step> stack;
  for (int i = 0; i < steps; ++i) {
    std::vector<Move> moves = legal_moves(b);
    const bool inCheck = attacked(b, b.kingSquare[b.side], 1 - b.side);
    // Steps back about one time in eight, and whenever the side to move has no legal move, so mate
    // and stalemate do not end the walk. Only at the root, with nothing to undo, does the break
    // below end it.
    if (!stack.empty() && (moves.empty() || rng() % 8 == 0)) {
      b.undoMove(stack.back().move, stack.back().saved);
      expect_same_board(b, *stack.back().before);
      stack.pop_back();
      continue;
    }
    if (moves.empty()) break;
    // Castling, en passant and promotions are rare in random play; favour
    // them when they are on offer.
    std::vector<Move> special;
    for (Move c : moves)
      if (TypeOfMove(c) != NormalMove) special.push_back(c);
    Move m = moves[rng() % moves.size()];
    if (!special.empty() && rng() % 2 == 0) m = special[rng() % special.size()];
    // Passing while in check would let the opponent take the king, a position this walk must not
    // enter.
    if (!inCheck && rng() % 16 == 0) m = NullMove;
    // Must come before the move is made, as both the state and the copy describe the position
    // undoMove returns to.
    stack.push_back({m, b.state, std::make_unique<Board>(b)});
    const int mover = b.side;
    if (IsNull(m)) {
      b.makeNullMove();
      EXPECT_EQ(b.state.epSquare, InvalidSquare);
    } else {
      // Counts only moves the walk plays, not the candidates that legal_moves tries.
      ++typesMade[TypeOfMove(m)];
      const HashCode predicted = b.hashCodeAfter(m);
      b.doMove(m);
      ASSERT_EQ(predicted, b.hashCode()) << fen_of(*stack.back().before) << " move " << m;
    }
    ASSERT_EQ(b.side, 1 - mover);
    EXPECT_EQ(b.state.checkStatus, CheckUnknown);
    // The lowest bit of the position code tells the side to move: 1 for Black, 0 for White.
    EXPECT_EQ(b.hashCode() & 1, HashCode(b.side == Black));
    EXPECT_EQ(b.repListCount(), stack.back().before->repListCount() + 1);
    expect_consistent(b);
    // A failed ASSERT inside expect_consistent returns only from that helper, so the walk checks
    // for itself and stops at the first bad position.
    if (::testing::Test::HasFailure()) return;
  }
  // Takes back what is left in reverse order, so every game also tests a long chain of undos down
  // to its starting position.
  while (!stack.empty()) {
    b.undoMove(stack.back().move, stack.back().saved);
    expect_same_board(b, *stack.back().before);
    stack.pop_back();
  }
}

TEST(MakeMove, RandomGamesKeepEveryFieldInStep) {
  ASSERT_TRUE(board_tables_ready);
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbqkb1r/pp1p1ppp/5n2/2pPp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1",
      "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
      "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
  };
  // Runs on across positions and games, from 1 to 240 for the 8 positions with 30 games each, so
  // no two walks share a seed.
  unsigned seed = 1;
  // Indexed by TypeOfMove and summed over all games, since a single walk may well lack a rare
  // type.
  int typesMade[5] = {0, 0, 0, 0, 0};
  for (const char* fen : fens)
    for (int game = 0; game < 30; ++game) {
      random_walk(fen, seed++, 200, typesMade);
      if (HasFailure()) return;
    }
  // The walk must have met every kind of move.
  for (int type = NormalMove; type <= Promotion; ++type)
    EXPECT_GT(typesMade[type], 50) << type << ": " << typesMade[type];
}

TEST(MakeMove, DoubleStepsAndEnPassant) {
  struct Case {
    const char* fen;
    const char* move;
    int epSquare;
  };
  // The square is set only when an enemy pawn stands directly beside the landing square. With a
  // Black pawn on b4, a2a4 gives 24 (a4); with the pawn on h4 it gives 127, and so does the single
  // step d4d5.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 127},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", 28},
      {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a2a4", 24},
      {"4k3/8/8/8/7p/8/P7/4K3 w - - 0 1", "a2a4", 127},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", 127},
      {"4k3/6p1/8/7P/8/8/8/4K3 b - - 0 1", "g7g5", 38},
      {"4k3/6p1/8/8/7P/8/8/4K3 b - - 0 1", "g7g5", 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Board b = board_from(c.fen);
    play(b, c.move);
    EXPECT_EQ(b.state.epSquare, c.epSquare);
    EXPECT_EQ(b.state.reversiblePlies, 0);
    EXPECT_EQ(b.state.checkStatus, CheckUnknown);
    expect_consistent(b);
  }

  // The capture takes the pawn on the old en-passant square, not on the
  // destination; both the position code and the pawn codes follow.
  Board b = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Board before(b);
  const PositionState saved = b.state;
  const Move m = move_of(b, "e5d6");
  ASSERT_EQ(TypeOfMove(m), EnPassant);
  b.doMove(m);
  EXPECT_EQ(b.contents[parse_square("d5")], 0);
  EXPECT_EQ(b.contents[parse_square("d6")], MakePiece(Pawn, White));
  // Only the king is left; men counts it along with the other pieces.
  EXPECT_EQ(b.material[Black].men, 1);
  EXPECT_TRUE(b.pawns[Black].isClear());
  expect_consistent(b);
  b.undoMove(m, saved);
  expect_same_board(b, before);

  // A null move ends the en-passant chance and its code.
  Board n = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Board nb(n);
  const PositionState ns = n.state;
  n.makeNullMove();
  EXPECT_EQ(n.state.epSquare, InvalidSquare);
  // A null move adds to the reversible count, unlike the pawn moves above, which reset it to 0.
  EXPECT_EQ(n.state.reversiblePlies, 1);
  EXPECT_EQ(n.sideToMove(), Black);
  expect_consistent(n);
  n.undoMove(NullMove, ns);
  expect_same_board(n, nb);
}

TEST(MakeMove, CastleStatusChanges) {
  // Expected status of each side once all moves are played. As the cases show, 0 keeps both
  // rights, 1 only the king side, 2 only the queen side, 3 and 4 mean castled on the king or queen
  // side, and 5 means no right left without having castled.
  struct Case {
    const char* fen;
    const char* moves;
    int white, black;
  };
  // Losing one right depends on what was left: h1h2 turns 0 into 2, but with only the king-side
  // right it gives 5. Moving the a1 rook when only the king-side right remains leaves the status
  // at 1.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h2", 2, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "h1h2", 5, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a2", 1, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "a1a2", 5, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "a1a2", 1, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 1, 1},  // rook takes rook on a8
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", 2, 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 3, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", 4, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", 0, 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 0, 4},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", 5, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1 a8b8 g1h1", 3, 1},  // castled stays 3
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1 e8f8 c1b1", 4, 5},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h4 h8h5 h4h1", 2, 2},  // back home: no right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.moves);
    Board b = board_from(c.fen);
    // Moves are four characters with one space between them. In "e1g1 a8b8 g1h1" p advances by 5
    // twice, then by 4 onto the terminator. A move with a fifth character would break this
    // stepping.
    for (const char* p = c.moves; *p; p += (p[4] ? 5 : 4)) play(b, p);
    EXPECT_EQ(b.state.castleStatus[White], c.white);
    EXPECT_EQ(b.state.castleStatus[Black], c.black);
    expect_consistent(b);
  }
  Board b = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  play(b, "e1g1");
  EXPECT_EQ(b.contents[parse_square("g1")], MakePiece(King, White));
  EXPECT_EQ(b.contents[parse_square("f1")], MakePiece(Rook, White));
  EXPECT_EQ(b.contents[parse_square("h1")], 0);
  EXPECT_EQ(b.kingSquare[White], parse_square("g1"));
  // Castling counts as irreversible: it leaves the count at 0, where a knight move adds one.
  EXPECT_EQ(b.state.reversiblePlies, 0);
}

TEST(MakeMove, PromotionsChangeMaterial) {
  struct Case {
    int type;
    int counts, value, level;
  };
  // Each expected change is the new piece less the pawn it replaces. In counts every type has its
  // own hex digit with pawns lowest, so a knight adds 0x10 and removes 1.
  const Case cases[] = {{Knight, 0x10 - 1, 225, 3},
                        {Bishop, 0x100 - 1, 225, 3},
                        {Rook, 0x1000 - 1, 400, 5},
                        {Queen, 0x10000 - 1, 825, 9}};
  for (const Case& c : cases) {
    // The second move also captures the rook on a8. That loss belongs to Black, so White's changes
    // must be the same for both moves.
    for (const char* move : {"b7b8", "b7a8"}) {
      SCOPED_TRACE(std::string(move) + " " + piece_letter(c.type));
      Board b = board_from("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
      const Board before(b);
      const PositionState saved = b.state;
      const Material m = b.material[White];
      const Move mv = move_of(b, move, c.type);
      b.doMove(mv);
      EXPECT_EQ(b.material[White].counts - m.counts, c.counts);
      EXPECT_EQ(b.material[White].value - m.value, c.value);
      EXPECT_EQ(b.material[White].level - m.level, c.level);
      // The pawn is replaced, not added to, so the number of men stays the same.
      EXPECT_EQ(b.material[White].men, m.men);
      EXPECT_EQ(TypeOfPiece(b.contents[DestSquare(mv)]), c.type);
      // The promoted pawn was White's only one, and a side without pawns has the pawn code 0.
      EXPECT_EQ(b.pawnHash[White], 0u);
      expect_consistent(b);
      b.undoMove(mv, saved);
      expect_same_board(b, before);
    }
  }
  // A promotion byte that names no piece is made as a queen, never as an
  // empty square, and undone alike.
  Board b = board_from("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  const Board before(b);
  const PositionState saved = b.state;
  const Move m = move_of(b, "b7b8", 0);
  ASSERT_EQ(TypeOfMove(m), Promotion);
  // hashCodeAfter must fall back to a queen just as doMove does, or the predicted code would be
  // wrong.
  const HashCode predicted = b.hashCodeAfter(m);
  b.doMove(m);
  EXPECT_EQ(predicted, b.hashCode());
  EXPECT_EQ(b.contents[parse_square("b8")], MakePiece(Queen, White));
  expect_consistent(b);
  b.undoMove(m, saved);
  expect_same_board(b, before);
}

// Pseudo-legal play may capture a king: its side loses its castle status,
// but the position code keeps the code of the previous status.
TEST(MakeMove, KingCaptureKeepsTheOldCastleCode) {
  Board b = board_from("4k2r/8/8/8/8/8/4R3/4K3 b k - 0 1");
  b.makeNullMove();  // leave the Black king en prise
  const Board before(b);
  const PositionState saved = b.state;
  const Move m = move_of(b, "e2e8");
  ASSERT_EQ(Capture(m), King);
  const HashCode predicted = b.hashCodeAfter(m);
  b.doMove(m);
  EXPECT_EQ(predicted, b.hashCode());
  EXPECT_EQ(b.kingSquare[Black], InvalidSquare);
  EXPECT_EQ(b.state.castleStatus[Black], CantCastleEitherSide);
  EXPECT_EQ(b.material[Black].counts & MaterialCountMask[King], 0);
  EXPECT_EQ(b.material[Black].men, 1);
  // Exchanging the kept code for that of the new status gives the code computed from scratch. For
  // this reason expect_consistent, which demands equality without the exchange, is not called
  // here.
  EXPECT_EQ(b.hashCode() ^ BlackCastleCodes[CanCastleKSide] ^ BlackCastleCodes[CantCastleEitherSide],
            b.computeHashCode());
  b.undoMove(m, saved);
  expect_same_board(b, before);
}

TEST(Repetition, CountsEarlierOccurrences) {
  Board b;
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(b, m);
  EXPECT_EQ(b.state.reversiblePlies, 4);
  EXPECT_EQ(b.repetitionCount(), 1);
  // Set by hand to show that the count limits the search: the earlier occurrence lies four plies
  // back, so a limit of 3 hides it.
  b.state.reversiblePlies = 3;
  EXPECT_EQ(b.repetitionCount(), 0);
  b.state.reversiblePlies = 4;
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(b, m);
  EXPECT_EQ(b.repetitionCount(), 2);
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) play(b, m);
  // The start has now occurred three times before, but the result stops at 2.
  EXPECT_EQ(b.repetitionCount(), 2);

  // Nothing before the last irreversible move counts.
  play(b, "e2e4");
  for (const char* m : {"g8f6", "g1f3", "f6g8", "f3g1"}) play(b, m);
  EXPECT_EQ(b.repetitionCount(), 1);

  // The same placement with the other side to move is another position.
  Board n;
  for (const char* m : {"g1f3", "g8f6", "f3g1"}) play(n, m);
  n.makeNullMove();
  EXPECT_EQ(n.repetitionCount(), 0);
  play(n, "f6g8");
  // The squares are those of the start again, but Black is to move, so the starting position does
  // not count as an earlier occurrence.
  EXPECT_EQ(n.repetitionCount(), 0);
  EXPECT_EQ(n.state.reversiblePlies, 5);

  Board fresh;
  EXPECT_EQ(fresh.repetitionCount(), 0);
}

// A game far longer than the list: the list never overflows, repetitions
// are still found, and taking every move back stays within bounds.
TEST(Repetition, ListNeverOverflows) {
  Board b;
  const Board start;
  std::vector<std::pair<Move, PositionState>> undo;
  const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  // 3000 is a multiple of 4, so the last knight move restores the starting position, as the checks
  // after the loop require.
  for (int i = 0; i < 3000; ++i) {
    const Move m = move_of(b, cycle[i % 4]);
    undo.push_back({m, b.state});
    b.doMove(m);
    ASSERT_LE(b.repListCount(), Board::RepListSize);
    // The newest entry must be the current position even after the list has had to make room.
    ASSERT_EQ(b.repListEnd()[-1], b.hashCode());
  }
  EXPECT_EQ(b.repetitionCount(), 2);
  EXPECT_EQ(b.hashCode(), start.hashCode());
  // Null moves append too.
  for (int i = 0; i < 1500; ++i) {
    undo.push_back({NullMove, b.state});
    b.makeNullMove();
    ASSERT_LE(b.repListCount(), Board::RepListSize);
  }
  // 1500 null moves are an even number, so White is to move again and the position is once more
  // the start.
  EXPECT_EQ(b.repetitionCount(), 2);
  while (!undo.empty()) {
    b.undoMove(undo.back().first, undo.back().second);
    undo.pop_back();
    // Guards the next line, which reads the entry before the end and needs at least one to be
    // there.
    ASSERT_GE(b.repListCount(), 1);
    ASSERT_EQ(b.repListEnd()[-1], b.hashCode());
  }
  EXPECT_EQ(fen_of(b), fen_of(start));
  EXPECT_EQ(b.hashCode(), start.hashCode());
  expect_consistent(b);
}

}  // namespace
