// Endgame tablebase probe: the square lists and en-passant square handed to
// the access layer, the score conversion, registration of directory lists and
// caches, and probes of the Debian 3-man Gaviota tables (KQK, KRK, KPK, KBK,
// KNK) checked against the rules of chess: every probed score must follow from
// the scores of the position's successors.
#include "search/tbprobe.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"
#include "search/scoring.h"
#include "search/tbaccess.h"
#include "tests/support/test_support.h"
#include "tests/search/search_test_env.h"

namespace {

const char* const GaviotaDir = "/usr/share/gaviotatb/gtb1";

class TbEnvironment : public SearchTestEnvironment {
 public:
  void TearDown() override { tb_access_done(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TbEnvironment);

bool tables_installed() {
  std::error_code ec;
  return tb_access_available() && std::filesystem::exists(std::string(GaviotaDir) + "/kqk.gtb.cp1", ec);
}

#define REQUIRE_TABLES()                                                                     \
  if (!tables_installed())                                                                   \
  GTEST_SKIP() << "needs the Gaviota probing library and the 3-man tables in " << GaviotaDir \
               << " (Debian packages libgaviotatb-dev and gaviotatb)"

// Registers the tables of a directory list (the 3-man tables by default)
// with a 1 MiB cache; registration writes nothing.
int register_tables(const std::string& directories = GaviotaDir) {
  testing::internal::CaptureStderr();
  const int men = init_tb(directories, 1048576);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << directories;
  return men;
}

// A probe that must not print anything.
int probe(const Board& b, int* score, int ply) {
  testing::internal::CaptureStdout();
  const int hit = probe_tb(b, score, ply);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  return hit;
}

// ---------------------------------------------------------------------------
// Square lists, counts and the en-passant square.

struct PositionCase {
  const char* fen;
  std::vector<int> white;  // the 16 slots
  std::vector<int> black;
  std::vector<int> counts;
  int epSquare;
};

const PositionCase PositionCases[] = {
    // White pawn d5, Black's pawn just moved e7-e5: the capture lands on e6.
    {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1",
     {35, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
     {36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
     44},
    // Black pawn e4, White's pawn just moved d2-d4: the capture lands on d3.
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1",
     {27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
     {28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
     19},
    {"4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1",
     {35, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
     {36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
     127},
    // Every slot group, squares lowest first within a type.
    {"r3k2r/1q6/8/1nb5/8/8/PP3P2/RN2K1BQ w - - 0 1",
     {8, 9, 13, 1, 0, 0, 6, 0, 0, 0, 0, 0, 7, 0, 0, 4},
     {0, 0, 0, 33, 0, 0, 34, 0, 0, 56, 63, 0, 49, 0, 0, 60},
     {3, 1, 1, 1, 1, 0, 1, 1, 2, 1},
     127},
};

TEST(TbPositionTest, SlotsCountsAndEnPassantSquare) {
  for (const auto& c : PositionCases) {
    const Board b = board_from(c.fen);
    TbPosition pos;
    ASSERT_EQ(tb_position(b, pos), 1) << c.fen;
    EXPECT_EQ(std::vector<int>(pos.squares[White], pos.squares[White] + 16), c.white) << c.fen;
    EXPECT_EQ(std::vector<int>(pos.squares[Black], pos.squares[Black] + 16), c.black) << c.fen;
    EXPECT_EQ(std::vector<int>(pos.counts, pos.counts + 10), c.counts) << c.fen;
    EXPECT_EQ(pos.epSquare, c.epSquare) << c.fen;
  }
}

// More men of one type than three slots hold: no lists (they would run into
// the next type's slots, or past the end with many queens), and no probe.
TEST(TbPositionTest, TooManyMenOfOneTypeAreRefused) {
  const char* fens[] = {
      "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/QQQQK1QQ w - - 0 1",
      "4k3/nnnn4/8/8/8/8/8/4K3 b - - 0 1",
  };
  for (const char* fen : fens) {
    const Board b = board_from(fen);
    TbPosition pos;
    EXPECT_EQ(tb_position(b, pos), 0) << fen;
    int score = 12345;
    EXPECT_EQ(probe_tb(b, &score, 0), 0) << fen;
    EXPECT_EQ(score, 12345);
  }
}

// ---------------------------------------------------------------------------
// Score conversion.

TEST(TbScoreTest, ConvertsTableValues) {
  struct {
    int value, ply, score;
  } cases[] = {
      {0, 5, 0},           {32766, 5, 9993},      {-32766, 5, -9995},
      {32766, 0, 9998},    {-32766, 0, -10000},   {32765, 1, 9995},
      {-32765, 1, -9997},  {TbWinMin, 0, 9746},   {TbLossMax, 0, -9746},
      {TbWinMin, 3, 9743}, {TbLossMax, 3, -9743},
  };
  for (const auto& c : cases) EXPECT_EQ(tb_score(c.value, c.ply), c.score) << c.value << "@" << c.ply;
}

// Every value the layer may answer stays a valid score at any reachable ply.
TEST(TbScoreTest, LayerValuesNeverBecomeNoScoreOrIllegalScore) {
  for (int ply = 0; ply < 128; ++ply) {
    for (int v = TbWinMin; v < TbNoValue; ++v) {
      const int s = tb_score(v, ply);
      EXPECT_LE(s, 9998 - ply);
      EXPECT_GT(s, 0);
    }
    for (int v = TbMatedNow; v <= TbLossMax; ++v) {
      const int s = tb_score(v, ply);
      EXPECT_GE(s, -10000 + ply);
      EXPECT_LT(s, 0);
      EXPECT_NE(s, NoScore);
    }
  }
}

// ---------------------------------------------------------------------------
// Registration.

TEST(TbInitTest, DirectoriesWithoutTablesRegisterNothing) {
  const std::string empty = std::string(MORVEK_BINARY_DIR) + "/tb-empty-dir";
  std::filesystem::create_directories(empty);
  const std::string missing = std::string(MORVEK_BINARY_DIR) + "/tb-no-such-dir";
  testing::internal::CaptureStderr();
  const int men = init_tb(empty + ";" + missing, 1048576);
  // Registration itself is quiet: the front end reports the directories.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(men, 0);
  if (tb_access_available()) {
    EXPECT_EQ(tb_directory_report(false), "Warning: no usable tablebases in directory " + empty +
                                              "\nWarning: tablebase directory " + missing +
                                              " does not exist\n");
    // The default directory: its absence is the usual case.
    EXPECT_EQ(tb_directory_report(true), "Warning: no usable tablebases in directory " + empty + "\n");
  } else {
    EXPECT_EQ(tb_directory_report(false), "");  // nothing to read tables with
  }

  const Board b = board_from("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1");
  int score = 777;
  EXPECT_EQ(probe(b, &score, 0), 0);
  EXPECT_EQ(score, 777);

  testing::internal::CaptureStderr();
  EXPECT_EQ(init_tb("", 1048576), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(tb_directory_report(false), "");
}

using test_support::holds_failed_start_phrase;

TEST(TbInitTest, DirectoryListsAndSeparators) {
  REQUIRE_TABLES();
  const std::string missing = std::string(MORVEK_BINARY_DIR) + "/tb-no-such-dir";
  const std::string dir = GaviotaDir;
  const std::string lists[] = {
      dir, missing + ";" + dir, dir + "," + missing, missing + ":" + dir, ";;" + dir + ":", dir + ";" + dir};
  for (const auto& list : lists) {
    EXPECT_EQ(register_tables(list), 3) << list;
    const std::string report = tb_directory_report(false);
    const bool hasMissing = list.find(missing) != std::string::npos;
    EXPECT_EQ(report.find("directory " + missing + " does not exist\n") != std::string::npos, hasMissing)
        << report;
    EXPECT_FALSE(holds_failed_start_phrase(report)) << report;
    // Each directory once.
    EXPECT_EQ(report.find("found 3-man tablebases in directory " + dir + "\n"),
              report.rfind("found 3-man tablebases in directory " + dir + "\n"))
        << report;
    EXPECT_NE(report.find("found 3-man tablebases in directory " + dir + "\n"), std::string::npos) << report;
    int score = 0;
    EXPECT_EQ(probe(board_from("7k/8/5K2/8/8/8/8/6Q1 w - - 0 1"), &score, 0), 1) << list;
    EXPECT_EQ(score, 9998);
  }
}

// Debian's package holds the same tables in four compressions, one
// sub-directory each. The library reads one compression: with two of them
// named, each directory is reported once, as used or as not used and why;
// the top directory holds no table files itself.
TEST(TbInitTest, EachDirectoryIsReportedOnceAndTruthfully) {
  const std::string top = "/usr/share/gaviotatb";
  std::error_code ec;
  if (!tb_access_available() || !std::filesystem::exists(top + "/gtb4/kqk.gtb.cp4", ec) ||
      !std::filesystem::exists(top + "/gtb1/kqk.gtb.cp1", ec))
    GTEST_SKIP() << "needs the probing library and Debian's gaviotatb tables in " << top;
  struct Case {
    std::string list;
    int men;
    std::string report;
  };
  const Case cases[] = {
      {top + "/gtb4;" + top + "/gtb1", 3,
       "found 3-man tablebases in directory " + top +
           "/gtb4\n"
           "Warning: the tablebases in directory " +
           top + "/gtb1 are not used: they are compressed as .cp1, the tables in use as .cp4\n"},
      {top + "/gtb1;" + top + "/gtb4", 3,
       "Warning: the tablebases in directory " + top +
           "/gtb1 are not used: they are compressed as .cp1, the tables in use as .cp4\n"
           "found 3-man tablebases in directory " +
           top + "/gtb4\n"},
      {top + "/gtb2", 3, "found 3-man tablebases in directory " + top + "/gtb2\n"},
      {top, 0, "Warning: no usable tablebases in directory " + top + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(register_tables(c.list), c.men) << c.list;
    EXPECT_EQ(tb_directory_report(false), c.report) << c.list;
  }
  EXPECT_EQ(register_tables(), 3);
}

// A cache too small to hold anything still leaves the tables usable.
TEST(TbInitTest, TinyCacheRegistersTablesWithoutCache) {
  REQUIRE_TABLES();
  for (uint64_t size : {uint64_t(0), uint64_t(16), uint64_t(31), uint64_t(1) << 32}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_tb(GaviotaDir, size), 3) << size;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << size;
    int score = 0;
    EXPECT_EQ(probe(board_from("8/8/8/8/8/2k5/8/K6R b - - 0 1"), &score, 4), 1) << size;
    EXPECT_LT(score, 0);
  }
  EXPECT_EQ(register_tables(), 3);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVEK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVEK_SANITIZED 1
#endif
#endif

// With the address space capped, the cache cannot be allocated: a warning,
// and the probes still answer.
TEST(TbInitTest, CacheAllocationFailureWarnsAndGoesOn) {
  REQUIRE_TABLES();
#ifdef MORVEK_SANITIZED
  GTEST_SKIP() << "a sanitizer reserves the address space this test caps";
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f || std::fscanf(f, "%ld %ld", &pages, &resident) != 2) _exit(90);
    std::fclose(f);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(91);
    // About 4 GiB: more than the capped address space.
    if (init_tb(GaviotaDir, 0xFFFFF000u) != 3) _exit(92);
    Board b;
    if (read_fen(b, "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1") != 1) _exit(93);
    int score = 0;
    if (probe_tb(b, &score, 0) != 1 || score != 9998) _exit(94);
    _exit(0);
  }
  close(fds[1]);
  std::string err;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(err, "Warning: failed to allocate memory for TB cache!\n");
#endif
}

// ---------------------------------------------------------------------------
// Probes of known positions.

class TbProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tables_installed()) {
      GTEST_SKIP() << "needs the Gaviota probing library and the 3-man tables in " << GaviotaDir;
    }
    ASSERT_EQ(register_tables(), 3);
  }
};

struct KnownCase {
  const char* name;
  const char* fen;
  int ply;
  int score;  // exact score, or kWin / kLoss for the sign alone
};
constexpr int kWin = 1 << 20, kLoss = -(1 << 20);

const KnownCase KnownCases[] = {
    {"KQK mate in one", "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", 0, 9998},
    {"KQK mate in one at ply 5", "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", 5, 9993},
    {"KQK mated already at ply 5", "7k/6Q1/5K2/8/8/8/8/8 b - - 0 1", 5, -9995},
    {"KQK mated already", "7k/6Q1/5K2/8/8/8/8/8 b - - 0 1", 0, -10000},
    {"KQK stalemate", "7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", 0, 0},
    {"KQK queen hangs", "8/8/8/8/8/8/8/Kq5k w - - 0 1", 0, 0},
    {"KQK Black's queen wins", "8/8/8/8/3k4/8/6q1/K7 b - - 0 1", 0, kWin},
    {"KQK White to move loses", "8/8/8/8/3k4/8/6q1/K7 w - - 0 1", 0, kLoss},
    {"KRK win", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 0, kWin},
    {"KRK loss", "8/8/8/4k3/8/8/8/R3K3 b - - 0 1", 0, kLoss},
    {"KRK rook hangs", "8/8/8/8/8/8/7r/5k1K w - - 0 1", 0, 0},
    {"KPK opposition win", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", 0, kLoss},
    {"KPK king ahead on the sixth", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 0, kWin},
    {"KPK opposition draw", "8/8/8/4k3/4P3/4K3/8/8 w - - 0 1", 0, 0},
    {"KPK stalemate", "4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", 0, 0},
    {"KPK rook pawn", "k7/8/K7/P7/8/8/8/8 w - - 0 1", 0, 0},
    {"KPK Black's pawn promotes", "8/8/8/8/8/8/3kp3/7K b - - 0 1", 0, kWin},
    {"KBK", "8/8/8/3k4/8/8/2B5/K7 w - - 0 1", 0, 0},
    {"KNK", "8/8/8/3k4/8/2n5/8/K7 b - - 0 1", 0, 0},
};

TEST_F(TbProbeTest, KnownPositions) {
  for (const auto& c : KnownCases) {
    const Board b = board_from(c.fen);
    int score = 12345;
    ASSERT_EQ(probe(b, &score, c.ply), 1) << c.name;
    if (c.score == kWin) {
      EXPECT_GT(score, 0) << c.name;
      EXPECT_LE(score, 9998 - c.ply) << c.name;
    } else if (c.score == kLoss) {
      EXPECT_LT(score, 0) << c.name;
      EXPECT_GE(score, -10000 + c.ply) << c.name;
    } else {
      EXPECT_EQ(score, c.score) << c.name;
    }
  }
}

TEST_F(TbProbeTest, MaterialWithoutTableFindsNothing) {
  const char* fens[] = {
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1",      // KK: no table
      "4k3/8/8/8/8/8/8/3QK1R1 w - - 0 1",   // KQRK: 4 men
      "4k3/3p4/8/8/8/8/3P4/4K3 w - - 0 1",  // KPKP: 4 men
  };
  for (const char* fen : fens) {
    int score = 4242;
    EXPECT_EQ(probe(board_from(fen), &score, 0), 0) << fen;
    EXPECT_EQ(score, 4242);
  }
}

// A position that cannot arise (the side not to move is in check) is reported
// and not scored.
TEST_F(TbProbeTest, IllegalPositionIsReported) {
  Board b = board_from("7k/8/8/8/8/8/8/K6Q b - - 0 1");
  b.side = White;
  int score = 4242;
  testing::internal::CaptureStdout();
  EXPECT_EQ(probe_tb(b, &score, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tb probe: illegal position\n");
  EXPECT_EQ(score, 4242);
}

// Bad input straight to the layer: it answers "no value", never a score.
TEST_F(TbProbeTest, LayerRejectsBrokenInput) {
  int counts[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};  // KQK
  const int t = tb_access_find_material(counts);
  ASSERT_GT(t, 0);
  int swapped[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(tb_access_find_material(swapped), -t);
  EXPECT_TRUE(tb_access_registered(t, White));
  EXPECT_TRUE(tb_access_registered(t, Black));
  EXPECT_FALSE(tb_access_registered(0, White));
  EXPECT_FALSE(tb_access_registered(t + 1000, White));
  EXPECT_FALSE(tb_access_registered(t, 2));

  int white[16] = {}, black[16] = {};
  white[12] = 6;   // Qg1
  white[15] = 45;  // Kf6
  black[15] = 63;  // Kh8
  const uint64_t good = tb_access_index(t, White, white, black, 127, 0);
  ASSERT_NE(good, TbBadIndex);
  EXPECT_EQ(tb_access_probe(t, White, good), 32766);

  int off[16] = {};
  off[12] = 64;
  off[15] = 45;
  EXPECT_EQ(tb_access_index(t, White, off, black, 127, 0), TbBadIndex);
  off[12] = -1;
  EXPECT_EQ(tb_access_index(t, White, off, black, 127, 0), TbBadIndex);
  EXPECT_EQ(tb_access_index(0, White, white, black, 127, 0), TbBadIndex);
  EXPECT_EQ(tb_access_probe(t, White, TbBadIndex), TbNoValue);
  EXPECT_EQ(tb_access_probe(t + 1000, White, good), TbNoValue);

  int clash[16] = {};
  clash[12] = 63;  // the queen on the black king's square
  clash[15] = 45;
  EXPECT_EQ(tb_access_probe(t, White, tb_access_index(t, White, clash, black, 127, 0)), TbNoValue);

  int pawnCounts[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // KPK
  const int p = tb_access_find_material(pawnCounts);
  ASSERT_GT(p, 0);
  for (int sq : {0, 7, 56, 63}) {
    int pw[16] = {};
    pw[0] = sq;
    pw[15] = 27;
    int pb[16] = {};
    pb[15] = 20;
    EXPECT_EQ(tb_access_probe(p, White, tb_access_index(p, White, pw, pb, 127, 0)), TbNoValue)
        << "pawn on " << sq;
  }
  // A stray en-passant square is dropped, not trusted.
  int pw[16] = {};
  pw[0] = 36;   // e5
  pw[15] = 44;  // Ke6
  int pb[16] = {};
  pb[15] = 60;  // Ke8
  const int plain = tb_access_probe(p, White, tb_access_index(p, White, pw, pb, 127, 0));
  EXPECT_NE(plain, TbNoValue);
  for (int ep : {43, 45, 19, 0, 126}) {
    EXPECT_EQ(tb_access_probe(p, White, tb_access_index(p, White, pw, pb, ep, 0)), plain) << ep;
  }
}

// ---------------------------------------------------------------------------
// Every score against its successors. A decisive score is one less than the
// best negated successor score (a draw: the best is a draw); a position
// without moves is mated (-10000 + ply) or stalemate (0). Positions come from
// a fixed random sequence of each material, with their colour-flipped and
// mirrored twins, which must score the same.

struct Material3 {
  const char* name;
  char piece;  // FEN letter of the third man, White's
};

// Random legal position: White king, Black king and one more man.
bool random_position(std::mt19937& rng, char piece, int stm, Board& out) {
  std::uniform_int_distribution<int> sq(0, 63);
  const int wk = sq(rng), bk = sq(rng), extra = sq(rng);
  if (wk == bk || wk == extra || bk == extra) return false;
  if (piece == 'P' && (extra < 8 || extra > 55)) return false;
  char grid[64];
  for (char& c : grid) c = 0;
  grid[wk] = 'K';
  grid[bk] = 'k';
  grid[extra] = piece;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int gap = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = grid[rank * 8 + file];
      if (!c) {
        ++gap;
        continue;
      }
      if (gap) fen += char('0' + gap);
      gap = 0;
      fen += c;
    }
    if (gap) fen += char('0' + gap);
    if (rank) fen += '/';
  }
  fen += stm == White ? " w - - 0 1" : " b - - 0 1";
  Board b;
  if (read_fen(b, fen.c_str()) != 1) return false;
  if (b.isAttacked(b.kingSquare[1 - stm], stm)) return false;  // side not to move in check
  out = b;
  return true;
}

bool bare_kings(const Board& b) { return b.material[White].men + b.material[Black].men == 2; }

void check_against_successors(const Board& b, int ply, const char* what) {
  int score = 0;
  ASSERT_EQ(probe(b, &score, ply), 1) << what;
  ASSERT_GE(score, -10000 + ply) << what;
  ASSERT_LE(score, 9998 - ply) << what;
  const std::vector<Move> moves = legal_moves(b);
  if (moves.empty()) {
    Board c(b);
    EXPECT_EQ(score, c.getCheckStatus() ? -10000 + ply : 0) << what;
    return;
  }
  int best = -100000;
  for (Move m : moves) {
    Board child(b);
    child.doMove(m);
    int s = 0;
    if (!bare_kings(child)) {
      ASSERT_EQ(probe(child, &s, ply + 1), 1) << what << " after " << coord(m);
    }
    if (-s > best) best = -s;
  }
  EXPECT_EQ(score, best == 0 ? 0 : best - 1) << what;
}

TEST_F(TbProbeTest, ScoresFollowFromSuccessorsForEveryMaterial) {
  const Material3 materials[] = {{"KQK", 'Q'}, {"KRK", 'R'}, {"KPK", 'P'}, {"KBK", 'B'},
                                 {"KNK", 'N'}, {"KKQ", 'q'}, {"KKR", 'r'}, {"KKP", 'p'}};
  std::mt19937 rng(20240613);
  for (const auto& mat : materials) {
    int tested = 0, decisive = 0;
    while (tested < 120) {
      const int stm = tested & 1;
      Board b;
      if (!random_position(rng, mat.piece, stm, b)) continue;
      ++tested;
      const std::string what = std::string(mat.name) + " " + std::to_string(tested);
      const int ply = tested % 7;
      check_against_successors(b, ply, what.c_str());
      int s = 0, sf = 0, sm = 0;
      probe(b, &s, ply);
      if (s != 0) ++decisive;
      Board flipped(b);
      flipped.flip();
      ASSERT_EQ(probe(flipped, &sf, ply), 1) << what;
      EXPECT_EQ(sf, s) << what << " flipped";
      Board mirrored(b);
      mirrored.mirror();
      ASSERT_EQ(probe(mirrored, &sm, ply), 1) << what;
      EXPECT_EQ(sm, s) << what << " mirrored";
    }
    if (mat.piece == 'Q' || mat.piece == 'R') {
      EXPECT_GT(decisive, 60) << mat.name;
    }
  }
}

// The KPK bitbase and the tables agree on every sampled win and draw.
TEST_F(TbProbeTest, AgreesWithKpkBitbase) {
  std::mt19937 rng(7);
  int tested = 0;
  while (tested < 2000) {
    Board b;
    if (!random_position(rng, tested % 3 ? 'P' : 'p', tested & 1, b)) continue;
    ++tested;
    int score = 0;
    ASSERT_EQ(probe(b, &score, 0), 1);
    const int kpk = b.kpkScore();
    if (kpk == NoScore) continue;
    EXPECT_EQ(score > 0, kpk > 0) << tested;
    EXPECT_EQ(score == 0, kpk == 0) << tested;
  }
}

// ---------------------------------------------------------------------------
// Several threads probing at once get the answers of one thread alone.

TEST_F(TbProbeTest, ConcurrentProbesAgree) {
  std::mt19937 rng(99);
  std::vector<Board> boards;
  const char pieces[] = {'Q', 'R', 'P', 'q', 'r', 'p', 'B', 'n'};
  while (boards.size() < 400) {
    Board b;
    if (random_position(rng, pieces[boards.size() % 8], int(boards.size() / 8) & 1, b)) {
      boards.push_back(b);
    }
  }
  std::vector<int> expected(boards.size());
  for (size_t i = 0; i < boards.size(); ++i) ASSERT_EQ(probe(boards[i], &expected[i], 3), 1);

  // A fresh cache, filled by the threads at once.
  ASSERT_EQ(register_tables(), 3);

  constexpr int Threads = 8;
  std::vector<int> mismatches(Threads, 0), misses(Threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < Threads; ++t) {
    pool.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        for (size_t k = 0; k < boards.size(); ++k) {
          const size_t i = (k * 7 + size_t(t) * 53) % boards.size();
          int s = 0;
          if (!probe_tb(boards[i], &s, 3)) {
            ++misses[t];
          } else if (s != expected[i]) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  for (int t = 0; t < Threads; ++t) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(misses[t], 0) << "thread " << t;
  }
}

// ---------------------------------------------------------------------------
// The search with tablebases.

class TbSearchTest : public TbProbeTest {
 protected:
  void SetUp() override {
    TbProbeTest::SetUp();
    if (IsSkipped()) return;
    settings.use_tablebases = 1;
    settings.tb_men = 3;
  }
  SearchSettings settings;
};

// King and pawn endings where exactly one king move keeps the win (checked
// against the tables first). A two-ply search must play it and report the
// tables' mate score, which its own evaluation never reaches.
TEST_F(TbSearchTest, FindsTheOnlyWinningMove) {
  const char* fens[] = {
      "8/5k2/8/4K3/8/5P2/8/8 w - - 0 1",
      "8/8/5p2/8/4k3/8/5K2/8 b - - 0 1",
      "8/3k4/8/5K2/8/3P4/8/8 w - - 0 1",
      "2k5/8/1K6/5P2/8/8/8/8 w - - 0 1",
  };
  for (const char* fen : fens) {
    const Board b = board_from(fen);
    std::vector<std::string> winners;
    for (Move m : legal_moves(b)) {
      Board child(b);
      child.doMove(m);
      int s = 0;
      if (!bare_kings(child) && probe(child, &s, 1) == 1 && s < 0) winners.push_back(coord(m));
    }
    ASSERT_EQ(winners.size(), 1u) << fen;

    SearchManager mgr(settings);
    mgr.clearHashTables();
    Statistics st;
    const Move best = mgr.findBestMove(b, FixedDepth, 0, 0, 2, 0, 0, st, 0);
    EXPECT_EQ(coord(best), winners[0]) << fen;
    EXPECT_GT(st.value, MateDisplayThreshold) << fen;
    EXPECT_GT(st.tbHits, 0u) << fen;
  }
}

}  // namespace
