// The pending-command queue and the input line buffer, driven in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/protocol.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Lines that the command interpreter accepts and ignores.
const char* const Inert[] = {"random", "depth", "savegame"};

std::vector<std::string> queued() { return std::vector<std::string>(pending.begin(), pending.end()); }

class PendingQueue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::init_core_tables(); }
  // run_pending runs from the move handling, inside a command; the
  // interpreter runs the queue itself only after an outermost command outside
  // a search, so these tests stand inside a search.
  void SetUp() override {
    clear();
    searching = 1;
  }
  void TearDown() override {
    searching = 0;
    clear();
  }
  static void clear() { clear_pending(); }
  Board board;
};

TEST_F(PendingQueue, RunPendingStopsAtAMove) {
  for (const char* move : {"usermove e2e4", "e2e4", "Nf3"}) {
    SCOPED_TRACE(move);
    // The pass before left its move and "otim 100" queued, and they would come first here.
    clear();
    add_to_pending(Inert[0]);
    add_to_pending(Inert[1]);
    add_to_pending(move);
    add_to_pending("otim 100");
    EXPECT_EQ(run_pending(board, 0, 0), PendingMove);
    EXPECT_EQ(queued(), (std::vector<std::string>{move, "otim 100"}));
  }
}

TEST_F(PendingQueue, RunPendingStopsAtAGameEnd) {
  for (const char* end : {"result 1-0", "new", "newgame", "quit", "end", "resign"}) {
    SCOPED_TRACE(end);
    clear();
    add_to_pending(Inert[0]);
    add_to_pending(end);
    add_to_pending(Inert[1]);
    EXPECT_EQ(run_pending(board, 0, 0), PendingGameEnd);
    EXPECT_EQ(queued(), (std::vector<std::string>{end, Inert[1]}));
  }
}

// Commands that change the board or search wait for the command loop; the
// analysis loop keeps only the searching ones back.
TEST_F(PendingQueue, RunPendingLeavesBoardChangesAndSearchesQueued) {
  struct Case {
    const char* line;
    int analysis;
  };
  const Case cases[] = {
      {"undo", 0},    {"remove", 0},     {"edit", 0},       {"setboard 8/8/8/8/8/8/8/K1k5 w - - 0 1", 0},
      {"go", 0},      {"analyze", 0},    {"test x.epd", 0}, {"go", 1},
      {"analyze", 1}, {"test x.epd", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.analysis ? " (analysis)" : ""));
    clear();
    add_to_pending(Inert[0]);
    add_to_pending(c.line);
    EXPECT_EQ(run_pending(board, c.analysis, 0), PendingStop);
    EXPECT_EQ(queued(), std::vector<std::string>{c.line});
  }
}

TEST_F(PendingQueue, APingWaitsOnlyForTheMoveAboutToBeSent) {
  add_to_pending(Inert[0]);
  add_to_pending("ping 7");
  add_to_pending(Inert[1]);
  // With the last argument 1 the ping holds back itself and all behind it: "random" runs, and two
  // of three lines stay although the code is PendingEmpty.
  EXPECT_EQ(run_pending(board, 0, 1), PendingEmpty);
  EXPECT_EQ(queued(), (std::vector<std::string>{"ping 7", Inert[1]}));

  CaptureStdout();
  EXPECT_EQ(run_pending(board, 0, 0), PendingEmpty);
  EXPECT_NE(GetCapturedStdout().find("pong 7\n"), std::string::npos);
  EXPECT_EQ(num_pending, 0);
}

TEST_F(PendingQueue, RunPendingRunsEverythingElse) {
  EXPECT_EQ(run_pending(board, 0, 0), PendingEmpty);
  for (const char* line : Inert) add_to_pending(line);
  EXPECT_EQ(run_pending(board, 0, 0), PendingEmpty);
  EXPECT_EQ(num_pending, 0);
}

TEST_F(PendingQueue, DoPendingStopsAtQuitAndKeepsTheRest) {
  add_to_pending(Inert[0]);
  add_to_pending("quit");
  add_to_pending(Inert[1]);
  // Unlike run_pending, which leaves "quit" at the front for its caller, do_pending consumes it
  // and reports it by returning 0.
  EXPECT_EQ(do_pending(board), 0);
  EXPECT_EQ(queued(), std::vector<std::string>{Inert[1]});

  clear();
  add_to_pending(Inert[0]);
  add_to_pending(Inert[1]);
  EXPECT_EQ(do_pending(board), 1);
  EXPECT_EQ(num_pending, 0);
}

// Each of these lines appears in this order (the interpreter may add its own).
bool in_order(const std::string& out, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    // The newline makes a match reach the end of its line, and moving past each match keeps a
    // later line from matching earlier output.
    at = out.find(line + "\n", at);
    if (at == std::string::npos) return false;
    at += line.size() + 1;
  }
  return true;
}

TEST_F(PendingQueue, TraceLines) {
  unsigned char savedTrace = trace;
  trace = 1;
  CaptureStdout();
  add_to_pending(Inert[0]);
  add_to_pending("quit");
  add_to_pending(Inert[1]);
  do_pending(board);
  std::string out = GetCapturedStdout();
  trace = savedTrace;
  // The size in an "adding" line is the count before the addition, so three additions print 0, 1
  // and 2, and do_pending then starts with 3.
  EXPECT_TRUE(in_order(
      out, {"# adding to pending list random, list size=0", "# adding to pending list quit, list size=1",
            "# adding to pending list depth, list size=2", "# in do_pending, list size=3",
            "# pending command: random", "# pending command: quit", "# still pending:", "# depth",
            "# out of do_pending, list size=1"}))
      << out;
  EXPECT_EQ(out.find("# pending command: depth"), std::string::npos);
}

// However many lines arrive during one search, each is kept, in order:
// a dropped move leaves the engine on another board than the GUI's, a
// dropped "quit" leaves it running.
TEST_F(PendingQueue, KeepsEveryLineInOrder) {
  std::vector<std::string> sent;
  for (int i = 0; i < 500; ++i) sent.push_back("line" + std::to_string(i));
  CaptureStdout();
  for (const std::string& line : sent) add_to_pending(line.c_str());
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(num_pending, 500);
  EXPECT_EQ(queued(), sent);
  for (const std::string& line : sent) EXPECT_EQ(take_pending_front(), line);
  EXPECT_EQ(num_pending, 0);
}

// Feeds text to the line buffer; returns the completed lines.
std::vector<std::string> feed(const std::string& text) {
  std::vector<std::string> lines;
  for (char c : text) {
    // The cast keeps bytes above 127 from turning negative where char is signed. cmd_buf is copied
    // at once, since the next character may overwrite it.
    if (collect_input_char((unsigned char)c)) lines.push_back(cmd_buf);
  }
  return lines;
}

TEST(LineBuffer, CapacityAndLineEnds) {
  cmd_buf_count = 0;
  const std::string fits(CmdBufSize - 1, 'a');
  CaptureStdout();
  // A full line may still take "\r\n", because a carriage return just before the newline is not
  // content. One more character, "b" or the "z" after a return, overflows: the whole line is
  // dropped with one warning. So seven newlines give five lines and two warnings, and the return
  // inside "a\rb" stays.
  std::vector<std::string> lines =
      feed(fits + "\n" + fits + "\r\n" + "x\r\n\n" + fits + "b\n" + fits + "\rz\n" + "a\rb\n" + "last");
  std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "# warning: command buffer full\n# warning: command buffer full\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], fits);
  EXPECT_EQ(lines[1], fits);
  EXPECT_EQ(lines[2], "x");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "a\rb");
  EXPECT_EQ(cmd_buf_count, 4);  // "last" waits for its newline
  // The explicit length avoids relying on a terminator, which an unfinished line need not have.
  EXPECT_EQ(std::string(cmd_buf, 4), "last");
  cmd_buf_count = 0;
}

}  // namespace
