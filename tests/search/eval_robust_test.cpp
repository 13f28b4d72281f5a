// Odd boards that the FEN reader accepts, and allocation failure: every term,
// probe and draw test stays inside its tables (the sanitizer build checks
// the reads), scores stay out of the mate range, and an evaluator without
// memory for its caches still evaluates.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "eval_test_env.h"
#include "search/scoring.h"
#include "tests/core/board_test_helpers.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORVEK_EVAL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEK_EVAL_TEST_ASAN 1
#endif
#endif

namespace {

const char* const odd_positions[] = {
    "8/8/8/3k4/5K2/8/8/8 b - - 0 1",              // kings in opposition
    "8/PPPPPPPP/k7/8/8/K7/pppppppp/8 b - - 0 1",  // pawns about to promote
    "QQQQQQQQ/QQQQQQQ1/8/8/8/8/8/K6k b - - 0 1",  // 15 queens
    "k7/8/8/RRRRRRRR/BBBBBBB1/8/8/K7 b - - 0 1",
    "K7/8/8/rrrrrrrr/nnnnnnn1/8/8/k7 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1",  // rights without rooks
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "4k3/P7/8/8/8/8/8/4K3 w - - 0 1",  // pawn about to promote
    "4k3/8/8/8/8/8/p7/4K3 b - - 0 1",
    "7k/7P/7P/7P/7P/7P/7P/7K w - - 0 1",  // six rook pawns
    "k7/8/8/8/8/8/8/7K w - - 0 1",
    "K7/8/8/8/8/8/8/7k b - - 0 1",
    "k7/B7/8/8/8/8/8/4K1B1 w - - 0 1",  // bishops in the corner
    "8/8/8/8/8/8/8/k1K5 b - - 0 1",
    "4k3/8/8/8/8/8/8/N3K2N w - - 0 1",
    "1k6/8/8/8/8/8/8/4K2B w - - 0 1",
};

void exercise(const Board& input) {
  Board b(input);
  Evaluator ev;
  ev.clearHashTables();
  const int full = ev.evaluateFull(b);
  EXPECT_LE(full, 9000) << fen_of(b, 0);
  EXPECT_GE(full, -9000) << fen_of(b, 0);
  EXPECT_EQ(ev.evaluateFull(b), full) << fen_of(b, 0);
  for (int w : {-9000, -300, 0, 300, 9000}) {
    const int v = ev.evaluate(b, w, w + 1);
    EXPECT_LE(v, 9000);
    EXPECT_GE(v, -9000);
  }
  EXPECT_LE(Evaluator::materialScore(b), 9000);
  EXPECT_GE(Evaluator::materialScore(b), -9000);
  int reps = 0;
  b.isDraw(&reps, 1);
  b.isDraw(&reps, 10);
  b.isStaticDraw();
  b.isDrawByRule();
  b.isTheoreticalDraw();
  b.insufficientMaterial();
  b.isRepetitionDraw();
  const int kpk = b.kpkScore();
  EXPECT_TRUE(kpk == NoScore || (kpk > -1000 && kpk < 1000)) << fen_of(b, 0);
  for (int s = 0; s < 2; ++s) {
    for (int sq = 0; sq < 64; ++sq) EXPECT_LE(b.pawnCoverScore(s, sq), 0);
  }
}

TEST_F(EvalTest, OddBoardsStayInsideTheTables) {
  int parsed = 0;
  for (const char* fen : odd_positions) {
    Board b;
    if (!read_fen(b, fen)) continue;
    ++parsed;
    SCOPED_TRACE(fen);
    exercise(b);
    exercise(flipped(b));
  }
  EXPECT_EQ(parsed, int(sizeof odd_positions / sizeof odd_positions[0]));
}

// Boards the FEN reader refuses but that arise from set-up by other means:
// more men than a side can have (the piece counts overflow into each other),
// no king, pawns on the first or last rank, a lone pawn there against a king.
TEST_F(EvalTest, BoardsOutsideTheRulesStayInsideTheTables) {
  const struct {
    const char* placement;
    int side;
  } overfull[] = {
      {"k7/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP/K7", Black},  // 48 pawns
      {"k7/pppppppp/pppppppp/pppppppp/pppppppp/pppppppp/pppppppp/K7", White},
      {"k7/pppppppp/PPPPPPPP/8/8/pppppppp/PPPPPPPP/K7", White},
      {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k", Black},  // 16 queens
      {"k7/8/8/RRRRRRRR/BBBBBBBB/NNNNNNNN/8/K7", Black},
      {"K7/8/8/rrrrrrrr/bbbbbbbb/nnnnnnnn/8/k7", White},
  };
  for (const auto& c : overfull) {
    const Board b = raw_board(c.placement, c.side);
    SCOPED_TRACE(fen_of(b, 0));
    exercise(b);
    exercise(flipped(b));
  }

  const int layouts[][3][2] = {
      {{4, 6}, {0, 0}, {0, 0}},     // a White king only
      {{60, 14}, {0, 1}, {0, 0}},   // Black king, White pawn on a1
      {{4, 6}, {60, 14}, {56, 1}},  // White pawn on a8
      {{4, 6}, {60, 14}, {3, 9}},   // Black pawn on d1
      {{4, 6}, {60, 14}, {63, 9}},  // Black pawn on h8
      {{0, 0}, {0, 0}, {0, 0}},     // an empty board
  };
  for (const auto& layout : layouts) {
    Board b;
    b.clearSquares();
    for (const auto& piece : layout) {
      if (piece[1]) b.contents[piece[0]] = piece[1];
    }
    b.rebuildDerivedState();
    SCOPED_TRACE(fen_of(b, 0));
    exercise(b);
    exercise(flipped(b));
  }
}

TEST_F(EvalTest, CapturedKingHasNoPositionalTerms) {
  // A king captured below an illegal move leaves its square 127.
  Board b = board_from("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  b.kingSquare[Black] = InvalidSquare;
  Evaluator ev;
  EXPECT_EQ(ev.positionalScore(b, -10000, 10000), 0);
  exercise(b);
  b = board_from("4k3/8/8/8/8/8/7p/4K3 b - - 0 1");
  b.kingSquare[White] = InvalidSquare;
  exercise(b);
}

TEST_F(EvalTest, MaterialFarBeyondTheMateRangeIsLimited) {
  const Board b = raw_board("QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K6k", Black);
  Evaluator ev;
  EXPECT_EQ(Evaluator::materialScore(b), -9000);
  EXPECT_EQ(ev.evaluateFull(b), -9000);
  EXPECT_EQ(ev.evaluateFull(flipped(b)), -9000);
}

// Size of this process's address space in bytes.
long address_space_bytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long pages = -1;
  if (std::fscanf(f, "%ld", &pages) != 1) pages = -1;
  std::fclose(f);
  return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

// The allocation check runs in a fresh image of this program: memory that
// earlier tests freed stays mapped in a forked child and would serve the
// caches under any address-space limit. The parent passes the expected score
// in the environment; the child test is disabled in ordinary runs.
constexpr const char* AllocationChildVariable = "MORVEK_EVAL_ALLOCATION_CHILD";
const char* const AllocationFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST_F(EvalTest, CacheAllocationFailureIsReportedNotFatal) {
#ifdef MORVEK_EVAL_TEST_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not allow an address-space limit";
#else
  const Board b = board_from(AllocationFen);
  Evaluator reference;
  reference.clearHashTables();
  const std::string expected = std::to_string(reference.evaluateFull(b));
  if (address_space_bytes() < 0) GTEST_SKIP() << "no /proc/self/statm";

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv(AllocationChildVariable, expected.c_str(), 1);
    execl("/proc/self/exe", "/proc/self/exe", "--gtest_also_run_disabled_tests",
          "--gtest_filter=EvalTest.DISABLED_CacheAllocationFailureChild", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Run by the test above in a new process; it reports through its exit code.
TEST_F(EvalTest, DISABLED_CacheAllocationFailureChild) {
  const char* expectedText = std::getenv(AllocationChildVariable);
  if (!expectedText) GTEST_SKIP() << "run by CacheAllocationFailureIsReportedNotFatal";
  const int expected = std::atoi(expectedText);
  const Board b = board_from(AllocationFen);
  const long used = address_space_bytes();
  if (used < 0) _exit(8);
  // Room for small allocations only, far less than the caches need.
  rlimit lim;
  lim.rlim_cur = lim.rlim_max = rlim_t(used + 256 * 1024);
  setrlimit(RLIMIT_AS, &lim);
  int code = 0;
  {
    Evaluator ev;
    if (ev.valid())
      code = 2;
    else if (ev.evaluateFull(b) != expected)
      code = 3;
    ev.clearHashTables();
    if (ev.evaluate(b, -10000, 10000) != expected) code = 4;
    if (ev.getPawnEntry(b).key != (b.pawnHash[White] ^ b.pawnHash[Black])) code = 7;
    PositionCache cache;
    if (cache.allocate()) code = 5;
    if (cache.probeMove(b.state.hashCode) != NullMove) code = 6;
  }
  _exit(code);
}

}  // namespace
