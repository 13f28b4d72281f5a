// Lines answered in their turn. A GUI writes several lines at once, and
// bursts of them while the engine searches; each must take effect and be
// answered in the order it was sent, none may be lost however many come, and
// an analysis that has come to its end must wait for the next line rather
// than start again and flood the GUI.
//
// Searches have fixed depths or are stopped by a line; time-outs only guard
// against a hanging engine.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/board.h"
#include "core/notation.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using test_support::begins;
using test_support::joined;
using test_support::legal_moves;
using test_support::words_of;

// Our own board code checks the engine's moves; it needs its tables.
class CoreTables : public ::testing::Environment {
 public:
  void SetUp() override { test_support::init_core_tables(); }
};
const ::testing::Environment* const core_tables = ::testing::AddGlobalTestEnvironment(new CoreTables);

// The engine with every line it wrote kept; lines go out as one write.
class Engine : public e2e::EngineSession {
 public:
  explicit Engine(const std::vector<std::string>& args = {}) : EngineSession(args) {}

  void sendLines(const std::vector<std::string>& burst) { process.sendRaw(joined(burst)); }

  void uciHandshake() {
    send("uci");
    EXPECT_EQ(waitForPrefix("uciok"), "uciok");
  }
  // "go infinite" from the start position, once it has begun to report.
  void startInfiniteSearch() {
    send("position startpos");
    send("go infinite");
    EXPECT_FALSE(waitForPrefix("info depth").empty());
  }
  void xboardHandshake() {
    send("xboard");
    send("protover 2");
    EXPECT_EQ(waitForPrefix("feature done=1"), "feature done=1");
    send("new");
  }

  // The lines read since from that begin with prefix.
  int count(size_t from, const std::string& prefix) const { return int(linesSince(from, prefix).size()); }

  // Ends by itself (its input stays open: a "quit" must do it) with status 0.
  bool exited(int timeoutMs) {
    for (const std::string& l : process.readAll(timeoutMs)) lines.push_back(l);
    return process.wait(1000) == 0;
  }
};

// The lines since from whose beginnings are expected, in that order, with
// any others between them; the failure names the first missing.
void expect_in_order(const Engine& engine, size_t from, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = engine.linesSince(from);
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < expected.size() && begins(line, expected[next])) ++next;
  EXPECT_EQ(next, expected.size()) << "missing in its turn: \""
                                   << (next < expected.size() ? expected[next] : "") << "\"; read:\n"
                                   << joined(lines);
}

// The move of a "bestmove" line is legal on the board.
void expect_legal_bestmove(const Board& board, const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  ASSERT_GE(w.size(), 2u) << line;
  bool legal = false;
  for (Move m : legal_moves(board)) legal = legal || test_support::uci_of(m) == w[1];
  EXPECT_TRUE(legal) << line << " in " << test_support::fen_of(board);
}

// A game of plies random legal moves from the start (a fixed seed), each
// with the position before it.
struct Walk {
  std::vector<Move> moves;
  std::vector<Board> before;
  Board end;
};
Walk random_walk(int plies, unsigned seed) {
  std::mt19937 rng(seed);
  Walk walk;
  for (int i = 0; i < plies; ++i) {
    const std::vector<Move> moves = legal_moves(walk.end);
    if (moves.empty()) break;
    const Move m = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
    walk.before.push_back(walk.end);
    walk.moves.push_back(m);
    walk.end.doMove(m);
  }
  return walk;
}

std::string san_of(const Board& board, Move m) {
  char text[16];
  return san_image(board, m, text);
}

// ---------------------------------------------------------------------------
// UCI

// "isready" during a search is answered at once while the search goes on.
// After a line that ends the search "readyok" comes in its turn, after the
// stopped search's "bestmove" and the lines sent before it: GUIs and
// tournament managers rely on that to know that the engine is done with
// everything before "isready". The trace shows when a queued command runs.
TEST(UciOrder, ReadyokComesInItsTurn) {
  struct Case {
    const char* name;
    std::vector<std::string> burst;  // in one write while "go infinite" runs
    std::vector<std::string> order;  // beginnings of the lines that follow, in order
    const char* lastPosition;        // moves from the start of the last "go" ("" none)
  };
  const Case cases[] = {
      {"isready while the search goes on", {"isready", "stop"}, {"readyok", "bestmove"}, nullptr},
      {"isready behind a line that changes nothing",
       {"debug on", "setoption name Ponder value true", "isready", "stop"},
       {"readyok", "bestmove"},
       nullptr},
      {"isready after stop", {"stop", "isready"}, {"bestmove", "readyok"}, nullptr},
      {"isready after a new game",
       {"stop", "ucinewgame", "isready", "position startpos moves e2e4", "go depth 5"},
       {"bestmove", "# do_command: ucinewgame", "readyok", "bestmove"},
       "e2e4"},
      {"isready after a new position that stops the search",
       {"position startpos moves d2d4", "isready", "go depth 3"},
       {"bestmove", "# do_command: position startpos moves d2d4", "readyok", "bestmove"},
       "d2d4"},
      {"isready after a held line and stop",
       {"setoption name Hash value 16", "stop", "isready"},
       {"bestmove", "# do_command: setoption name Hash value 16", "readyok"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine({"-t"});
    ASSERT_TRUE(engine.started());
    engine.uciHandshake();
    engine.startInfiniteSearch();
    const size_t from = engine.mark();
    engine.sendLines(c.burst);
    const int replies = c.lastPosition ? 2 : 1;
    for (int i = 0; i < replies; ++i) ASSERT_FALSE(engine.waitForPrefix("bestmove").empty());
    engine.send("isready");
    engine.waitFor([&](const std::string&) { return engine.count(from, "readyok") == 2; });
    expect_in_order(engine, from, c.order);
    const std::vector<std::string> replyLines = engine.linesSince(from, "bestmove");
    expect_legal_bestmove(Board(), replyLines[0]);
    if (c.lastPosition) {
      Board after;
      after.doMove(test_support::move_of(after, c.lastPosition));
      expect_legal_bestmove(after, replyLines[1]);
    }
  }
}

// Lines that must wait for the search's end (another search, options that
// the running search reads, lines the engine does not know) are held, and
// an "isready" behind them is still answered at once while the search goes
// on: a GUI that changes an option during an analysis and then waits for
// "readyok" must not wait for ever. The held lines run after the reply, in
// order: a MultiPV held this way is that of the next search.
TEST(UciOrder, ReadyokWhileTheSearchGoesOnBehindHeldLines) {
  struct Case {
    const char* name;
    std::vector<std::string> held;  // then "isready"
    const char* nextSearch;         // a line that the next search must print ("" none)
  };
  const Case cases[] = {
      {"Hash", {"setoption name Hash value 32"}, ""},
      {"MultiPV", {"setoption name MultiPV value 3"}, "info multipv 3 "},
      {"Threads", {"setoption name Threads value 2"}, ""},
      {"unknown lines", {"foo", "register later"}, ""},
      {"a second go", {"go infinite"}, ""},
  };
  struct Search {
    const char* name;
    const char* position;
    const char* go;
  };
  const Search searches[] = {
      {"go infinite", "position startpos moves e2e4 c7c5 g1f3", "go infinite"},
      {"go ponder", "position startpos moves e2e4 c7c5 g1f3 d7d6", "go ponder wtime 60000 btime 60000"},
  };
  for (const Search& search : searches) {
    for (const Case& c : cases) {
      for (bool oneWrite : {true, false}) {
        SCOPED_TRACE(std::string(search.name) + ", " + c.name +
                     (oneWrite ? ", one write" : ", line by line"));
        Engine engine;
        ASSERT_TRUE(engine.started());
        engine.uciHandshake();
        engine.send(search.position);
        engine.send(search.go);
        ASSERT_FALSE(engine.waitForPrefix("info").empty());
        const size_t from = engine.mark();
        std::vector<std::string> burst = c.held;
        burst.push_back("isready");
        if (oneWrite) {
          engine.sendLines(burst);
        } else {
          for (const std::string& line : burst) engine.send(line);
        }
        // A guard only: the fault was a "readyok" that never came.
        ASSERT_EQ(engine.waitForPrefix("readyok", 20000), "readyok");
        EXPECT_EQ(engine.count(from, "bestmove"), 0) << "the search did not go on";
        engine.send("stop");
        // The reply, then the held lines (a second go answers too), then this.
        engine.send("isready");
        engine.waitFor([&](const std::string&) { return engine.count(from, "readyok") == 2; });
        ASSERT_EQ(engine.count(from, "readyok"), 2);
        const int replies = c.held[0] == "go infinite" ? 2 : 1;
        EXPECT_EQ(engine.count(from, "bestmove"), replies) << joined(engine.linesSince(from));
        if (*c.nextSearch) {
          const size_t next = engine.mark();
          engine.send(search.position);
          engine.send("go depth 4");
          ASSERT_FALSE(engine.waitForPrefix("bestmove").empty());
          EXPECT_EQ(engine.count(from, c.nextSearch), engine.count(next, c.nextSearch))
              << "the held option changed the search that was running";
          EXPECT_GT(engine.count(next, c.nextSearch), 0) << joined(engine.linesSince(next));
        }
      }
    }
  }
}

// A hundred lines while a search runs: every one of them is kept and runs
// in its turn. A "quit" behind them ends the engine; an "isready" behind them
// is answered after them all, and the board is the last one they set.
TEST(UciOrder, AHundredLinesDuringASearchAreAllKept) {
  // Groups of four: a longer game each time, an unknown line, "isready", and
  // an option the search does not read or more unknown words.
  const Walk walk = random_walk(25, 5);
  ASSERT_EQ(walk.moves.size(), 25u);
  std::vector<std::string> burst;
  std::string position = "position startpos moves";
  for (size_t i = 0; i < walk.moves.size(); ++i) {
    position += " " + test_support::uci_of(walk.moves[i]);
    burst.push_back(position);
    burst.push_back("foo");
    burst.push_back("isready");
    burst.push_back(i % 2 ? "setoption name Ponder value true" : "bar baz");
  }
  const int readies = int(walk.moves.size());
  for (const char* last : {"quit", "isready"}) {
    SCOPED_TRACE(last);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.uciHandshake();
    engine.startInfiniteSearch();
    std::vector<std::string> lines = burst;
    lines.push_back(last);
    const size_t from = engine.mark();
    engine.sendLines(lines);
    if (std::string(last) == "quit") {
      EXPECT_TRUE(engine.exited(30000)) << "the engine did not end after the queued lines";
      EXPECT_EQ(engine.count(from, "readyok"), readies);
      continue;
    }
    engine.waitFor([&](const std::string&) { return engine.count(from, "readyok") == readies + 1; });
    ASSERT_EQ(engine.count(from, "readyok"), readies + 1);
    EXPECT_EQ(engine.count(from, "bestmove"), 1);
    // The first "isready" stands behind a position line: every "readyok"
    // follows the stopped search's reply.
    int early = 0;
    for (const std::string& line : engine.linesSince(from)) {
      if (begins(line, "bestmove")) break;
      early += line == "readyok";
    }
    EXPECT_EQ(early, 0) << "readyok before the reply of the search that the lines ahead of it stopped";
    engine.send("go depth 1");
    expect_legal_bestmove(walk.end, engine.waitForPrefix("bestmove"));
  }
}

// ---------------------------------------------------------------------------
// xboard

// A hundred moves in one write while the engine analyses: none is dropped,
// each is played in its turn. A "ping" behind them is answered once they are
// all made; a "quit" behind them ends the engine after them. Either way the
// game saved at the end holds every move.
TEST(XboardOrder, AHundredMovesDuringAnalysisAreAllPlayed) {
  const Walk walk = random_walk(100, 9);
  ASSERT_EQ(walk.moves.size(), 100u);
  std::vector<std::string> burst, sans;
  for (size_t i = 0; i < walk.moves.size(); ++i) {
    const std::string coord = test_support::uci_of(walk.moves[i]);
    const std::string san = san_of(walk.before[i], walk.moves[i]);
    sans.push_back(san);
    burst.push_back(i % 3 == 0 ? coord : i % 3 == 1 ? "usermove " + coord : san);
  }
  for (const char* last : {"ping 1", "quit"}) {
    SCOPED_TRACE(last);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.xboardHandshake();
    engine.send("post");
    engine.send("analyze");
    ASSERT_FALSE(engine.waitForPrefix(" 3 ").empty());
    std::vector<std::string> lines = burst;
    lines.push_back(last);
    engine.sendLines(lines);
    if (begins(last, "ping")) {
      ASSERT_EQ(engine.waitForPrefix("pong 1", 60000), "pong 1");
      // Still analysing, now the board the moves made: "exit" and "go" give
      // a move of it.
      engine.send("exit");
      engine.send("sd 2");
      engine.send("go");
      const std::string move = engine.waitForPrefix("move ");
      ASSERT_FALSE(move.empty());
      EXPECT_FALSE(IsNull(text_to_legal_move(walk.end, move.substr(5).c_str()))) << move;
      engine.send("quit");
    }
    EXPECT_TRUE(engine.exited(60000));
    // The saved game: every move, in order (its own move last after "go").
    std::vector<std::string> played;
    for (const std::string& line : test_support::lines_of(engine.sandbox().readFile("games.pgn"))) {
      if (begins(line, "[")) continue;
      for (const std::string& word : words_of(line)) {
        if (word.back() == '.' || word == "*") continue;
        if (word.find('-') != std::string::npos && std::isdigit((unsigned char)word[0])) continue;
        played.push_back(word);
      }
    }
    ASSERT_GE(played.size(), sans.size()) << engine.sandbox().readFile("games.pgn");
    played.resize(sans.size());
    EXPECT_EQ(played, sans);
  }
}

// Thinking lines of the analysis so far.
int thinking_lines(const Engine& engine, size_t from) {
  int n = 0;
  for (const std::string& line : engine.linesSince(from)) {
    unsigned depth = 0;
    int score = 0;
    n += std::sscanf(line.c_str(), "%2u %6d", &depth, &score) == 2;
  }
  return n;
}

// An analysis whose search ends by itself (the bitbase decides the position
// and its depth runs out at once, or it finds a mate) prints its lines once
// and waits: "." tells how it stood, "ping" is answered, and nothing more is
// printed until a move starts the analysis of the next board. The trace says
// when the analysis has come to its end.
TEST(XboardAnalysis, AnAnalysisThatEndsByItselfWaitsForTheNextLine) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;  // played afterwards; its analysis ends by itself too
  };
  const Case cases[] = {
      {"a pawn ending the bitbase holds drawn", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", "Kd1"},
      {"a mate in one", "7k/8/6K1/8/8/8/8/R7 w - - 0 1", "Ra2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine({"-t"});
    ASSERT_TRUE(engine.started());
    engine.xboardHandshake();
    engine.send("force");
    engine.send(std::string("setboard ") + c.fen);
    engine.send("post");
    engine.send("analyze");
    for (int round = 0; round < 2; ++round) {
      const size_t from = engine.mark();
      ASSERT_EQ(engine.waitForPrefix("# analysis complete"), "# analysis complete");
      const int printed = thinking_lines(engine, from);
      EXPECT_GT(printed, 0);
      EXPECT_LE(printed, 70) << "the analysis started again and again";
      // Nothing more while the engine waits; it still answers.
      const size_t waiting = engine.mark();
      engine.sendLines({".", "ping 1"});
      ASSERT_EQ(engine.waitForPrefix("pong 1"), "pong 1");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      engine.send("ping 2");
      ASSERT_EQ(engine.waitForPrefix("pong 2"), "pong 2");
      EXPECT_EQ(engine.count(waiting, "stat01: "), 1);
      EXPECT_EQ(thinking_lines(engine, waiting), 0) << joined(engine.linesSince(waiting));
      if (round == 0) engine.send(c.move);
    }
    engine.send("exit");
  }
}

// "new" during analysis keeps analysis mode: the start position is
// analysed at once, and "." is answered meanwhile.
TEST(XboardAnalysis, NewDuringAnalysisAnalysesTheStartPosition) {
  Engine engine;
  ASSERT_TRUE(engine.started());
  engine.xboardHandshake();
  engine.send("setboard 4k3/pp6/4p3/3q4/8/8/PP1R4/4K3 w - - 0 1");
  engine.send("post");
  engine.send("analyze");
  ASSERT_FALSE(engine.waitForPrefix(" 3 ").empty());
  const size_t from = engine.mark();
  engine.send("new");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  engine.send(".");
  const std::string stat = engine.waitForPrefix("stat01: ", 10000);
  int time = 0, depth = 0, left = 0, total = 0;
  unsigned long long nodes = 0;
  ASSERT_EQ(std::sscanf(stat.c_str(), "stat01: %d %llu %d %d %d", &time, &nodes, &depth, &left, &total), 5)
      << stat;
  EXPECT_EQ(total, 20) << "not the start position";
  // Every line after the new game's first is the start position's.
  bool seen = false;
  for (const std::string& line : engine.linesSince(from)) {
    unsigned d = 0;
    int score = 0;
    char first[16] = "";
    if (std::sscanf(line.c_str(), "%2u %6d %*d %*u %15s", &d, &score, first) != 3) continue;
    if (d == 0) seen = true;
    if (!seen) continue;
    EXPECT_FALSE(IsNull(text_to_legal_move(Board(), first))) << line;
  }
  EXPECT_TRUE(seen) << "no analysis after \"new\"";
  engine.send("exit");
}

// A hint that arrives right behind a move during analysis is a legal move
// of the board after that move.
TEST(XboardAnalysis, HintBehindAMoveIsForTheNewBoard) {
  Engine engine;
  ASSERT_TRUE(engine.started());
  engine.xboardHandshake();
  const char* const fen = "4k3/pp6/4p3/3q4/8/8/PP1R4/4K3 w - - 0 1";
  engine.send(std::string("setboard ") + fen);
  engine.send("analyze");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const size_t from = engine.mark();
  engine.sendLines({"a2a3", "hint", "ping 1"});
  ASSERT_EQ(engine.waitForPrefix("pong 1"), "pong 1");
  Board after = test_support::board_from(fen);
  after.doMove(test_support::move_of(after, "a2a3"));
  const std::vector<std::string> hints = engine.linesSince(from, "Hint: ");
  ASSERT_EQ(hints.size(), 1u) << joined(engine.linesSince(from));
  EXPECT_FALSE(IsNull(text_to_legal_move(after, hints[0].substr(6).c_str()))) << hints[0];
  engine.send("exit");
}

// After a ponder hit the search ends by the limits in force when the
// predicted move arrives: a depth set meanwhile ends it at that depth (or at
// once when the ponder search is deeper already), a time per move after
// that time.
TEST(XboardPonderHit, EndsByTheLimitsSetMeanwhile) {
  for (const char* limit : {"sd 4", "st 1"}) {
    SCOPED_TRACE(limit);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.xboardHandshake();
    for (const char* line : {"hard", "level 0 1 0", "time 6000", "otim 6000", "usermove e2e4"})
      engine.send(line);
    ASSERT_FALSE(engine.waitForPrefix("move ").empty());
    engine.send("hint");
    const std::string hint = engine.waitForPrefix("Hint: ");
    ASSERT_FALSE(hint.empty());
    const size_t from = engine.mark();
    engine.sendLines({limit, "usermove " + hint.substr(6), "ping 1"});
    // Guards only: depth 4 takes a moment, st 1 a second.
    EXPECT_FALSE(engine.waitForPrefix("move ", 20000).empty()) << "no move after the ponder hit";
    EXPECT_EQ(engine.waitForPrefix("pong 1", 20000), "pong 1");
    expect_in_order(engine, from, {"move ", "pong 1"});
    engine.send("force");
  }
}

}  // namespace
