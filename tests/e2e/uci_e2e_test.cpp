// End-to-end UCI sessions against the built engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movegen.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

// Our own board code checks the engine's moves; it needs its tables.
class CoreTables : public ::testing::Environment {
 public:
  void SetUp() override { test_support::init_core_tables(); }
};
const ::testing::Environment* const core_tables = ::testing::AddGlobalTestEnvironment(new CoreTables);

using UciEngine = e2e::EngineSession;

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string coord_text(Move m) {
  std::string s;
  s += char('a' + StartSquare(m) % 8);
  s += char('1' + StartSquare(m) / 8);
  s += char('a' + DestSquare(m) % 8);
  s += char('1' + DestSquare(m) / 8);
  if (PromoteTo(m) != 0) s += " pnbrqk"[PromoteTo(m)];
  return s;
}

using test_support::begins;
using test_support::legal_moves;
using test_support::words_of;

bool play(Board& board, const std::string& text) {
  for (Move m : legal_moves(board)) {
    if (coord_text(m) == text) {
      board.doMove(m);
      return true;
    }
  }
  return false;
}

// A position as FEN plus moves in coordinate text.
Board position(const std::string& fen, const std::vector<std::string>& moves = {}) {
  Board board = test_support::board_from(fen);
  for (const std::string& m : moves) EXPECT_TRUE(play(board, m)) << m;
  return board;
}

// The move of a "bestmove" line and its ponder move ("" when absent).
std::string best_of(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  return w.size() >= 2 && w[0] == "bestmove" ? w[1] : "";
}
std::string ponder_of(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  return w.size() >= 4 && w[2] == "ponder" ? w[3] : "";
}

// The bestmove names a legal move, and its ponder move is legal after it.
void expect_legal_reply(Board board, const std::string& line) {
  ASSERT_FALSE(line.empty()) << "no bestmove";
  const std::string best = best_of(line);
  ASSERT_TRUE(play(board, best)) << "illegal bestmove: " << line;
  const std::string reply = ponder_of(line);
  if (!reply.empty()) {
    EXPECT_TRUE(play(board, reply)) << "illegal ponder move: " << line;
  }
}

std::string field_after(const std::string& line, const std::string& key) {
  const std::vector<std::string> w = words_of(line);
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == key) return w[i + 1];
  return "";
}

class UciSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.started());
    engine.send("uci");
    ASSERT_EQ(engine.waitFor([](const std::string& l) { return l == "uciok"; }), "uciok");
  }

  // Waits until the engine has handled everything sent so far.
  void sync() {
    engine.send("isready");
    ASSERT_EQ(engine.waitFor([](const std::string& l) { return l == "readyok"; }), "readyok");
  }

  std::string bestmove(int timeoutMs = 120000) { return engine.waitForPrefix("bestmove", timeoutMs); }

  UciEngine engine;
};

TEST_F(UciSession, UciAnswersIdentificationAndOptions) {
  const std::vector<std::string> lines = engine.transcript();
  auto first = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("id name ", 0) == 0; });
  ASSERT_NE(first, lines.end());
  const std::vector<std::string> reply(first, lines.end());
  ASSERT_EQ(reply.size(), 10u);
  EXPECT_EQ(reply[0].rfind("id name Morvek ", 0), 0u);
  EXPECT_EQ(reply[1], "id author Ilvaro");
  // The default table size the engine starts with is 32 MiB.
  EXPECT_EQ(reply[2], "option name Hash type spin default 32 min 4 max 1000");
  EXPECT_EQ(reply[3], "option name Ponder type check default false");
  EXPECT_EQ(reply[4], "option name NalimovPath type string");
  EXPECT_EQ(reply[5], "option name NalimovCache type spin default 1 min 1 max 32");
  EXPECT_EQ(reply[6], "option name MultiPV type spin default 1 min 1 max 10");
  EXPECT_EQ(reply[7], "option name OwnBook type check default true");
  EXPECT_EQ(reply[8], "option name Threads type spin default 1 min 1 max 32");
  EXPECT_EQ(reply[9], "uciok");
}

TEST(UciStartup, HashDefaultFollowsCommandLine) {
  UciEngine engine({"-H", "64M"});
  engine.send("uci");
  EXPECT_EQ(engine.waitForPrefix("option name Hash"), "option name Hash type spin default 64 min 4 max 1000");
  engine.send("quit");
  EXPECT_EQ(engine.finish(), 0);
}

struct PositionCase {
  const char* name;
  const char* command;  // the "position" line
  const char* fen;      // the same position for our own check
  std::vector<std::string> moves;
};

void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

class PositionDepth : public UciSession, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionDepth, GivesLegalBestmove) {
  const PositionCase& c = GetParam();
  engine.send("ucinewgame");
  engine.send(c.command);
  engine.send("go depth 4");
  const std::string line = bestmove();
  expect_legal_reply(position(c.fen, c.moves), line);
  engine.send("quit");
  EXPECT_EQ(engine.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Uci, PositionDepth,
    ::testing::Values(
        PositionCase{"startpos", "position startpos", StartFen, {}},
        PositionCase{"opening",
                     "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6",
                     StartFen,
                     {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"}},
        PositionCase{"castling_and_ep",
                     "position startpos moves e2e4 g8f6 e4e5 d7d5 e5d6 e7d6 g1f3 f8e7 f1e2 e8g8",
                     StartFen,
                     {"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "e7d6", "g1f3", "f8e7", "f1e2", "e8g8"}},
        PositionCase{"fen_with_moves",
                     "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 "
                     "moves e1g1 e8c8",
                     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                     {"e1g1", "e8c8"}},
        PositionCase{"underpromotion",
                     "position fen 8/1P6/8/8/8/8/6k1/4K3 w - - 0 1 moves b7b8n g2f3",
                     "8/1P6/8/8/8/8/6k1/4K3 w - - 0 1",
                     {"b7b8n", "g2f3"}},
        PositionCase{"black_to_move",
                     "position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1",
                     "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1",
                     {}}),
    [](const ::testing::TestParamInfo<PositionCase>& row) { return row.param.name; });

TEST_F(UciSession, IsReadyIsAnsweredDuringInfiniteSearchAndStopEndsIt) {
  engine.send("position startpos moves d2d4");
  engine.send("go infinite");
  // The search reports the root move it works on, and, once it has run for
  // a moment, its node rate and table use with each new best line.
  const std::string current = engine.waitForPrefix("info currmove ");
  EXPECT_FALSE(field_after(current, "currmovenumber").empty()) << current;
  const std::string rated = engine.waitFor([](const std::string& l) {
    return l.rfind("info depth ", 0) == 0 && l.find(" nps ") != std::string::npos;
  });
  EXPECT_FALSE(field_after(rated, "hashfull").empty()) << rated;
  EXPECT_FALSE(field_after(rated, "pv").empty()) << rated;
  const size_t mark = engine.mark();
  engine.send("isready \t");  // blanks around a command do not hide it
  ASSERT_EQ(engine.waitFor([](const std::string& l) { return l == "readyok"; }), "readyok");
  EXPECT_TRUE(engine.linesSince(mark, "bestmove").empty());
  engine.send("  stop ");
  expect_legal_reply(position(StartFen, {"d2d4"}), bestmove());
  // Exactly one reply: nothing more arrives for that search.
  const size_t after = engine.mark();
  sync();
  EXPECT_TRUE(engine.linesSince(after, "bestmove").empty());
}

TEST_F(UciSession, InfiniteSearchThatEndsByItselfWaitsForStop) {
  // Mate in one: the search ends at once, the reply waits for "stop".
  const char* fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
  engine.send(std::string("position fen ") + fen);
  const size_t mark = engine.mark();
  engine.send("go infinite");
  sync();
  sync();
  EXPECT_TRUE(engine.linesSince(0, "bestmove").empty());
  const size_t stopped = engine.mark();
  engine.send("stop");
  const std::string line = bestmove();
  EXPECT_EQ(best_of(line), "a1a8");
  // "stop" brings the held reply: the search's final info line, then the
  // move, also when the search wrote the same line before. (A slow build
  // may still be searching when "stop" comes: the reply ends the same way.)
  const std::vector<std::string> reply = engine.linesSince(stopped);
  ASSERT_GE(reply.size(), 2u);
  const std::string& last = reply[reply.size() - 2];
  EXPECT_EQ(last.rfind("info depth ", 0), 0u) << last;
  EXPECT_EQ(field_after(last, "score"), "mate");
  EXPECT_FALSE(engine.linesSince(mark, "info depth").empty());
}

// Every reply is the search's final info line, with its totals, then
// "bestmove": also when an earlier line had the same depth and best line.
TEST_F(UciSession, ReplyEndsWithTheFinalInfoLine) {
  engine.send("setoption name OwnBook value false");
  engine.send("position fen r2q1rk1/pp2bppp/2n1bn2/3p4/3N4/2N1B1P1/PP2PPBP/R2Q1RK1 w - - 2 11");
  const size_t mark = engine.mark();
  engine.send("go depth 6");
  bestmove();
  const std::vector<std::string> lines = engine.linesSince(mark);
  ASSERT_GE(lines.size(), 2u);
  const std::string& last = lines[lines.size() - 2];
  ASSERT_EQ(last.rfind("info depth ", 0), 0u) << last;
  const unsigned long long total = std::stoull(field_after(last, "nodes"));
  for (const std::string& l : lines) {
    const std::string nodes = field_after(l, "nodes");
    if (!nodes.empty()) {
      EXPECT_LE(std::stoull(nodes), total) << l;
    }
  }
}

// A GUI that sends no clock: a bare "go" searches for its formula's time
// target (30 centiseconds at least), not for no time at all. Checked by what
// the search reports, not by the wall clock: after an easy move it may stop
// at a third of its target.
TEST_F(UciSession, BareGoWithoutAClockSearches) {
  engine.send("setoption name OwnBook value false");
  engine.send("position fen r4rk1/1pp2ppp/p1n5/4p3/4P3/2N5/PPP2PPP/R4RK1 w - - 0 14");
  const size_t mark = engine.mark();
  engine.send("go");
  const std::string reply = bestmove();
  expect_legal_reply(position("r4rk1/1pp2ppp/p1n5/4p3/4P3/2N5/PPP2PPP/R4RK1 w - - 0 14"), reply);
  const std::vector<std::string> info = engine.linesSince(mark, "info depth ");
  ASSERT_FALSE(info.empty());
  EXPECT_GT(std::stoi(field_after(info.back(), "depth")), 1) << info.back();
  EXPECT_GE(std::stoi(field_after(info.back(), "time")), 100) << info.back();
}

TEST_F(UciSession, PonderhitTurnsPonderSearchIntoTimedSearch) {
  engine.send("position startpos moves e2e4 e7e5 g1f3");
  engine.send("go ponder wtime 2000 btime 2000");
  sync();
  EXPECT_TRUE(engine.linesSince(0, "bestmove").empty());
  engine.send("ponderhit");
  expect_legal_reply(position(StartFen, {"e2e4", "e7e5", "g1f3"}), bestmove());
  const size_t after = engine.mark();
  engine.send("stop");  // after the reply: nothing more
  sync();
  EXPECT_TRUE(engine.linesSince(after, "bestmove").empty());
}

TEST_F(UciSession, PonderSearchThatEndsByItselfWaitsForPonderhit) {
  const char* fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
  engine.send(std::string("position fen ") + fen);
  engine.send("go ponder wtime 10000 btime 10000");
  sync();
  sync();
  EXPECT_TRUE(engine.linesSince(0, "bestmove").empty());
  engine.send("ponderhit");
  EXPECT_EQ(best_of(bestmove()), "a1a8");
  const size_t after = engine.mark();
  engine.send("stop");
  sync();
  EXPECT_TRUE(engine.linesSince(after, "bestmove").empty());
}

TEST_F(UciSession, StopEndsPonderSearch) {
  engine.send("position startpos moves e2e4");
  engine.send("go ponder wtime 60000 btime 60000 winc 1000 binc 1000");
  sync();
  engine.send("stop");
  expect_legal_reply(position(StartFen, {"e2e4"}), bestmove());
}

TEST_F(UciSession, MovetimeSearchAnswers) {
  engine.send("position startpos");
  engine.send("go movetime 300");
  expect_legal_reply(position(StartFen), bestmove());
  engine.send("go wtime 3000 btime 3000 winc 100 binc 100 movestogo 10");
  // The engine's move e.g. e2e4 is now on its board; the GUI resets it.
  const std::string line = bestmove();
  ASSERT_FALSE(line.empty());
}

TEST_F(UciSession, MultiPvLinesAreNumberedInOrder) {
  engine.send("setoption name MultiPV value 3");
  engine.send("position startpos");
  const size_t mark = engine.mark();
  // Thinking lines are written once the search has run for a moment, so
  // neither a depth nor a fixed time would do on every machine: the search
  // runs until a whole table has been written.
  engine.send("go infinite");
  ASSERT_FALSE(engine.waitForPrefix("info multipv 3").empty());
  engine.send("stop");
  expect_legal_reply(position(StartFen), bestmove());
  std::vector<std::string> info = engine.linesSince(mark, "info multipv");
  // Whole tables; the first line, whose move is played, may follow once
  // more on its own when it has changed since the last table.
  if (info.size() % 3 == 1 && field_after(info.back(), "multipv") == "1") info.pop_back();
  ASSERT_GE(info.size(), 3u);
  ASSERT_EQ(info.size() % 3, 0u);
  for (size_t i = 0; i < info.size(); ++i) {
    EXPECT_EQ(field_after(info[i], "multipv"), std::to_string(i % 3 + 1)) << info[i];
    EXPECT_EQ(field_after(info[i], "depth"), field_after(info[i - i % 3], "depth"));
    EXPECT_FALSE(field_after(info[i], "pv").empty()) << info[i];
  }
  // The three lines of one table start with different moves.
  const size_t last = info.size() - 3;
  EXPECT_NE(field_after(info[last], "pv"), field_after(info[last + 1], "pv"));
  EXPECT_NE(field_after(info[last + 1], "pv"), field_after(info[last + 2], "pv"));
  EXPECT_NE(field_after(info[last], "pv"), field_after(info[last + 2], "pv"));
}

TEST_F(UciSession, MultiPvWithFewerRootMovesStillReports) {
  // Two legal moves only (h3, h4), three lines asked for: the table is
  // complete with the second line.
  const char* fen = "8/8/8/8/8/8/7P/5k1K w - - 0 1";
  engine.send("setoption name MultiPV value 3");
  engine.send(std::string("position fen ") + fen);
  const size_t mark = engine.mark();
  engine.send("go infinite");
  ASSERT_FALSE(engine.waitForPrefix("info multipv 2").empty());
  engine.send("stop");
  expect_legal_reply(position(fen), bestmove());
  EXPECT_TRUE(engine.linesSince(mark, "info multipv 3").empty());
}

struct NoMoveCase {
  const char* name;
  const char* fen;
};

void PrintTo(const NoMoveCase& c, std::ostream* out) { *out << c.name; }

class NoMove : public UciSession, public ::testing::WithParamInterface<NoMoveCase> {};

TEST_P(NoMove, AnsweredWithNullBestmove) {
  const size_t mark = engine.mark();
  engine.send(std::string("position fen ") + GetParam().fen);
  engine.send("go depth 3");
  EXPECT_EQ(bestmove(), "bestmove 0000");
  engine.send("go infinite");
  sync();
  engine.send("stop");
  EXPECT_EQ(bestmove(), "bestmove 0000");
  // No move was searched that the engine then had to hold back.
  for (const std::string& line : engine.linesSince(mark, "# warning"))
    EXPECT_EQ(line, "# warning : move is null");
}

INSTANTIATE_TEST_SUITE_P(
    Uci, NoMove,
    ::testing::Values(
        NoMoveCase{"checkmated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"},
        NoMoveCase{"stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"},
        // exd6 e.p. would take the checker but open the bishop's diagonal.
        NoMoveCase{"checkmatedEnPassantWouldExposeKing", "7k/1b6/4n1p1/3pP3/4K3/7r/8/8 w - d6 0 1"}),
    [](const ::testing::TestParamInfo<NoMoveCase>& row) { return row.param.name; });

TEST_F(UciSession, DrawnRootWithMovesStillGetsAMove) {
  // King and knight against king: drawn by material, but the game goes on
  // until the GUI ends it, so the engine must name a move.
  const char* fen = "8/8/4k3/8/8/2N1K3/8/8 w - - 0 1";
  engine.send(std::string("position fen ") + fen);
  engine.send("go depth 3");
  expect_legal_reply(position(fen), bestmove());
  // A long list that repeats the start position many times.
  std::string line = "position startpos moves";
  std::vector<std::string> moves;
  for (int i = 0; i < 100; ++i)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
      line += std::string(" ") + m;
      moves.push_back(m);
    }
  engine.send(line);
  engine.send("go depth 3");
  expect_legal_reply(position(StartFen, moves), bestmove());
}

TEST_F(UciSession, HashAndThreadsChangeBetweenSearches) {
  const size_t mark = engine.mark();
  engine.send("setoption name Hash value 16");
  engine.send("setoption name Threads value 2");
  engine.send("position startpos moves e2e4 c7c5");
  engine.send("go depth 5");
  expect_legal_reply(position(StartFen, {"e2e4", "c7c5"}), bestmove());
  engine.send("setoption name Hash value 16");  // the same size again
  engine.send("setoption name Threads value 1");
  engine.send("setoption name Hash value 1");
  engine.send("go depth 4");
  const std::string line = bestmove();
  ASSERT_FALSE(line.empty());
  // Only the value outside the range drew a message.
  const std::vector<std::string> notes = engine.linesSince(mark, "info string");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("Hash"), std::string::npos);
  EXPECT_NE(notes[0].find("using 4"), std::string::npos);
}

// A new game after a game with several threads: with one thread again, a
// position is searched node for node as in the first game of the session.
TEST_F(UciSession, NewGameAfterParallelGameSearchesAsBefore) {
  const std::string next = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  engine.send("setoption name OwnBook value false");
  // The node count of the last result line of one search of `next`.
  auto nodes_of_search = [&] {
    engine.send("ucinewgame");
    engine.send("position fen " + next);
    const size_t mark = engine.mark();
    engine.send("go depth 7");
    expect_legal_reply(position(next), bestmove());
    const std::vector<std::string> results = engine.linesSince(mark, "info depth");
    return results.empty() ? std::string() : field_after(results.back(), "nodes");
  };
  const std::string first = nodes_of_search();
  ASSERT_FALSE(first.empty());

  engine.send("setoption name Threads value 4");
  for (const char* fen : {"r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 2 8",
                          "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12"}) {
    engine.send("ucinewgame");
    engine.send(std::string("position fen ") + fen);
    engine.send("go depth 9");
    expect_legal_reply(position(fen), bestmove());
  }
  engine.send("setoption name Threads value 1");
  EXPECT_EQ(nodes_of_search(), first);
}

struct BadOptionCase {
  const char* line;
  const char* note;  // text the info string must hold; "" when none is expected
};

TEST_F(UciSession, BadOptionValuesAreClampedOrIgnored) {
  const BadOptionCase cases[] = {
      {"setoption name Hash value 0", "using 4"},
      {"setoption name Hash value lots", "not a number"},
      {"setoption name Threads value 0", "ignored"},
      {"setoption name Threads value 99", "ignored"},
      {"setoption name Threads value two", "not a number"},
      {"setoption name MultiPV value -3", "using 1"},
      {"setoption name MultiPV value 50", "using 10"},
      {"setoption name NalimovCache value x", "not a number"},
      {"setoption name NoSuchOption value 3", ""},
      {"setoption name Hash", "not a number"},
      {"setoption", ""},
      {"setoption name", ""},
  };
  for (const BadOptionCase& c : cases) {
    const size_t mark = engine.mark();
    engine.send(c.line);
    sync();
    const std::vector<std::string> notes = engine.linesSince(mark, "info string");
    if (c.note[0] == '\0') {
      EXPECT_TRUE(notes.empty()) << c.line;
    } else {
      ASSERT_EQ(notes.size(), 1u) << c.line;
      EXPECT_NE(notes[0].find(c.note), std::string::npos) << c.line << " -> " << notes[0];
    }
  }
  // The engine still searches with what it was left with.
  engine.send("setoption name Threads value 1");
  engine.send("setoption name MultiPV value 1");
  engine.send("position startpos");
  engine.send("go depth 3");
  expect_legal_reply(position(StartFen), bestmove());
}

// Debian's tables, in two compressions: each directory of the list is
// reported once, as used or with the reason why not.
TEST_F(UciSession, TablebaseDirectoriesAreReportedOnce) {
  const std::string top = "/usr/share/gaviotatb";
  if (!std::filesystem::exists(top + "/gtb4/kqk.gtb.cp4") ||
      !std::filesystem::exists(top + "/gtb1/kqk.gtb.cp1"))
    GTEST_SKIP() << "needs Debian's gaviotatb tables in " << top;
  engine.send("setoption name NalimovPath value " + top + "/gtb4;" + top + "/gtb1");
  sync();
  // The engine's error stream: the one error file of its sandbox.
  std::string err;
  for (const auto& entry : std::filesystem::directory_iterator(engine.sandbox().dir()))
    if (entry.path().filename().string().rfind("stderr-", 0) == 0)
      err += engine.sandbox().readFile(entry.path().filename().string());
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string l; std::getline(in, l);)
    if (l.find("tablebase") != std::string::npos) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u) << err;
  if (lines[0].find("found ") == 0) {
    EXPECT_EQ(lines[0], "found 3-man tablebases in directory " + top + "/gtb4");
  } else {
    // Built without the probing library: no table is ever used.
    EXPECT_EQ(lines[0], "Warning: no usable tablebases in directory " + top + "/gtb4");
  }
  EXPECT_EQ(lines[1].find("Warning: "), 0u) << lines[1];
  EXPECT_NE(lines[1].find(top + "/gtb1 "), std::string::npos) << lines[1];
}

// A thread count outside 1..32 is refused, not clamped: the engine goes on
// with the count it had ("uci" announces it as the default).
TEST_F(UciSession, ThreadsOutOfRangeChangeNothing) {
  engine.send("setoption name Threads value 2");
  engine.send("setoption name Threads value 33");
  engine.send("setoption name Threads value 0");
  engine.send("uci");
  const std::string line = engine.waitForPrefix("option name Threads ");
  EXPECT_EQ(line, "option name Threads type spin default 2 min 1 max 32");
  ASSERT_EQ(engine.waitFor([](const std::string& l) { return l == "uciok"; }), "uciok");
  engine.send("setoption name Threads value 1");
  engine.send("position startpos");
  engine.send("go depth 3");
  expect_legal_reply(position(StartFen), bestmove());
}

TEST_F(UciSession, IllegalMoveInPositionStopsTheList) {
  const size_t mark = engine.mark();
  engine.send("position startpos moves e2e4 e7e5 e1e3 d2d4");
  sync();
  const std::vector<std::string> notes = engine.linesSince(mark, "info string");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("e1e3"), std::string::npos);
  engine.send("go depth 2");
  expect_legal_reply(position(StartFen, {"e2e4", "e7e5"}), bestmove());

  // Garbage words and a word far too long are refused the same way.
  engine.send("position startpos moves e2e4 zz99 d7d5");
  engine.send("go depth 2");
  expect_legal_reply(position(StartFen, {"e2e4"}), bestmove());
  engine.send("position startpos moves d2d4 " + std::string(300, 'x'));
  engine.send("go depth 2");
  expect_legal_reply(position(StartFen, {"d2d4"}), bestmove());
}

TEST_F(UciSession, InvalidFenKeepsThePosition) {
  engine.send("position startpos moves e2e4");
  const size_t mark = engine.mark();
  for (const char* fen : {"position fen 8/8/8/8/8/8/8/8 w - - 0 1",
                          "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                          "position fen", "position fen garbage moves e2e4"}) {
    engine.send(fen);
  }
  sync();
  EXPECT_EQ(engine.linesSince(mark, "info string").size(), 4u);
  engine.send("go depth 2");
  expect_legal_reply(position(StartFen, {"e2e4"}), bestmove());
}

TEST_F(UciSession, LinesThatMustNotTouchTheSearchAreHeld) {
  engine.send("position startpos");
  engine.send("go infinite");
  engine.waitForPrefix("info");
  // None of these may change the running search; they run after it, in
  // order. The "isready" behind them is answered at once, the search going
  // on; the "stop" belongs to the held "go" (the running search ends with it
  // as well).
  const size_t mark = engine.mark();
  engine.send(
      "setoption name MultiPV value 2\nsetoption name Hash value 8\nsetoption name Threads value 2\n"
      "go movetime 300\nisready\nstop");
  EXPECT_EQ(engine.waitFor([](const std::string& l) { return l == "readyok" || begins(l, "bestmove"); }),
            "readyok");
  const std::string first = bestmove();
  expect_legal_reply(position(StartFen), first);
  EXPECT_TRUE(engine.linesSince(mark, "info multipv").empty());
  // Then the held "go" runs: the "stop" gives its reply after one
  // iteration, too soon to say anything of the held settings; the next
  // search runs with them.
  ASSERT_FALSE(bestmove().empty());
  EXPECT_EQ(engine.linesSince(mark, "readyok").size(), 1u);
  // A depth limit, not a time limit: on a loaded machine 300 ms may pass
  // before the first iteration's table is complete.
  const size_t next = engine.mark();
  engine.send("go depth 4");
  ASSERT_FALSE(bestmove().empty());
  EXPECT_FALSE(engine.linesSince(next, "info multipv 2").empty());
}

// A root drawn by insufficient material is not searched at all, so "go
// infinite" there ends by itself before it reads any line: its reply (a
// legal move of the side to move) is held, whatever the machine's speed.
const char* const DrawnRootFen = "8/8/8/8/2k5/8/8/KN6 w - - 0 1";

TEST_F(UciSession, HeldReplyBelongsToItsPosition) {
  // The GUI sets up another position before it stops the search: the held
  // reply goes out as that line is read, "stop" finds nothing to send.
  engine.send(std::string("position fen ") + DrawnRootFen);
  engine.send("go infinite");
  sync();
  EXPECT_TRUE(engine.linesSince(0, "bestmove").empty());
  size_t mark = engine.mark();
  engine.send("position startpos moves e2e4");
  engine.send("stop");
  sync();
  std::vector<std::string> replies = engine.linesSince(mark, "bestmove");
  ASSERT_EQ(replies.size(), 1u);
  expect_legal_reply(position(DrawnRootFen), replies[0]);
  mark = engine.mark();
  engine.send("go depth 3");
  expect_legal_reply(position(StartFen, {"e2e4"}), bestmove());
  EXPECT_EQ(engine.linesSince(mark, "bestmove").size(), 1u);

  // A "go" while a reply is still held sends that reply first. The reply is
  // played on the board, as every reply is, so the new search (without a
  // new "position") answers for the other side.
  engine.send(std::string("position fen ") + DrawnRootFen);
  engine.send("go infinite");
  sync();
  mark = engine.mark();
  engine.send("go depth 2");
  const std::string held = bestmove();
  expect_legal_reply(position(DrawnRootFen), held);
  const std::string next = bestmove();
  Board after = position(DrawnRootFen, {best_of(held)});
  expect_legal_reply(after, next);
}

// "go infinite" or "go ponder", then a new position and "go" without
// "stop": the cut-off search's reply (a move of the old position) comes when
// the "position" line is read, before the new search starts, and the new
// "go" gets its own reply for the new position.
TEST_F(UciSession, CutOffSearchRepliesBeforeTheNextGo) {
  struct Case {
    const char* first;  // the position searched first
    std::vector<std::string> firstMoves;
    const char* go;                      // the search that is cut off
    std::vector<std::string> nextMoves;  // the position that cuts it
  };
  const Case cases[] = {
      {"startpos", {}, "go infinite", {"e2e4"}},
      {"startpos moves e2e4 e7e5", {"e2e4", "e7e5"}, "go ponder wtime 60000 btime 60000", {"e2e4", "c7c5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    engine.send(std::string("position ") + c.first);
    engine.send(c.go);
    // The search runs: it has written its first progress line.
    ASSERT_FALSE(engine.waitForPrefix("info").empty());
    size_t mark = engine.mark();
    std::string next = "position startpos moves";
    for (const std::string& m : c.nextMoves) next += " " + m;
    engine.send(next);
    const std::string old = bestmove(30000);
    ASSERT_FALSE(old.empty()) << "the cut-off search gave no reply";
    expect_legal_reply(position(StartFen, c.firstMoves), old);
    EXPECT_EQ(engine.linesSince(mark, "bestmove").size(), 1u);
    mark = engine.mark();
    engine.send("go depth 3");
    expect_legal_reply(position(StartFen, c.nextMoves), bestmove());
    sync();
    EXPECT_EQ(engine.linesSince(mark, "bestmove").size(), 1u);
  }
}

TEST_F(UciSession, QuitDuringSearchEndsTheProgram) {
  engine.send("position startpos");
  engine.send("go infinite");
  engine.waitForPrefix("info");
  engine.send("quit");
  EXPECT_EQ(engine.finish(), 0);
}

// ---------------------------------------------------------------------------
// Endings that the evaluation leaves to the tablebases: with the build's TB
// next to it (Debian's 3-man tables) and no setting naming another place,
// the engine mates with king and rook, and with king and queen, playing both
// sides. Without tables it shuffles (every square scores the same).

struct TablebaseEnding {
  const char* name;
  const char* fen;
};

void PrintTo(const TablebaseEnding& c, std::ostream* out) { *out << c.name; }

class TablebaseMate : public ::testing::TestWithParam<TablebaseEnding> {};

TEST_P(TablebaseMate, AgainstItself) {
  if (!std::filesystem::exists(e2e::binary_dir() + "/TB"))
    GTEST_SKIP() << "no TB next to the engine: Debian's gaviotatb is not installed";
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  box.linkFromBuild("TB");
  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box, {}));
  engine.send("uci");
  ASSERT_TRUE(engine.expectLine("uciok"));
  // As a GUI starts a game; the tables are opened here.
  engine.send("ucinewgame");
  engine.send("isready");
  ASSERT_TRUE(engine.expectLine("readyok"));
  const std::string fen = GetParam().fen;
  Board board = position(fen);
  std::string moves;
  // King and rook mate in at most 16 moves, king and queen in 10.
  for (int ply = 0; ply < 60 && !legal_moves(board).empty(); ++ply) {
    engine.send("position fen " + fen + (moves.empty() ? "" : " moves" + moves));
    engine.send("go depth 6");
    std::string line;
    ASSERT_TRUE(engine.expectLine("bestmove", &line, 120000)) << "ply " << ply;
    const std::string best = best_of(line);
    ASSERT_TRUE(play(board, best)) << "illegal bestmove at ply " << ply << ": " << line;
    moves += " " + best;
  }
  ASSERT_TRUE(legal_moves(board).empty()) << "no mate after" << moves;
  EXPECT_EQ(board.getCheckStatus(), InCheck) << "stalemate after" << moves;
  EXPECT_EQ(board.side, Black) << moves;
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Uci, TablebaseMate,
                         ::testing::Values(TablebaseEnding{"KingAndRook", "8/8/8/3k4/8/8/8/1R2K3 w - - 0 1"},
                                           TablebaseEnding{"KingAndQueen", "8/8/8/4k3/8/8/8/3QK3 w - - 0 1"}),
                         [](const ::testing::TestParamInfo<TablebaseEnding>& row) { return row.param.name; });

}  // namespace
