// Attack tables, bit scan, population count and the magic lookups, checked
// against plain geometric definitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"  // Bitboard output in messages

namespace {

// Compares the attack tables, magic lookups, bit scan and direction table with slow reference
// results computed from file and rank steps. The expected sets come from naive_slider and
// naive_steps, or are spelled out through squares. The tables are filled once by this initializer,
// which runs before main starts the tests, and the comma operator makes it yield true. The last
// test goes outside the process: it runs the generator tool and compares its printed numbers with
// the compiled-in multipliers.
const bool tables_ready = (init_bit_scan(), init_attack_tables(), true);

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b;
  for (const char* n : names) b.set(parse_square(n));
  return b;
}

// File and rank are tested apart because a square number alone hides a wrap: one step right of h1
// (7) would give 8, which is a2.
bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Ray walk from sq in the given directions, stopping after an occupied square.
Bitboard naive_slider(int sq, uint64_t occ, const std::vector<std::pair<int, int>>& dirs) {
  Bitboard b;
  for (auto [df, dr] : dirs) {
    for (int f = File(sq) + df, r = Rank(sq) + dr; on_board(f, r); f += df, r += dr) {
      b.set(MakeSquare(f, r));
      // The test follows the set, so the blocker itself belongs to the attack set whatever its
      // colour. From a1 with a3 and c1 occupied, the rook walk gives a2, a3, b1 and c1.
      if ((occ >> MakeSquare(f, r)) & 1) break;
    }
  }
  return b;
}
const std::vector<std::pair<int, int>> RookDirs = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const std::vector<std::pair<int, int>> BishopDirs = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Steps that leave the board are dropped, so a knight on a1 keeps only b3 and c2 of its eight
// jumps.
Bitboard naive_steps(int sq, const std::vector<std::pair<int, int>>& steps) {
  Bitboard b;
  for (auto [df, dr] : steps)
    if (on_board(File(sq) + df, Rank(sq) + dr)) b.set(MakeSquare(File(sq) + df, Rank(sq) + dr));
  return b;
}

TEST(AttackTables, StepAndPawnAttacksFollowTheGeometry) {
  ASSERT_TRUE(tables_ready);
  for (int sq = 0; sq < 64; ++sq) {
    SCOPED_TRACE(square_name(sq));
    EXPECT_EQ(KnightAttacks[sq],
              naive_steps(sq, {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}}));
    EXPECT_EQ(KingAttacks[sq],
              naive_steps(sq, {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}));
    // The pawn table looks backwards: it holds the squares from which a pawn of that colour
    // attacks sq. White's entry therefore lies one rank below, as with d3 and f3 for e4, and is
    // empty on the first rank.
    EXPECT_EQ(PawnAttacks[sq][White], naive_steps(sq, {{-1, -1}, {1, -1}}));
    EXPECT_EQ(PawnAttacks[sq][Black], naive_steps(sq, {{-1, 1}, {1, 1}}));
    EXPECT_EQ(FileUp[sq], naive_slider(sq, 0, {{0, 1}}));
    EXPECT_EQ(FileDown[sq], naive_slider(sq, 0, {{0, -1}}));
    EXPECT_EQ(RankRight[sq], naive_slider(sq, 0, {{1, 0}}));
    EXPECT_EQ(RankLeft[sq], naive_slider(sq, 0, {{-1, 0}}));
    EXPECT_EQ(DiagNE[sq], naive_slider(sq, 0, {{1, 1}}));
    EXPECT_EQ(DiagNW[sq], naive_slider(sq, 0, {{-1, 1}}));
    EXPECT_EQ(DiagSE[sq], naive_slider(sq, 0, {{1, -1}}));
    EXPECT_EQ(DiagSW[sq], naive_slider(sq, 0, {{-1, -1}}));
    EXPECT_TRUE(FileMask[File(sq)].isSet(sq));
    EXPECT_TRUE(RankMask[Rank(sq)].isSet(sq));
  }
  for (int i = 0; i < 8; ++i) {
    // The loop above found each square in its own file and rank mask, so a count of eight proves
    // that no foreign square is set.
    EXPECT_EQ(bit_count(FileMask[i]), 8);
    EXPECT_EQ(bit_count(RankMask[i]), 8);
  }
}

TEST(AttackTables, EdgeCases) {
  EXPECT_EQ(PawnAttacks[parse_square("e4")][White], squares({"d3", "f3"}));
  EXPECT_TRUE(PawnAttacks[parse_square("a1")][White].isClear());
  EXPECT_TRUE(PawnAttacks[parse_square("h8")][Black].isClear());
  EXPECT_EQ(PawnAttacks[parse_square("a5")][Black], squares({"b6"}));
  // The first index is the file of a double step and the second the side that made it. The set
  // holds the squares where an enemy pawn can stand to capture: White's e-pawn lands on e4, so d4
  // and f4.
  EXPECT_EQ(EpCaptureSquares[0][Black], squares({"b5"}));
  EXPECT_EQ(EpCaptureSquares[7][White], squares({"g4"}));
  EXPECT_EQ(EpCaptureSquares[4][White], squares({"d4", "f4"}));
  EXPECT_EQ(EpCaptureSquares[3][Black], squares({"c5", "e5"}));
}

TEST(AttackTables, MasksShiftsAndStoreSizes) {
  struct Case {
    const char* sq;
    int rookBits, bishopBits;
  };
  // The far end of a ray is left out of a mask, since a blocker there cannot change the attacks. A
  // rook on a1 has a2 to a7 and b1 to g1, 12 squares instead of 14.
  const Case cases[] = {{"a1", 12, 6}, {"h8", 12, 6}, {"b1", 11, 5}, {"b2", 10, 5},
                        {"c3", 10, 7}, {"f5", 10, 7}, {"d4", 10, 9}, {"e5", 10, 9}};
  for (const Case& c : cases) {
    const int sq = parse_square(c.sq);
    EXPECT_EQ(bit_count(RookMask[sq]), c.rookBits) << c.sq;
    EXPECT_EQ(bit_count(BishopMask[sq]), c.bishopBits) << c.sq;
  }
  EXPECT_EQ(RookMask[0], squares({"a2", "a3", "a4", "a5", "a6", "a7", "b1", "c1", "d1", "e1", "f1", "g1"}));
  EXPECT_EQ(BishopMask[0], squares({"b2", "c3", "d4", "e5", "f6", "g7"}));

  // Slices lie one after the other from a1 and fill each store exactly.
  int rookTotal = 0, bishopTotal = 0;
  for (int sq = 0; sq < 64; ++sq) {
    // A shift keeps as many top bits of a 32-bit product as the mask has squares. For the rook on
    // a1 that is 32 - 12 = 20, leaving indices 0 to 4095.
    EXPECT_EQ(RookShift[sq], 32 - bit_count(RookMask[sq]));
    EXPECT_EQ(BishopShift[sq], 32 - bit_count(BishopMask[sq]));
    // The running total is compared before this square's own size is added, so the rook slice of
    // a1 starts at 0 and that of b1 at 4096.
    EXPECT_EQ(RookSlice[sq], RookAttackStore + rookTotal);
    EXPECT_EQ(BishopSlice[sq], BishopAttackStore + bishopTotal);
    rookTotal += 1 << bit_count(RookMask[sq]);
    bishopTotal += 1 << bit_count(BishopMask[sq]);
    EXPECT_TRUE((RookMask[sq] & ~(naive_slider(sq, 0, RookDirs))).isClear());
    EXPECT_TRUE((BishopMask[sq] & ~(naive_slider(sq, 0, BishopDirs))).isClear());
  }
  EXPECT_EQ(rookTotal, RookStoreSize);
  EXPECT_EQ(bishopTotal, BishopStoreSize);
  // Four corners of 4096 entries, 24 other edge squares of 2048 and 36 inner squares of 1024 add
  // up to 102400.
  EXPECT_EQ(RookStoreSize, 102400);
  EXPECT_EQ(BishopStoreSize, 5248);
}

// The lookup tests would accept any multipliers that work; this one pins the stored values
// themselves.
TEST(AttackTables, FixedMagicMultipliers) {
  struct Case {
    const char* sq;
    uint32_t rook[2], bishop[2];
  };
  const Case cases[] = {
      {"a1", {0x02001205, 0x00A05880}, {0x04C2022E, 0x00410840}},
      {"b1", {0x01400220, 0x24100040}, {0x60023014, 0x01014101}},
      {"d4", {0x20445A22, 0x02004210}, {0x00120820, 0x0C004200}},
      {"e5", {0x40202A01, 0x01000490}, {0x00084254, 0x09A01010}},
      {"h8", {0x01080481, 0x40102447}, {0x01200484, 0x08204230}},
  };
  for (const Case& c : cases) {
    const int sq = parse_square(c.sq);
    EXPECT_EQ(RookMagic[sq][0], c.rook[0]) << c.sq;
    EXPECT_EQ(RookMagic[sq][1], c.rook[1]) << c.sq;
    EXPECT_EQ(BishopMagic[sq][0], c.bishop[0]) << c.sq;
    EXPECT_EQ(BishopMagic[sq][1], c.bishop[1]) << c.sq;
  }
}

// Every subset of every mask (the complete contents of both stores), then
// random occupancies of the whole board, which also set squares outside the
// masks.
TEST(MagicLookup, EqualsRayWalkForEverySquare) {
  for (int sq = 0; sq < 64; ++sq) {
    for (int rook = 0; rook < 2; ++rook) {
      const uint64_t mask = (rook ? RookMask[sq] : BishopMask[sq]).value();
      uint64_t sub = 0;
      do {
        const Bitboard occ = Bitboard::from64(sub);
        if (rook)
          ASSERT_EQ(rook_attacks(sq, occ), naive_slider(sq, sub, RookDirs)) << square_name(sq);
        else
          ASSERT_EQ(bishop_attacks(sq, occ), naive_slider(sq, sub, BishopDirs)) << square_name(sq);
        // Steps to the next larger subset of the mask and returns to 0 after the full mask. With
        // mask 101 in binary, sub runs 000, 001, 100, 101, then 000. Testing at the bottom of the
        // loop lets the empty subset be checked too.
        sub = (sub - mask) & mask;
      } while (sub != 0);
    }
  }
  // The fixed seed gives the same boards on every run, so a failure can be repeated.
  std::mt19937_64 rng(20240611);
  for (int sq = 0; sq < 64; ++sq) {
    for (int i = 0; i < 500; ++i) {
      uint64_t occ = rng();
      // Each further AND halves the chance of a set bit: about 32 occupied squares on average,
      // then 16, then 8.
      if (i % 3 == 1) occ &= rng();  // sparser boards too
      if (i % 3 == 2) occ &= rng() & rng();
      const Bitboard b = Bitboard::from64(occ);
      ASSERT_EQ(rook_attacks(sq, b), naive_slider(sq, occ, RookDirs)) << square_name(sq);
      ASSERT_EQ(bishop_attacks(sq, b), naive_slider(sq, occ, BishopDirs)) << square_name(sq);
      ASSERT_EQ(bishop_attacks_by_rays(sq, b), bishop_attacks(sq, b)) << square_name(sq);
      ASSERT_EQ(queen_attacks(sq, b), rook_attacks(sq, b) | bishop_attacks(sq, b));
    }
  }
}

TEST(MagicLookup, EdgeCases) {
  const Bitboard empty;
  EXPECT_EQ(rook_attacks(0, empty),
            squares({"a2", "a3", "a4", "a5", "a6", "a7", "a8", "b1", "c1", "d1", "e1", "f1", "g1", "h1"}));
  EXPECT_EQ(rook_attacks(0, squares({"a3", "c1"})), squares({"a2", "a3", "b1", "c1"}));
  const int d4 = parse_square("d4");
  EXPECT_EQ(bit_count(bishop_attacks(d4, empty)), 13);
  // Blockers on the four ray ends leave the result as on an empty board, which is why the masks
  // can omit them.
  EXPECT_EQ(bishop_attacks(d4, squares({"a1", "h8", "a7", "g1"})), bishop_attacks(d4, empty));
  EXPECT_EQ(rook_attacks(63, ~Bitboard()), squares({"g8", "h7"}));
}

TEST(BitScan, FirstSquareAndCount) {
  struct Case {
    Bitboard set;
    int first, count;
  };
  // h4 (31) and a5 (32) lie on either side of the border between the two 32-bit halves.
  const Case cases[] = {
      {Bitboard(), InvalidSquare, 0},  // empty set: no square
      {squares({"h8"}), 63, 1},       {squares({"a1", "h8"}), 0, 2}, {squares({"a5"}), 32, 1},
      {squares({"h4", "a5"}), 31, 2}, {~Bitboard(), 0, 64},          {Bitboard(0, 0xFFFFFFFFu), 32, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_square(c.set), c.first) << c.set;
    EXPECT_EQ(bit_count(c.set), c.count) << c.set;
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t v = rng() & rng();
    const Bitboard b = Bitboard::from64(v);
    EXPECT_EQ(bit_count(b), __builtin_popcountll(v));
    // The builtin's result is undefined for zero, so an empty set is only counted.
    if (v) {
      EXPECT_EQ(first_square(b), __builtin_ctzll(v));
    }
  }
}

// The de Bruijn table gives the same lowest square as first_square().
TEST(BitScan, TableMatchesItsDefinition) {
  const int expected[32] = {31, 0, 9,  1,  10, 20, 13, 2,  7,  11, 21, 23, 17, 14, 3,  25,
                            30, 8, 19, 12, 6,  22, 16, 24, 29, 18, 5,  15, 28, 4,  27, 26};
  init_bit_scan();
  for (int i = 0; i < 32; ++i) EXPECT_EQ(BitScanTable[i], expected[i]) << i;
  for (int sq = 0; sq < 64; ++sq) {
    // h8 is added as a second, higher bit, so the lookup must really isolate the lowest one.
    const Bitboard b = SquareMask[sq] | (sq < 63 ? SquareMask[63] : Bitboard());
    const uint32_t x = b.lo() ? b.lo() : b.hi();
    // x & (0u - x) keeps the lowest bit, and multiplying by it shifts the constant so that its top
    // five bits select the entry. For a1 these bits are 00001, and entry 1 holds 0; a5 finds the
    // same entry in the high half and adds 32.
    const int viaTable = BitScanTable[((x & (0u - x)) * 0x0E89B2BEu) >> 27] + (b.lo() ? 0 : 32);
    EXPECT_EQ(viaTable, first_square(b)) << sq;
  }
}

TEST(Directions, MatchLinesOfTheBoard) {
  for (int from = 0; from < 64; ++from) {
    for (int to = 0; to < 64; ++to) {
      // Alignment is judged by file and rank differences, not by square numbers: h1 to a3 is 16 -
      // 7 = 9, which looks like a diagonal step but must give 0.
      const int df = File(to) - File(from), dr = Rank(to) - Rank(from);
      int expected = 0;
      if (from != to) {
        if (df == 0)
          expected = dr > 0 ? 8 : -8;
        else if (dr == 0)
          expected = df > 0 ? 1 : -1;
        else if (df == dr)
          expected = df > 0 ? 9 : -9;
        else if (df == -dr)
          expected = dr > 0 ? 7 : -7;
      }
      ASSERT_EQ(Directions[from][to], expected) << square_name(from) << "-" << (square_name(to));
    }
  }
  struct Case {
    const char* from;
    const char* to;
    int step;
  };
  const Case cases[] = {{"e4", "e4", 0}, {"a1", "h8", 9}, {"h8", "a1", -9},
                        {"h1", "a8", 7}, {"h1", "a3", 0}, {"b1", "c3", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Directions[parse_square(c.from)][parse_square(c.to)], c.step) << c.from << c.to;
}

// The committed multipliers are the generator's output, in order.
TEST(AttackTables, MagicsMatchTheGenerator) {
  const std::string command = std::string(MORVEK_RUN_PREFIX) + MORVEK_BINARY_DIR + "/tools/gen_magics";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<uint32_t> values;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    // Skipping the two characters of the prefix makes the next search find the following number;
    // strtoul accepts the prefix in base 16.
    for (const char* p = line; (p = std::strstr(p, "0x")) != nullptr; p += 2)
      values.push_back(uint32_t(std::strtoul(p, nullptr, 16)));
  }
  // popen can succeed even when the shell cannot start the tool; that shows here as a nonzero exit
  // status.
  ASSERT_EQ(pclose(pipe), 0);
  // 64 squares times two multipliers times two piece kinds. It must stop the test on a mismatch,
  // because the loop below indexes up to 255.
  ASSERT_EQ(values.size(), 256u);
  for (int sq = 0; sq < 64; ++sq) {
    // All rook pairs come first, then all bishop pairs from 128 on. Square 27 (d4) has its rook
    // values at 54 and 55 and its bishop values at 182 and 183.
    EXPECT_EQ(values[2 * sq], RookMagic[sq][0]) << sq;
    EXPECT_EQ(values[2 * sq + 1], RookMagic[sq][1]) << sq;
    EXPECT_EQ(values[128 + 2 * sq], BishopMagic[sq][0]) << sq;
    EXPECT_EQ(values[128 + 2 * sq + 1], BishopMagic[sq][1]) << sq;
  }
}

}  // namespace
