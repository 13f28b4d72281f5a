// End-to-end xboard sessions against the built engine: the handshake, games
// with move replies checked against our own copy of the position, force and
// edit of the game, take-backs, set-up positions, game ends, commands during
// a search, thinking output and the game log file.
//
// Searches use fixed depths (or are stopped by a command), so the results do
// not depend on the speed of the machine; time-outs only guard against a
// hanging engine.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/test_support.h"

namespace {

const std::string Version = MORVEK_VERSION;

using test_support::begins;
using test_support::init_core_tables;

// The engine in its own sandbox, with every line it wrote kept in order, and
// our own copy of the game position to check its moves against.
class Xboard : public e2e::EngineSession {
 public:
  explicit Xboard(const std::vector<std::string>& args = {}) : EngineSession(args) {
    init_core_tables();
    std::string banner;
    ok = ok && process.readLine(banner) && banner == "Morvek " + Version;
  }
  // A crash or a sanitizer report ends the engine with a non-zero status.
  ~Xboard() override {
    if (ok && finish() != 0) ADD_FAILURE() << "engine exit status " << status << "\n" << process.errText();
  }

  // The handshake of a protocol-2 GUI, then a new game.
  void handshake() {
    send("xboard");
    send("protover 2");
    waitFor("feature done=1");
    send("new");
    board.reset();
  }

  using EngineSession::waitFor;
  std::string waitFor(const std::string& prefix, int timeoutMs = 60000) {
    return waitForPrefix(prefix, timeoutMs);
  }

  // Sends ping n and returns the lines that came before its pong.
  std::vector<std::string> sync() {
    const std::string pong = "pong " + std::to_string(++pings);
    send("ping " + std::to_string(pings));
    const size_t from = lines.size();
    const std::string got = waitFor(pong);
    EXPECT_EQ(got, pong);
    std::vector<std::string> before(lines.begin() + long(from), lines.end());
    if (!before.empty()) before.pop_back();
    return before;
  }

  // Plays a move of ours (the GUI's side) on the copy and sends it.
  void play(const std::string& text, bool withUsermove = true) {
    const Move m = text_to_legal_move(board, text.c_str());
    ASSERT_FALSE(IsNull(m)) << text;
    board.doMove(m);
    send(withUsermove ? "usermove " + text : text);
  }

  // Plays 1. e4, to which the engine, not pondering, would think for an hour
  // per move: its search runs until a command ends it. Returns once the
  // search has had a moment to start.
  void startLongReplySearch() {
    send("st 3600");
    send("easy");
    play("e2e4");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // Plays the first legal move of the position, in coordinate form.
  void playAny() {
    Board copy(board);
    Move moves[256];
    const int n = generate_all(copy, moves, 0);
    for (int i = 0; i < n; ++i) {
      const PositionState saved = copy.state;
      copy.doMove(moves[i]);
      const bool legal = copy.isLegalAfterMove(moves[i]);
      copy.undoMove(moves[i], saved);
      if (!legal) continue;
      char text[8];
      uci_image(moves[i], text);
      play(text);
      return;
    }
    ADD_FAILURE() << "no legal move";
  }

  // Waits for the engine's "move" and makes sure it is legal on the copy.
  std::string engineMove(int timeoutMs = 60000) {
    const std::string line = waitFor("move ", timeoutMs);
    EXPECT_FALSE(line.empty()) << "no move from the engine";
    if (line.empty()) return "";
    const std::string text = line.substr(5);
    const Move m = text_to_legal_move(board, text.c_str());
    EXPECT_FALSE(IsNull(m)) << "illegal engine move " << text;
    if (!IsNull(m)) board.doMove(m);
    return text;
  }

  bool setBoard(const std::string& fen) {
    send("setboard " + fen);
    return read_fen(board, fen.c_str()) == 1;
  }

  Board board;

 private:
  int pings = 0;
};

bool contains(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (begins(l, prefix)) return true;
  return false;
}

TEST(XboardSession, HandshakeFeatureLines) {
  struct Case {
    std::vector<std::string> args;
    const char* cpus;
  };
  const Case cases[] = {{{}, "1 cpu)"}, {{"-c", "2"}, "2 cpus)"}};
  for (const Case& c : cases) {
    Xboard engine(c.args);
    ASSERT_TRUE(engine.started());
    engine.send("xboard");
    engine.send("protover 2");
    const std::string feature = engine.waitFor("feature ");
    EXPECT_EQ(feature,
              "feature name=1 setboard=1 san=1 usermove=1 ping=1 ics=1 playother=0 "
              "sigint=0 analyze=1 debug=1 myname=\"Morvek " +
                  Version + " (" + c.cpus + "\"");
    EXPECT_EQ(engine.waitFor("feature "), "feature done=0");
    EXPECT_EQ(engine.waitFor("feature "), "feature done=1");
    engine.send("ping 7");
    EXPECT_EQ(engine.waitFor("pong"), "pong 7");
    engine.send("ping");
    EXPECT_EQ(engine.waitFor("pong"), "pong ");
    EXPECT_EQ(engine.finish(), 0);
  }
}

using test_support::holds_failed_start_phrase;

// Start-up, handshake and a move under a clock, as a GUI runs them, with the
// tablebase directory left to its default (no "TB" beside the program),
// named but missing, and named without tables: nothing the engine writes may
// read as a failed start. The missing default says nothing; a directory the
// user named gets its warning.
TEST(XboardSession, StartAndGameTextsNeverReadAsAFailedStart) {
  init_core_tables();
  struct Case {
    const char* name;
    std::string tablebases;  // search.tablebase_location; "" for the default
    std::string warning;     // what the error stream must hold; "" for nothing at all
  };
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  const std::string missing = box.path("no-tables-here");
  const std::string empty = box.path("empty-tables");
  std::filesystem::create_directory(empty);
  const Case cases[] = {
      {"default TB, missing", "", ""},
      {"named, missing", missing, "Warning: tablebase directory " + missing + " does not exist\n"},
      {"named, empty", empty, "Warning: no usable tablebases in directory " + empty + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.writeFile("morvek.rc",
                  c.tablebases.empty() ? "" : "search.tablebase_location=" + c.tablebases + "\n");
    e2e::EngineProcess engine;
    ASSERT_TRUE(engine.start(box));
    engine.send("xboard");
    engine.send("protover 2");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.expectLine("feature done=1", nullptr, 60000, &lines));
    engine.send("new");
    engine.send("post");
    engine.send("level 0 0:02 0");
    engine.send("time 200");
    engine.send("otim 200");
    engine.send("go");
    ASSERT_TRUE(engine.expectLine("move ", nullptr, 60000, &lines));
    engine.send("quit");
    for (const std::string& l : engine.readAll()) lines.push_back(l);
    EXPECT_EQ(engine.wait(), 0);
    const std::string err = engine.errText();
    for (const std::string& l : lines) EXPECT_FALSE(holds_failed_start_phrase(l)) << l;
    EXPECT_FALSE(holds_failed_start_phrase(err)) << err;
    // The book file is not part of the sandbox: its warning may stand.
    std::string tableLines;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);)
      if (l.find("tablebase") != std::string::npos) tableLines += l + "\n";
    EXPECT_EQ(tableLines, c.warning);
  }
}

// "help" writes its text only to a terminal: run the engine on a
// pseudo-terminal. "st" takes whole seconds, and the help says so.
TEST(XboardSession, HelpOnATerminalSaysStTakesSeconds) {
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  int terminal = -1;
  const std::string program = box.program();
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(box.dir().c_str()) != 0) ::_exit(126);
    ::setenv("HOME", box.home().c_str(), 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string input = "help\nquit\n";
  ASSERT_EQ(::write(terminal, input.data(), input.size()), ssize_t(input.size()));
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && text.find("eval <file>:") == std::string::npos) {
    pollfd p{terminal, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, size_t(n));
  }
  int status = 0;
  for (int i = 0; i < 600 && ::waitpid(pid, &status, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::close(terminal);
  EXPECT_NE(text.find("st <x>:          limit thinking to x seconds"), std::string::npos) << text;
  EXPECT_EQ(text.find("limit thinking to x centiseconds"), std::string::npos) << text;
}

TEST(XboardSession, PlainCommandsAnswer) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("bk");
  EXPECT_EQ(engine.waitFor("\t"), "\tNo book moves for this position.");
  std::string empty = engine.waitFor([](const std::string&) { return true; });
  EXPECT_EQ(empty, "");
  engine.send("help");  // standard output is a pipe: no help text
  engine.send("resign");
  const std::vector<std::string> lines = engine.sync();
  EXPECT_EQ(lines, (std::vector<std::string>{"# setting log result", "# set log result"}));
  // Commands that are ignored print nothing, however they are written.
  for (const char* line :
       {"random", "depth", "savegame", ".", "bogus x", "accepted san", "computer yes", "option nonsense",
        "option search.can_resign=false", "rating 2000 abc", "level x", "st", "sd banana", "time -5",
        "otim 99999999999999999999", "name A very long name ", "ics"}) {
    engine.send(line);
    EXPECT_TRUE(engine.sync().empty()) << line;
  }
}

TEST(XboardSession, ResultEndsTheGame) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 2");
  engine.send("easy");
  engine.play("e2e4");
  engine.engineMove();
  engine.send("result 1-0 {White wins}");
  engine.send("usermove d2d4");  // after the game's end: ignored
  EXPECT_TRUE(engine.sync().empty());
  engine.send("new");
  engine.board.reset();
  engine.play("d2d4");
  engine.engineMove();
}

TEST(XboardSession, ServerModeGreetsAndWhispers) {
  Xboard engine({"-ics"});
  ASSERT_TRUE(engine.started());
  engine.handshake();
  EXPECT_EQ(engine.waitFor("kib "), "kib Hello from Morvek " + Version);
  engine.send("st 3");  // a whisper needs a time target of 3 seconds or more
  engine.send("easy");
  engine.play("e2e4");
  engine.engineMove();
  const std::vector<std::string> after = engine.sync();
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(begins(after[0], "tellics whisper time=")) << after[0];
  EXPECT_NE(after[0].find(" depth="), std::string::npos) << after[0];
}

TEST(XboardSession, GameOfRepliesAndMoveForms) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 3");
  engine.send("easy");
  // The same kind of move in the forms a GUI may send it.
  engine.play("e2e4");
  engine.engineMove();
  engine.play("Nf3", false);
  engine.engineMove();
  const Move d4 = text_to_legal_move(engine.board, "d4");
  ASSERT_FALSE(IsNull(d4));
  engine.board.doMove(d4);
  engine.send("3. d4");  // a move number before the move
  engine.engineMove();
  // "go" makes the engine play the side to move (White here); it then
  // answers our Black moves.
  engine.send("go");
  engine.engineMove();
  const std::vector<std::string> before = engine.sync();
  EXPECT_FALSE(contains(before, "move ")) << "the engine moved twice";
  engine.playAny();
  engine.engineMove();
  EXPECT_EQ(engine.finish(), 0);
}

TEST(XboardSession, OldProtocolNumbersItsMoves) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.send("xboard");
  engine.send("new");
  engine.send("sd 2");
  engine.send("easy");
  engine.send("e2e4");
  const std::string line = engine.waitFor("1. ... ");
  EXPECT_FALSE(line.empty());
}

TEST(XboardSession, ForceModeTakesMovesWithoutReplies) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 2");
  engine.send("easy");
  engine.send("force");
  for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6"}) engine.play(m);
  std::vector<std::string> before = engine.sync();
  EXPECT_FALSE(contains(before, "move ")) << "a move in force mode";
  engine.send("go");
  engine.engineMove();  // White's fifth move, legal after the four moves
}

TEST(XboardSession, UndoAndRemoveTakeBackMoves) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 2");
  engine.send("easy");
  engine.send("undo");  // nothing to take back
  engine.send("force");
  for (const char* m : {"e2e4", "e7e5", "g1f3"}) engine.play(m);
  engine.send("remove");  // back to the position after 1. e4
  engine.board.reset();
  engine.board.doMove(text_to_legal_move(engine.board, "e4"));
  engine.play("c7c5");
  engine.send("undo");
  engine.board.reset();
  engine.board.doMove(text_to_legal_move(engine.board, "e4"));
  engine.send("go");  // Black to move after 1. e4
  engine.engineMove();
  engine.play("d2d4");
  engine.engineMove();
}

TEST(XboardSession, IllegalAndGarbageMoveTextLeaveThePosition) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 2");
  engine.send("easy");
  struct Case {
    const char* line;
    const char* answer;  // nullptr: no answer at all
  };
  const Case cases[] = {
      {"usermove e2e5", "Illegal move: e2e5"},
      {"e7e5", "Illegal move: e7e5"},  // Black's move with White to move
      {"usermove Nf6", "Illegal move: Nf6"},
      {"Ke2", "Illegal move: Ke2"},
      {"e1g1", "Illegal move: e1g1"},  // castling through pieces
      {"usermove e7e8q", "Illegal move: e7e8q"},
      {"z9a0", "Illegal move: z9a0"},
      {"usermove", "Illegal move: "},
      {"hello world", nullptr},
      {"12345", nullptr},
      {"", nullptr},
      {"xyzzy e2e4", nullptr},
  };
  for (const Case& c : cases) {
    engine.send(c.line);
    const std::vector<std::string> before = engine.sync();
    EXPECT_FALSE(contains(before, "move ")) << c.line;
    if (c.answer) {
      ASSERT_EQ(before.size(), 1u) << c.line;
      EXPECT_EQ(before[0], c.answer);
    } else {
      EXPECT_TRUE(before.empty()) << c.line << ": " << (before.empty() ? "" : before[0]);
    }
  }
  // A line far longer than any buffer for move text.
  engine.send("usermove " + std::string(5000, 'e'));
  engine.sync();
  // The position is still the start position.
  engine.play("e2e4");
  engine.engineMove();
}

TEST(XboardSession, SetboardMateInOneAndInvalidFen) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 3");
  engine.send("easy");
  engine.send("setboard not a position");
  EXPECT_EQ(engine.waitFor("tellusererror"), "tellusererror Illegal position");
  engine.send("setboard 8/8/8/8/8/8/8/8 w - - 0 1");  // no kings
  EXPECT_EQ(engine.waitFor("tellusererror"), "tellusererror Illegal position");
  ASSERT_TRUE(engine.setBoard("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"));
  engine.send("go");
  EXPECT_EQ(engine.engineMove(), "a1a8");
  EXPECT_EQ(engine.waitFor("1-0"), "1-0 {White mates}");
  // The game is over: a move now is ignored, and "undo" never takes back a
  // move from before the set-up.
  engine.send("undo");
  engine.send("undo");
  engine.send("undo");
  engine.board.undoMove(text_to_legal_move(engine.board, "a1a8"), engine.board.state);
  ASSERT_TRUE(engine.setBoard("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"));
  engine.send("go");
  EXPECT_EQ(engine.engineMove(), "a1a8");
}

TEST(XboardSession, MatedAndStalematedEngine) {
  struct Case {
    const char* fen;
    const char* mover;  // our move that ends the game
    const char* announcement;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "1-0 {White mates}"},
      {"7k/8/6K1/5Q2/8/8/8/8 w - - 0 1", "f5f7", "1/2-1/2 {Stalemate}"},
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1", "0-1 {Black mates}"},
  };
  for (const Case& c : cases) {
    Xboard engine;
    ASSERT_TRUE(engine.started());
    engine.handshake();
    engine.send("sd 3");
    engine.send("easy");
    ASSERT_TRUE(engine.setBoard(c.fen)) << c.fen;
    engine.play(c.mover);
    EXPECT_EQ(engine.waitFor([](const std::string& l) { return begins(l, "1") || begins(l, "0"); }),
              c.announcement)
        << c.fen;
    const std::vector<std::string> before = engine.sync();
    EXPECT_FALSE(contains(before, "move ")) << c.fen;
  }
}

// A protocol-2 GUI sends no "white" or "black": "go" gives the engine the
// side to move, and its resignation names that side.
TEST(XboardSession, GoTakesTheSideToMoveForTheResignation) {
  const struct {
    const char* fen;
    const char* resignation;
  } cases[] = {
      {"k7/8/8/8/8/8/qq6/7K w - - 0 1", "0-1 {White resigns}"},
      {"7k/QQ6/8/8/8/8/8/K7 b - - 0 1", "1-0 {Black resigns}"},
  };
  for (const auto& c : cases) {
    Xboard engine;
    ASSERT_TRUE(engine.started());
    engine.handshake();
    engine.send("force");
    ASSERT_TRUE(engine.setBoard(c.fen)) << c.fen;
    engine.send("time 30000");
    engine.send("otim 30000");
    engine.send("sd 3");
    engine.send("go");
    engine.engineMove();
    EXPECT_EQ(engine.waitFor([](const std::string& l) { return begins(l, "1") || begins(l, "0"); }),
              c.resignation)
        << c.fen;
  }
}

TEST(XboardSession, MatedByACheckThatEnPassantCannotAnswer) {
  // exd6 e.p. would take the checking pawn but open the bishop's diagonal.
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 3");
  ASSERT_TRUE(engine.setBoard("7k/1b6/4n1p1/3pP3/4K3/7r/8/8 w - d6 0 1"));
  engine.send("go");
  EXPECT_EQ(engine.waitFor([](const std::string& l) { return begins(l, "1") || begins(l, "0"); }),
            "0-1 {Black mates}");
  EXPECT_FALSE(contains(engine.sync(), "move "));
}

TEST(XboardSession, QuestionMarkAndForceDuringALongSearch) {
  {
    Xboard engine;
    ASSERT_TRUE(engine.started());
    engine.handshake();
    engine.startLongReplySearch();
    engine.send("?");
    engine.engineMove();  // at once, with the best move so far
  }
  {
    Xboard engine;
    ASSERT_TRUE(engine.started());
    engine.handshake();
    engine.startLongReplySearch();
    engine.send("force");
    const std::vector<std::string> before = engine.sync();
    EXPECT_FALSE(contains(before, "move ")) << "a move after force";
    // Still the position after 1. e4, in force mode.
    engine.play("c7c5");
    EXPECT_FALSE(contains(engine.sync(), "move "));
    engine.send("sd 2");
    engine.send("go");
    engine.engineMove();
  }
}

// Lines take effect in the order they arrived, also those that wait in the
// queue behind the search: a "force" or a result after a queued "go" leaves
// the engine with no move to make and no search, and the "ping" behind them
// is answered without waiting for one (the time-out only guards against the
// depth-30 search that "go" would start).
TEST(XboardSession, LinesDuringASearchKeepTheirOrder) {
  struct Case {
    const char* name;
    const char* last;  // after "sd 30" and "go"
    bool forceMode;    // afterwards
  };
  const Case cases[] = {{"force", "force", true}, {"result", "result 1-0 {x}", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Xboard engine;
    ASSERT_TRUE(engine.started());
    engine.handshake();
    engine.send("post");
    engine.startLongReplySearch();
    const size_t from = engine.mark();
    engine.send(std::string("sd 30\ngo\n") + c.last + "\nping 100");
    EXPECT_EQ(engine.waitFor("pong 100", 20000), "pong 100");
    const std::vector<std::string> before = engine.linesSince(from);
    EXPECT_FALSE(contains(before, "move ")) << "a move after " << c.last;
    if (c.forceMode) {
      // Still the position after 1. e4, in force mode: a move gets no reply.
      engine.play("c7c5");
      EXPECT_FALSE(contains(engine.sync(), "move "));
    }
  }
}

// A GUI that sends no clock ("time"): the search still gets its formula's
// target, at least 3 centiseconds, where it once got none. The target is
// read from the trace: how deep 3 centiseconds reach depends on the machine.
TEST(XboardSession, GoWithoutAClockGetsTheFormulasTarget) {
  const char* const fen = "r2q1rk1/pp2bppp/2n1bn2/3p4/3N4/2N1B1P1/PP2PPBP/R2Q1RK1 w - - 2 11";
  for (const char* level : {"", "level 40 5 0", "level 0 5 0"}) {
    SCOPED_TRACE(level);
    Xboard engine({"-t"});
    ASSERT_TRUE(engine.started());
    engine.handshake();
    if (*level) engine.send(level);
    ASSERT_TRUE(engine.setBoard(fen));
    engine.send("go");
    EXPECT_EQ(engine.waitFor("# entering search, time_target = "), "# entering search, time_target = 3");
    engine.engineMove();
  }
}

// Commands that change the board or start a search, sent while the engine
// thinks about its reply: the reply is never sent for the old board, and no
// second search starts inside the first one's move handling.
TEST(XboardSession, BoardChangesDuringASearchDropTheReply) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // sent in one burst during the search
    const char* fenAfter;            // the position then
    bool engineMovesAfter;           // "go" is among the lines
  };
  const Case cases[] = {
      {"undo", {"undo"}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"remove", {"remove"}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"new", {"new"}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
      {"setboard", {"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"}, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
      {"edit", {"edit", "#", "Ke1", "Ra1", "c", "ke8", "."}, "4k3/8/8/8/8/8/8/R3K3 b Q - 0 1", false},
      {"edit of a whole position, more lines than the command queue holds",
       {"edit", "#",   "Ra1", "Nb1", "Bc1", "Qd1", "Ke1", "Bf1", "Ng1", "Rh1", "Pa2", "Pb2",
        "Pc2",  "Pd2", "Pe2", "Pf2", "Pg2", "Ph2", "c",   "Ra8", "Nb8", "Bc8", "Qd8", "Ke8",
        "Bf8",  "Ng8", "Rh8", "Pa7", "Pb7", "Pc7", "Pd7", "Pe7", "Pf7", "Pg7", "Ph7", "."},
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
       false},
      {"edit finished after the search",
       {"edit", "#", "Ke1", "Pe2", "<pause>", "c", "ke8", "."},
       "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1",
       false},
      {"analyze", {"analyze", "exit"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", false},
      {"go", {"sd 2", "go"}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", true},
      // An EPD run searches on its own and starts a new game.
      {"test", {"test suite.epd 1"}, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
  };
  for (const Case& c : cases) {
    Xboard engine;
    ASSERT_TRUE(engine.started());
    engine.sandbox().writeFile("suite.epd",
                               "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"start\";\n");
    engine.handshake();
    engine.startLongReplySearch();
    std::string burst;
    for (const std::string& l : c.lines) {
      if (l == "<pause>") {
        // The rest comes once the search has ended.
        engine.send(burst.substr(0, burst.size() - 1));
        burst.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        continue;
      }
      burst += l + "\n";
    }
    engine.send(burst.substr(0, burst.size() - 1));
    ASSERT_EQ(read_fen(engine.board, c.fenAfter), 1) << c.name;
    if (c.engineMovesAfter) engine.engineMove();
    const std::vector<std::string> before = engine.sync();
    EXPECT_FALSE(contains(before, "move ")) << c.name << ": a move for the old board";
    // The engine now plays the side to move of the new position.
    engine.send("sd 2");
    engine.send("go");
    engine.engineMove();
  }
}

TEST(XboardSession, PingDuringTheEnginesSearchWaitsForTheMove) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.startLongReplySearch();
  engine.send("ping 41");
  engine.send("?");
  const size_t from = engine.mark();
  EXPECT_EQ(engine.waitFor("pong"), "pong 41");
  EXPECT_TRUE(contains(engine.linesSince(from), "move ")) << "pong came before the move";
}

TEST(XboardSession, StatusDuringAnalysisAndSearch) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("post");
  engine.send("analyze");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  engine.send(".");
  const std::string stat = engine.waitFor("stat01: ");
  int time = -1, depth = -1, left = -1, total = -1;
  unsigned long long nodes = 0;
  ASSERT_EQ(std::sscanf(stat.c_str(), "stat01: %d %llu %d %d %d", &time, &nodes, &depth, &left, &total), 5)
      << stat;
  EXPECT_EQ(total, 20);
  EXPECT_GE(left, 0);
  EXPECT_LE(left, 20);
  // A ping during analysis is answered at once: no move of ours is due.
  EXPECT_FALSE(contains(engine.sync(), "move "));
  // A move during analysis is played and analysis goes on from there.
  engine.play("e2e4");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  engine.send(".");
  const std::string after = engine.waitFor("stat01: ");
  ASSERT_EQ(std::sscanf(after.c_str(), "stat01: %d %llu %d %d %d", &time, &nodes, &depth, &left, &total), 5);
  EXPECT_EQ(total, 20);  // Black's 20 replies
  engine.send("undo");
  engine.send("exit");
  EXPECT_FALSE(contains(engine.sync(), "move "));
  // Out of analysis, at the start position again: the engine plays White.
  engine.board.reset();
  engine.send("sd 2");
  engine.send("go");
  engine.engineMove();
}

TEST(XboardSession, HintBeforeAndAfterASearch) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 3");
  engine.send("easy");
  engine.send("hint");  // no search yet: a short search of its own
  std::string hint = engine.waitFor("Hint: ");
  ASSERT_FALSE(hint.empty());
  EXPECT_FALSE(IsNull(text_to_legal_move(engine.board, hint.substr(6).c_str()))) << hint;
  engine.play("e2e4");
  engine.engineMove();
  engine.send("hint");  // the reply the engine expects
  hint = engine.waitFor("Hint: ");
  ASSERT_FALSE(hint.empty());
  EXPECT_FALSE(IsNull(text_to_legal_move(engine.board, hint.substr(6).c_str()))) << hint;
}

TEST(XboardSession, PostLineFormat) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 4");
  engine.send("easy");
  engine.send("post");
  const size_t from = engine.mark();
  engine.play("e2e4");
  engine.engineMove();
  int thinking = 0;
  for (const std::string& line : engine.linesSince(from)) {
    if (begins(line, "move ")) break;
    // "%2u%c %6d %6ld %8llu %s": depth, two blanks, score, time, nodes, line.
    ASSERT_GE(line.size(), 27u) << line;
    unsigned depth = 0;
    int score = 0;
    long time = 0;
    unsigned long long nodes = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%2u %6d %6ld %8llu", &depth, &score, &time, &nodes), 4) << line;
    EXPECT_EQ(line.substr(2, 2), "  ") << line;
    EXPECT_EQ(line[10], ' ') << line;
    EXPECT_EQ(line[17], ' ') << line;
    EXPECT_EQ(line[26], ' ') << line;
    char text[32];
    std::snprintf(text, sizeof text, "%2u  %6d %6ld %8llu ", depth, score, time, nodes);
    EXPECT_EQ(line.substr(0, 27), text);
    EXPECT_LE(depth, 4u);
    ++thinking;
  }
  EXPECT_GT(thinking, 0);
  engine.send("nopost");
  const size_t quiet = engine.mark();
  engine.play("d2d4");
  engine.engineMove();
  for (const std::string& line : engine.linesSince(quiet)) EXPECT_TRUE(begins(line, "move ")) << line;
}

TEST(XboardSession, PingDuringPonderingIsAnsweredAtOnce) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("st 1");
  engine.play("e2e4");
  engine.engineMove();
  // The engine now ponders on our side's time; it answers at once.
  engine.send("ping 77");
  EXPECT_EQ(engine.waitFor("pong"), "pong 77");
  engine.send("force");
  EXPECT_FALSE(contains(engine.sync(), "move "));
}

// The predicted reply arrives while the engine ponders: the ponder search
// becomes the search of its move, without a restart, and the reply is in the
// game records like any other move.
TEST(XboardSession, PonderHitTurnsThePonderSearchIntoTheMoveSearch) {
  Xboard engine({"-t"});
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("st 1");
  engine.play("e2e4");
  engine.engineMove();
  engine.waitFor("# starting to ponder");
  engine.send("hint");  // the reply the engine expects and ponders on
  const std::string hint = engine.waitFor("Hint: ");
  ASSERT_FALSE(hint.empty());
  const std::string predicted = hint.substr(6);
  engine.play(predicted);
  const size_t from = engine.mark();
  engine.engineMove();
  const std::vector<std::string> lines = engine.linesSince(from);
  EXPECT_TRUE(contains(lines, "# ponder ok"));
  EXPECT_FALSE(contains(lines, "# in search()")) << "the move came from a new search";
  engine.send("force");
  engine.sync();
  EXPECT_EQ(engine.finish(), 0);
  std::istringstream log(engine.sandbox().readFile("morvek.log"));
  std::vector<std::string> moves;
  for (std::string l; std::getline(log, l);)
    if (!l.empty() && l[0] >= '1' && l[0] <= '9') moves.push_back(l);
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_TRUE(begins(moves[2], "2. " + predicted)) << moves[2];
}

TEST(XboardSession, GameLogFileAfterAShortGame) {
  Xboard engine;
  ASSERT_TRUE(engine.started());
  engine.handshake();
  engine.send("sd 2");
  engine.send("easy");
  engine.play("e2e4");
  const std::string first = engine.engineMove();
  engine.play("d2d4");
  engine.engineMove();
  EXPECT_EQ(engine.finish(), 0);
  std::istringstream log(engine.sandbox().readFile("morvek.log"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(log, l);) lines.push_back(l);
  const std::string title = "Morvek version " + Version + " game log";
  const std::string columns = "   move          time     depth\tnodes\tvalue\tpredicted";
  // The header at start-up and again for "new", each after a line end.
  std::vector<size_t> headers;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == title) headers.push_back(i);
  ASSERT_EQ(headers.size(), 2u);
  const size_t h = headers[1];
  ASSERT_GE(lines.size(), h + 6);
  EXPECT_EQ(lines[h + 1], columns);
  EXPECT_EQ(lines[h + 2], "1. e4          ");
  EXPECT_TRUE(begins(lines[h + 3], "1. ")) << lines[h + 3];
  EXPECT_NE(lines[h + 3].find('\t'), std::string::npos) << "no search columns: " << lines[h + 3];
  EXPECT_EQ(lines[h + 4], "2. d4          ");
  EXPECT_TRUE(begins(lines[h + 5], "2. ")) << lines[h + 5];
}

}  // namespace
