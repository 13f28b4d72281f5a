// The KPK bitbase: loading, probing, and the generated files checked against
// an independent oracle (the Gaviota 3-man tablebases, when installed).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "search/bitbase.h"
#include "tests/support/test_support.h"

#ifdef MORVEK_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

const std::string WhiteFile = std::string(MORVEK_BINARY_DIR) + "/kpk-w.bit";
const std::string BlackFile = std::string(MORVEK_BINARY_DIR) + "/kpk-b.bit";

// Squares run from a1 = 0 to h8 = 63, rank by rank: the low three bits are the file and the rest
// the rank, both from 0. For e5, 36 & 7 = 4 and 36 >> 3 = 4.
int file_of(int sq) { return sq & 7; }
int rank_of(int sq) { return sq >> 3; }

// Also true when both kings are on the same square.
bool kings_touch(int a, int b) {
  return std::abs(file_of(a) - file_of(b)) <= 1 && std::abs(rank_of(a) - rank_of(b)) <= 1;
}

// Can the position exist with the given side to move (the pawn's side as White)?
bool possible(int s, int p, int k, bool whiteToMove) {
  if (s == p || s == k || p == k || kings_touch(s, k)) return false;
  bool blackInCheck = rank_of(k) == rank_of(p) + 1 && std::abs(file_of(k) - file_of(p)) == 1;
  return !(whiteToMove && blackInCheck);
}

// Loads the generated files once; every probe test below reads them.
class Kpk : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, and only records the outcome. SetUp then fails
  // each test with a message if the files did not load, so no result rests on tables that are not
  // there.
  static void SetUpTestSuite() { loaded = kpk_load_files(WhiteFile.c_str(), BlackFile.c_str()); }
  void SetUp() override { ASSERT_TRUE(loaded) << "bitbase files missing in " << MORVEK_BINARY_DIR; }
  static bool loaded;
};
bool Kpk::loaded = false;

// Bits count from the lowest of each byte: 0x80 in byte 1 is 8 + 7 = 15, and 0x24 in byte 2 has
// bits 2 and 5, giving 16 + 2 = 18 and 16 + 5 = 21.
TEST(KpkFormat, TestBitAndIndex) {
  unsigned char table[3] = {0x01, 0x80, 0x24};
  const int set[] = {0, 15, 18, 21};
  for (int i = 0; i < 24; ++i) {
    bool expected = false;
    for (int s : set) expected |= s == i;
    EXPECT_EQ(test_bit(table, i), expected ? 1 : 0) << i;
  }
  // The pawn has only the 48 squares from a2 (8) to h7 (55), so the indexes run from 0 to 64 * 48
  // * 64 - 1 = 196607. At one bit for each position that makes 196608 / 8 = 24576 bytes.
  EXPECT_EQ(kpk_index(0, 8, 0), 0);
  EXPECT_EQ(kpk_index(63, 55, 63), KpkPositions - 1);
  EXPECT_EQ(KpkTableBytes, 24576);
}

// The good file is all zeros and still loads, even for both sides at once, so loading judges a
// file by its size and not by its content. One byte less or more is refused, and so is a directory
// given as the path.
TEST(KpkFormat, LoadNeedsBothFilesOfTheirExactSize) {
  const test_support::TempDir dir{"kpk"};
  std::vector<unsigned char> full(KpkTableBytes, 0);
  const std::string good = dir.write("full.bit", full);
  const std::string shortFile = dir.write("short.bit", std::vector<unsigned char>(KpkTableBytes - 1, 0));
  const std::string longFile = dir.write("long.bit", std::vector<unsigned char>(KpkTableBytes + 1, 0));
  const std::string missing = dir.path() + "/missing.bit";
  // The failure names the file that failed and says how.
  struct Case {
    // The first two are the arguments for kpk_load_files. failedPath must be whichever of them is
    // at fault, and size is the length found, which stays 0 unless the kind is WrongSize.
    std::string pawnSide, defender;
    KpkLoadError::Kind kind;
    std::string failedPath;
    long long size;
  };
  const Case cases[] = {
      {missing, good, KpkLoadError::Missing, missing, 0},
      {good, missing, KpkLoadError::Missing, missing, 0},
      {shortFile, good, KpkLoadError::WrongSize, shortFile, KpkTableBytes - 1},
      {good, shortFile, KpkLoadError::WrongSize, shortFile, KpkTableBytes - 1},
      {longFile, good, KpkLoadError::WrongSize, longFile, KpkTableBytes + 1},
      {dir.path(), good, KpkLoadError::Unreadable, dir.path(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pawnSide + " / " + c.defender);
    // A new object for each row, so that an error left by the row before cannot pass for this one.
    KpkLoadError error;
    EXPECT_FALSE(kpk_load_files(c.pawnSide.c_str(), c.defender.c_str(), &error));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.path, c.failedPath);
    EXPECT_EQ(error.size, c.size);
  }
  KpkLoadError error;
  EXPECT_TRUE(kpk_load_files(good.c_str(), good.c_str(), &error));
  EXPECT_EQ(error.kind, KpkLoadError::None);
  // Put the generated tables back for the other tests.
  ASSERT_TRUE(kpk_load_files(WhiteFile.c_str(), BlackFile.c_str()));
}

// With a single bit set in two otherwise empty tables, an answer of 1 can only come from that bit.
// This pins the table, the index and the mirroring for a Black pawn together.
TEST(KpkFormat, ProbeReadsTheRightBitOfTheRightTable) {
  const test_support::TempDir dir{"kpk"};
  // White pawn e5 (36), strong king e6 (44), weak king e8 (60).
  int index = kpk_index(44, 36, 60);
  std::vector<unsigned char> white(KpkTableBytes, 0), black(KpkTableBytes, 0);
  // Byte index / 8, bit index % 8, the same layout that TestBitAndIndex checks for reading.
  white[index >> 3] = (unsigned char)(1 << (index & 7));
  std::string w = dir.write("w.bit", white), b = dir.write("b.bit", black);
  ASSERT_TRUE(kpk_load_files(w.c_str(), b.c_str()));
  EXPECT_EQ(kpk_probe(44, 36, 60, White, White), 1);
  EXPECT_EQ(kpk_probe(44, 36, 60, White, Black), 0);  // the defender's table
  // A Black pawn on e4 with kings e3 and e1 reads the same bit, mirrored.
  EXPECT_EQ(kpk_probe(20, 28, 4, Black, Black), 1);
  // For a Black pawn, White is the defender, so this reads the other, empty table. The mirror
  // turns squares 20, 28 and 4 into 44, 36 and 60, since sq ^ 56 flips the rank and keeps the
  // file.
  EXPECT_EQ(kpk_probe(20, 28, 4, Black, White), 0);
  // With the files exchanged the bit sits in the defender's table, so now the probes with the
  // defender to move must find it, for both pawn colours.
  ASSERT_TRUE(kpk_load_files(b.c_str(), w.c_str()));
  EXPECT_EQ(kpk_probe(44, 36, 60, White, Black), 1);
  EXPECT_EQ(kpk_probe(20, 28, 4, Black, White), 1);
  // kpk_probe takes no table argument and reads whatever was loaded last, so the generated files
  // have to be loaded again before this test ends.
  ASSERT_TRUE(kpk_load_files(WhiteFile.c_str(), BlackFile.c_str()));
}

TEST_F(Kpk, ProbeNeverLeavesItsTables) {
  // Squares no KPK position can hold: off the board, a pawn on rank 1 or 8,
  // a king that has been captured (127).
  const int bad[] = {-1, -64, 64, 127, 1000, INT32_MIN, INT32_MAX};
  // Each bad value takes the place of the strong king, the pawn and the weak king in turn, for
  // both pawn colours; the extreme integers also try the arithmetic on squares.
  for (int sq : bad) {
    for (int color : {White, Black}) {
      EXPECT_EQ(kpk_probe(sq, 20, 40, color, White), 0);
      EXPECT_EQ(kpk_probe(4, sq, 40, color, Black), 0);
      EXPECT_EQ(kpk_probe(4, 20, sq, color, White), 0);
    }
  }
  // a1, h1, a8 and h8 are on the board but lie outside the 48 pawn squares of the index. The kings
  // on d4 and f6 are apart and off these corners, so the pawn alone makes the position impossible.
  for (int pawn : {0, 7, 56, 63}) {
    EXPECT_EQ(kpk_probe(27, pawn, 45, White, White), 0);
    EXPECT_EQ(kpk_probe(27, pawn, 45, Black, White), 0);
  }
}

// The pawn is White in each row. Ke5 Pe4 ke7 appears twice with only the side to move changed, and
// the answer changes with it, which a mix-up of the two tables would show. A win of 0 stands for a
// draw and also for a position that cannot occur, such as the one with touching kings.
TEST_F(Kpk, KnownPositions) {
  struct Case {
    const char* what;
    int s, p, k, toMove, win;
  };
  const Case cases[] = {
      {"Ke6 Pe5 ke8, White to move", 44, 36, 60, White, 1},
      {"Ke6 Pe5 ke8, Black to move", 44, 36, 60, Black, 1},
      {"Kd6 Pe5 ke8: a key square", 43, 36, 60, Black, 1},
      {"Ke5 Pe4 ke7, White to move: no opposition", 36, 28, 52, White, 0},
      {"Ke5 Pe4 ke7, Black to move: opposition", 36, 28, 52, Black, 1},
      {"Ka6 Pa5 ka8, rook pawn", 40, 32, 56, White, 0},
      {"Kb7 Pa5 kh1", 49, 32, 7, Black, 1},
      {"Kc1 Pa2 kh8: the pawn runs", 2, 8, 63, White, 1},
      {"Kh1 Pa2 kg8: Black catches the pawn", 7, 8, 62, Black, 0},
      {"Ka1 Pa2 kc2: only a2-a4 wins", 0, 8, 10, White, 1},
      {"Ka4 Pb7 ka6: b8=Q stalemates, b8=R wins", 24, 49, 40, White, 1},
      {"Ka4 Pb7 ka6, Black to move takes the pawn", 24, 49, 40, Black, 0},
      {"Kf6 Pg7 kh7", 45, 54, 55, White, 1},
      {"Ke2 Pe7 ke1: kings touch", 12, 52, 4, White, 0},
      {"Kf1 Pe7 kd8, White to move with Black in check", 5, 52, 59, White, 0},
      {"Kb6 Pa7 kb8: rook pawn", 41, 48, 57, Black, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kpk_probe(c.s, c.p, c.k, White, c.toMove), c.win) << c.what;
  }
}

// Tests the bits as read from disk, not the answers of kpk_probe. Of the 2 * 196608 = 393216 bits
// in the two files, the 61864 that belong to no possible position must be clear.
TEST_F(Kpk, ImpossiblePositionsHoldZero) {
  std::vector<unsigned char> files[2] = {test_support::read_bytes(WhiteFile),
                                         test_support::read_bytes(BlackFile)};
  // The sizes have to be right before the loops start, as their indexes reach the last bit of a
  // full table; a shorter file would be read past its end.
  ASSERT_EQ(files[0].size(), size_t(KpkTableBytes));
  ASSERT_EQ(files[1].size(), size_t(KpkTableBytes));
  int impossibleSet = 0;
  for (int t = 0; t < 2; ++t) {
    for (int p = 8; p < 56; ++p) {
      for (int s = 0; s < 64; ++s) {
        for (int k = 0; k < 64; ++k) {
          // Table 0 has the pawn's side to move, which is what possible wants to know. Hits are
          // only counted, so a bad file gives one failure with a total instead of thousands.
          if (!possible(s, p, k, t == 0) && test_bit(files[t].data(), kpk_index(s, p, k))) {
            ++impossibleSet;
          }
        }
      }
    }
  }
  EXPECT_EQ(impossibleSet, 0);
}

// Here -1 means that the material is something else and the bitbase has no say, which a caller
// must keep apart from 0, a position it knows as not won. Side to move and pawn colour both come
// from the board.
TEST_F(Kpk, ProbeMaterialWantsExactlyKingAndPawnAgainstKing) {
  struct Case {
    const char* fen;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 1},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", 1},
      {"8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", 1},  // the same, colours exchanged
      {"8/8/8/8/4p3/4k3/8/4K3 w - - 0 1", 1},
      {"k7/8/K7/P7/8/8/8/8 w - - 0 1", 0},        // rook-pawn draw
      {"4k3/8/4K3/4P3/8/8/8/7N w - - 0 1", -1},   // a knight too
      {"4k3/8/4K3/4PP2/8/8/8/8 w - - 0 1", -1},   // two pawns
      {"4k3/4p3/4K3/4P3/8/8/8/8 w - - 0 1", -1},  // a pawn each
      {"4k3/8/4K3/8/8/8/8/8 w - - 0 1", -1},      // kings alone
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -1},
  };
  for (const Case& c : cases) {
    Board board;
    ASSERT_EQ(read_fen(board, c.fen), 1) << c.fen;
    EXPECT_EQ(kpk_probe_material(board), c.expected) << c.fen;
  }
}

#ifdef MORVEK_HAVE_GAVIOTA

// The directory of the 3-man tables of Debian's gaviotatb package, with its
// compression scheme; empty when none is installed.
struct GaviotaTables {
  // Has to be tested for being empty before scheme is used, because scheme holds a valid value
  // even when no tables were found.
  std::string dir;
  int scheme = tb_CP4;
};

// Takes the first directory that has its kpk file and pairs it with the matching scheme, since
// tb_init must be told how the tables are compressed. The order of the rows is therefore the order
// of preference.
GaviotaTables find_gaviota_tables() {
  const struct {
    const char* dir;
    const char* file;
    int scheme;
  } candidates[] = {
      {"/usr/share/gaviotatb/gtb4", "kpk.gtb.cp4", tb_CP4},
      {"/usr/share/gaviotatb/gtb3", "kpk.gtb.cp3", tb_CP3},
      {"/usr/share/gaviotatb/gtb2", "kpk.gtb.cp2", tb_CP2},
      {"/usr/share/gaviotatb/gtb1", "kpk.gtb.cp1", tb_CP1},
  };
  for (const auto& c : candidates) {
    if (std::filesystem::exists(std::string(c.dir) + "/" + c.file)) return {c.dir, c.scheme};
  }
  return {};
}

// Every possible position of both files, against the Gaviota tables; the
// pawn's side is probed once as White and once as Black (through the mirror).
TEST_F(Kpk, AgreesWithGaviotaTablebases) {
  GaviotaTables tables = find_gaviota_tables();
  if (tables.dir.empty()) {
    GTEST_SKIP() << "Gaviota 3-man tables not found under /usr/share/gaviotatb "
                    "(install the Debian packages gaviotatb and libgaviotatb-dev)";
  }
  const char** paths = tbpaths_init();
  // The returned pointer replaces the old one, as adding a path may move the list. tb_init needs
  // the finished list, and the cache has to be set up before the first probe.
  paths = tbpaths_add(paths, tables.dir.c_str());
  tb_init(0, tables.scheme, paths);
  tbcache_init(4 * 1024 * 1024, 96);
  ASSERT_TRUE(tb_is_initialized());

  long compared = 0, mismatches = 0, unanswered = 0;
  for (int color : {White, Black}) {
    for (int toMove : {White, Black}) {
      // possible thinks in terms of the pawn's side, not of White and Black. A Black pawn with
      // Black to move therefore counts as White to move there.
      bool pawnSideToMove = toMove == color;
      for (int p = 8; p < 56; ++p) {
        for (int s = 0; s < 64; ++s) {
          for (int k = 0; k < 64; ++k) {
            if (!possible(s, p, k, pawnSideToMove)) continue;
            // Real squares of the position; a Black pawn's are mirrored.
            int rs = color == White ? s : s ^ 56;
            int rp = color == White ? p : p ^ 56;
            int rk = color == White ? k : k ^ 56;
            // The library has no count argument: each square list ends with tb_NOSQUARE and each
            // piece list with tb_NOPIECE, and equal positions in the two lists belong together.
            unsigned strong[3] = {unsigned(rs), unsigned(rp), tb_NOSQUARE};
            unsigned weak[2] = {unsigned(rk), tb_NOSQUARE};
            unsigned char strongPieces[3] = {tb_KING, tb_PAWN, tb_NOPIECE};
            unsigned char weakPieces[2] = {tb_KING, tb_NOPIECE};
            unsigned info = tb_UNKNOWN;
            unsigned stm = toMove == White ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
            // The White pieces have to come first whichever side has the pawn, hence the exchanged
            // lists for a Black pawn. The hard probe may read from the table files, where a soft
            // one would look only in the cache.
            int ok = color == White ? tb_probe_WDL_hard(stm, tb_NOSQUARE, tb_NOCASTLE, strong, weak,
                                                        strongPieces, weakPieces, &info)
                                    : tb_probe_WDL_hard(stm, tb_NOSQUARE, tb_NOCASTLE, weak, strong,
                                                        weakPieces, strongPieces, &info);
            // A failed probe and an answer that is neither a draw nor a win both count as
            // unanswered. They are skipped here but must add up to 0 at the end.
            if (!ok || (info != tb_DRAW && info != tb_WMATE && info != tb_BMATE)) {
              ++unanswered;
              continue;
            }
            // Becomes 1 only for a win of the side with the pawn, and 0 for a draw, the same
            // meaning as the bits of the bitbase.
            int oracle = info == (color == White ? unsigned(tb_WMATE) : unsigned(tb_BMATE));
            int ours = kpk_probe(rs, rp, rk, color, toMove);
            ++compared;
            // The counter rises only when the answers differ, because && stops at the first false
            // part. The first ten mismatches are printed in full and later ones are only counted.
            if (ours != oracle && ++mismatches <= 10) {
              ADD_FAILURE() << "pawn colour " << color << ", side to move " << toMove << ": kings " << rs
                            << "/" << rk << ", pawn " << rp << ": ours " << ours << ", tablebase " << oracle;
            }
          }
        }
      }
    }
  }
  // Closed in the reverse order of opening; the path list goes last because the library was
  // started with it.
  tbcache_done();
  tb_done();
  paths = tbpaths_done(paths);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(unanswered, 0);
  // 331,352 possible positions per pawn colour.
  EXPECT_EQ(compared, 2 * 331352);
}

#else

// Keeps the test's name in builds without the library, so the report shows it as skipped, with the
// reason, instead of leaving it out.
TEST_F(Kpk, AgreesWithGaviotaTablebases) {
  GTEST_SKIP() << "built without the Gaviota probing library "
                  "(install the Debian packages gaviotatb and libgaviotatb-dev and reconfigure)";
}

#endif

}  // namespace
