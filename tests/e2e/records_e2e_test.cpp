// End-to-end runs of the built engine for its records: EPD test suites
// ("test"), the static evaluation of a FEN file ("eval") and the PGN file of
// the games it plays under xboard.
//
// The suites hold mates in one or few moves, which the search finds and ends
// on at once, so a run takes a fraction of its time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/support/test_support.h"

namespace {

using test_support::begins;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Three positions with known best moves, one with a move to avoid, and
// records to be skipped: a bad position, an illegal solution, no solution.
const char* const Suite =
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"backrank\";\n"
    "not a position at all\n"
    "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - bm Qxf7#; id \"scholar\";\n"
    "\n"
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Rb9; id \"illegal\";\n"
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - id \"nothing\";\n"
    "7k/8/6K1/8/8/8/8/5Q2 w - - am Qf7; c0 \"stalemate\"; id \"avoid\";\n";

class Engine {
 public:
  explicit Engine(const std::string& protocol = "xboard") {
    ok = process.start(box);
    std::string banner;
    ok = ok && process.readLine(banner);
    if (ok && protocol == "xboard") {
      send("xboard");
      send("protover 2");
      ok = process.expectLine("feature done=1");
    } else if (ok) {
      send("uci");
      ok = process.expectLine("uciok");
    }
  }
  ~Engine() {
    if (!ok) return;
    send("quit");
    const int status = process.wait();
    if (status != 0) ADD_FAILURE() << "exit status " << status << "\n" << process.errText();
  }

  void send(const std::string& line) { process.send(line); }

  // The lines up to (without) the one that begins with prefix; fails the
  // test when it does not come.
  std::vector<std::string> until(const std::string& prefix) {
    std::vector<std::string> lines;
    std::string found;
    EXPECT_TRUE(process.expectLine(prefix, &found, e2e::DefaultTimeoutMs, &lines)) << "no line " << prefix;
    return lines;
  }

  // Everything printed before the answer to a ping.
  std::vector<std::string> settle() {
    send("ping 77");
    return until("pong 77");
  }

  e2e::EngineSandbox box;
  e2e::EngineProcess process;
  bool ok = false;
};

using test_support::joined;

TEST(TestCommand, SuiteRunReportsSolvedPositionsAndSkipsBadRecords) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  engine.box.writeFile("suite.epd", Suite);
  engine.send("test suite.epd 2 -x 2 report.txt");
  const std::vector<std::string> console = engine.until("test complete");
  EXPECT_TRUE(console.empty()) << joined(console);  // the run's output went to the file

  const std::string report = engine.box.readFile("report.txt");
  EXPECT_TRUE(contains(report, "\"backrank\" bm Ra8#\nresult:\tRa8#\tscore: ")) << report;
  EXPECT_TRUE(contains(report, "\"scholar\" bm Qxf7#\nresult:\tQxf7#\tscore: "));
  EXPECT_TRUE(contains(report, "\"avoid\" \"stalemate\" am Qf7\nresult:\t"));
  EXPECT_FALSE(contains(report, "result:\tQf7"));
  EXPECT_FALSE(contains(report, "illegal\" bm"));
  int solved = 0;
  for (size_t at = report.find("\t++ solved in "); at != std::string::npos;
       at = report.find("\t++ solved in ", at + 1))
    ++solved;
  EXPECT_EQ(solved, 3);
  EXPECT_TRUE(contains(report, "\nsolution times:\n         0      1      2"));
  EXPECT_TRUE(contains(report, "\n   0 |       "));
  EXPECT_TRUE(contains(report, "correct : 3/3\n"));
  EXPECT_TRUE(contains(report, "avg. nodes to solution : "));
  EXPECT_TRUE(contains(report, "avg. depth to solution : "));
  EXPECT_TRUE(contains(report, "avg. time to solution  : "));

  const std::string err = engine.process.errText();
  EXPECT_TRUE(contains(err,
                       "error in EPD record : Bad EPD record: FEN board description missing "
                       "or invalid (line 2)"))
      << err;
  EXPECT_TRUE(contains(err, "illegal or invalid solution move(s) for EPD record \"illegal\" (line 5)"));
  EXPECT_TRUE(contains(err, "no solution move(s) for EPD record \"nothing\" (line 6)"));

  // The engine plays on normally afterwards.
  engine.send("new");
  engine.send("force");
  engine.send("e4");
  engine.send("sd 2");
  engine.send("go");
  engine.until("move ");
}

TEST(TestCommand, SeveralSearchesPerPositionExcludeTheEarlierMoves) {
  // Two mating moves: the second search must find the other one. With "-x
  // 1" the first search ends early; the second must still search.
  for (const char* line : {"test two.epd 1 -N 2", "test two.epd 1 -x 1 -N 2"}) {
    SCOPED_TRACE(line);
    Engine engine;
    ASSERT_TRUE(engine.ok);
    engine.box.writeFile("two.epd", "6k1/5ppp/8/8/8/8/8/RR4K1 w - - bm Ra8# Rb8#; id \"two\";\n");
    engine.send(line);
    const std::vector<std::string> lines = engine.until("test complete");
    const std::string out = joined(lines);
    std::vector<std::string> moves;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const bool first = begins(lines[i], "result:\t"), second = begins(lines[i], "result(2):\t");
      if (!first && !second) continue;
      // result, move, score, then the verdict; the next line is the best line
      // of that search, which begins with its move.
      std::istringstream fields(lines[i]);
      std::string head, move, score, value;
      fields >> head >> move >> score >> value;
      EXPECT_EQ(value, "+Mate1") << lines[i];
      EXPECT_TRUE(contains(lines[i], "++ solved in ")) << lines[i];
      EXPECT_TRUE(begins(lines[i + 1], move + " ")) << lines[i + 1];
      moves.push_back(move);
    }
    ASSERT_EQ(moves.size(), 2u) << out;
    EXPECT_NE(moves[0], moves[1]);
    EXPECT_TRUE(contains(out, "correct : 2/2\n")) << out;
  }
}

// A position without a move to search says so instead of printing no move.
TEST(TestCommand, PositionsWithoutASearchSaySo) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  engine.box.writeFile("nothing.epd",
                       "8/8/8/8/8/k7/8/K7 w - - bm Kb1; id \"bare kings\";\n"
                       "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"one mate\";\n");
  // The second search of the second position finds another move (no mate).
  engine.send("test nothing.epd 1 -N 2");
  const std::string out = joined(engine.until("test complete"));
  EXPECT_TRUE(contains(out, "\"bare kings\" bm Kb1\nresult:\tnone\t(drawn position, no search made)\n"))
      << out;
  EXPECT_FALSE(contains(out, "(null)")) << out;
  EXPECT_TRUE(contains(out, "\"one mate\" bm Ra8#\nresult:\tRa8#\tscore: +Mate1\t")) << out;
  EXPECT_TRUE(contains(out, "\nresult(2):\t")) << out;
  EXPECT_FALSE(contains(out, "result(2):\tRa8#")) << out;
  EXPECT_TRUE(contains(out, "correct : 1/2\n")) << out;
}

TEST(TestCommand, FaultsLeaveOutputFilesAloneAndTheRunStillEnds) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  engine.box.writeFile("suite.epd", Suite);
  // A command that was understood always ends with "test complete".
  struct Case {
    const char* line;
    const char* answer;
    bool complete;
  };
  const Case cases[] = {
      {"test", "invalid command", false},
      {"test suite.epd", "invalid command", false},
      {"test suite.epd soon", "invalid command", false},
      {"test missing.epd 1 out.txt", "Failed to open EPD file.", true},
      {"test suite.epd 1 nodir/out.txt", "cannot create test output file nodir/out.txt: ", true},
      {"test suite.epd 1 suite.epd", "cannot write test output to suite.epd", true},
  };
  for (const Case& c : cases) {
    engine.send(c.line);
    const std::vector<std::string> lines = engine.settle();
    ASSERT_EQ(lines.size(), c.complete ? 2u : 1u) << c.line << "\n" << joined(lines);
    EXPECT_TRUE(begins(lines[0], c.answer)) << c.line << ": " << lines[0];
    if (c.complete) {
      EXPECT_EQ(lines[1], "test complete") << c.line;
    }
  }
  EXPECT_FALSE(engine.box.exists("out.txt"));
  EXPECT_EQ(engine.box.readFile("suite.epd"), Suite);
}

// A command that arrives during the run ends it after the current search;
// the summary covers what was done, and "test complete" still ends it.
TEST(TestCommand, ACommandDuringTheRunEndsIt) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  // Quiet positions: no search ends before its 60 seconds by itself.
  const std::string quiet = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4 d4;";
  engine.box.writeFile("long.epd", quiet + " id \"first\";\n" + quiet + " id \"second\";\n");
  engine.send("test long.epd 60");
  engine.send("quit");
  const std::vector<std::string> lines = engine.process.readAll();
  EXPECT_EQ(engine.process.wait(), 0);
  engine.ok = false;
  const std::string out = joined(lines);
  EXPECT_TRUE(contains(out, "\"first\" bm e4 d4\nresult:\t")) << out;
  EXPECT_FALSE(contains(out, "\"second\""));
  EXPECT_TRUE(contains(out, "\ncorrect : ")) << out;
  EXPECT_TRUE(contains(out, "\ntest complete\n")) << out;
}

// The run's own settings (its verbosity, its time control, test mode) must
// not stay: a later search keeps to the depth set before the run and posts
// its thinking in the xboard form.
TEST(TestCommand, SettingsOfTheRunArePutBack) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  engine.box.writeFile("one.epd", "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#;\n");
  engine.send("sd 2");
  engine.send("post");
  engine.send("test one.epd 1 -v");
  engine.until("test complete");
  engine.send("force");
  engine.send("e4");
  engine.send("go");
  const std::vector<std::string> lines = engine.until("move ");
  int thinking = 0;
  for (const auto& l : lines) {
    EXPECT_EQ(l.find('\t'), std::string::npos) << l;  // no verbose run lines
    std::istringstream in(l);
    int depth = 0, score = 0;
    if (in >> depth >> score) {
      ++thinking;
      EXPECT_LE(depth, 2) << l;
    }
  }
  EXPECT_GT(thinking, 0) << joined(lines);
}

TEST(EvalCommand, EvaluatesTheFirstGoodPositionOfTheFile) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  engine.box.writeFile("kings.fen", "this is no position\n\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\n");
  engine.send("eval kings.fen");
  const std::vector<std::string> lines = engine.settle();
  ASSERT_EQ(lines.size(), 2u) << joined(lines);
  EXPECT_EQ(lines[0], "position evaluates to draw (statically)");
  EXPECT_TRUE(begins(lines[1], "score = ")) << lines[1];
  EXPECT_TRUE(contains(engine.process.errText(), "bad FEN in line 1 of kings.fen"));

  engine.box.writeFile("start.fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  engine.send("eval start.fen");
  const std::vector<std::string> start = engine.settle();
  ASSERT_EQ(start.size(), 1u) << joined(start);
  EXPECT_TRUE(begins(start[0], "score = "));

  for (const char* line : {"eval missing.fen", "eval", "eval ."}) {
    engine.send(line);
    const std::vector<std::string> missing = engine.settle();
    ASSERT_EQ(missing.size(), 1u) << line;
    EXPECT_EQ(missing[0], "File not found, or bad format.") << line;
  }
  // The game goes on from the start position: "eval" changed no board.
  engine.send("force");
  engine.send("e4");
  EXPECT_TRUE(engine.settle().empty());
}

TEST(GameFile, GamesAreAppendedAsPgn) {
  Engine engine;
  ASSERT_TRUE(engine.ok);
  engine.send("new");
  engine.send("force");
  engine.send("name Joe \"Q\" Public");
  for (const char* move : {"e4", "e5", "Nf3", "Nc6", "Bb5"}) engine.send(move);
  engine.send("result 1-0 {White wins}");
  // A set-up position is named by its FEN alone, whatever follows it.
  engine.send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1 " + std::string(150, 'x'));
  engine.send("Ra8");
  engine.send("result 1-0");
  engine.send("new");
  engine.send("force");
  engine.send("d4");
  engine.settle();
  engine.send("quit");  // saves the last game
  EXPECT_EQ(engine.process.wait(), 0);
  engine.ok = false;

  const std::string pgn = engine.box.readFile("games.pgn");
  EXPECT_TRUE(contains(pgn, "[White \"Joe \\\"Q\\\" Public\"]\n[Black \"Morvek ")) << pgn;
  EXPECT_TRUE(contains(pgn, "[Result \"1-0\"]\n[ECO \"C60\"]\n[TimeControl \"")) << pgn;
  EXPECT_TRUE(contains(pgn, "\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0 {White wins}\n\n[Event \"?\"]"));
  EXPECT_TRUE(contains(pgn, "[White \"?\"]"));  // the later games' opponent has no name
  EXPECT_TRUE(contains(pgn, "[FEN \"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\"]\n")) << pgn;
  EXPECT_TRUE(contains(pgn, "\n1. Ra8# 1-0\n"));
  EXPECT_TRUE(contains(pgn, "[ECO \"A40\"]"));
  const std::string end = "\n1. d4 *\n\n";
  ASSERT_GE(pgn.size(), end.size());
  EXPECT_EQ(pgn.substr(pgn.size() - end.size()), end);
}

// --- Game files that other programs read -----------------------------------

// pgn-extract (Debian package pgn-extract) reads the game file back: it must
// not complain, and its replay of each game in coordinates must be the
// moves played.
std::string pgn_extract_program() {
  for (const char* path : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

struct Replay {
  int status = -1;
  std::string complaints;          // pgn-extract's error stream
  std::vector<std::string> games;  // each game's move text in coordinates, with its result
};

Replay replay_with_pgn_extract(const e2e::EngineSandbox& box, const std::string& file) {
  Replay replay;
  const std::string program = pgn_extract_program();
  if (program.empty()) return replay;
  const std::string command = program + " -s -Wuci -o" + box.path("replayed.pgn") + " " + box.path(file) +
                              " 2>" + box.path("pgn-extract.err");
  replay.status = std::system(command.c_str());
  replay.complaints = box.readFile("pgn-extract.err");
  std::istringstream in(box.readFile("replayed.pgn"));
  std::string line, moves;
  auto finish = [&] {
    if (!moves.empty()) replay.games.push_back(moves);
    moves.clear();
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '[') {
      finish();
    } else {
      if (!moves.empty()) moves += ' ';
      moves += line;
    }
  }
  finish();
  return replay;
}

// One xboard session after the handshake. A line "@" waits for the
// engine's move; "@" in an expected game stands for the engine's moves in
// the order they came.
struct Session {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> games;  // coordinates and result, as pgn-extract writes them
  std::vector<std::string> texts;  // parts of games.pgn itself
};

const Session Sessions[] = {
    {"plain game, ended once, then new games without moves",
     {"new", "force", "e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "a6", "result 1-0", "new", "new"},
     {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 a7a6 1-0"},
     {"\n1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. O-O a6 1-0\n"}},
    {"result, then a take-back and another move",
     {"new", "force", "e4", "e5", "Nf3", "result 1-0", "undo", "Bc4", "result 0-1"},
     {"e2e4 e7e5 g1f3 1-0", "e2e4 e7e5 f1c4 0-1"},
     {"\n1. e4 e5 2. Bc4 0-1\n"}},
    {"result, then a full move back, moves, and a new game",
     {"new", "force", "e4", "e5", "Nf3", "Nc6", "result 1-0", "remove", "d4", "d5", "new"},
     {"e2e4 e7e5 g1f3 b8c6 1-0", "e2e4 e7e5 d2d4 d7d5 *"},
     {}},
    {"result, then a take-back and no more moves",
     {"new", "force", "e4", "e5", "result 1-0 {White wins}", "undo", "result 0-1"},
     {"e2e4 e7e5 1-0", "e2e4 0-1"},
     {}},
    {"take-backs in a game, beyond its start",
     {"new", "force", "e4",   "e5",   "Nf3",  "Nc6",  "remove", "Bc4", "Bc5", "undo",
      "Nf6", "undo",  "undo", "undo", "undo", "undo", "undo",   "d4",  "d5",  "result 0-1"},
     {"d2d4 d7d5 0-1"},
     {"\n1. d4 d5 0-1\n"}},
    {"set-up positions with Black to move",
     {"new",  "force", "setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
      "e5",   "Nf3",   "result *",
      "new",  "force", "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 3 23",
      "Kd7",  "e4",    "Ke6",
      "Kf2",  "undo",  "undo",
      "undo", "undo",  "undo",
      "Kd8",  "e3",    "result 1/2-1/2"},
     {"e7e5 g1f3 *", "e8d8 e2e3 1/2-1/2"},
     {"[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\"]\n",
      "\n1... e5 2. Nf3 *\n", "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 3 23\"]\n",
      "\n23... Kd8 24. e3 1/2-1/2\n"}},
    {"edit mode with Black to move",
     {"new", "force", "e4", "edit", "#", "Ke1", "Ra1", "c", "ke8", ".", "Kd7", "Ra7+", "Ke6",
      "result 1/2-1/2 {Xboard adjudication: {moves}}"},
     {"e8d7 a1a7 d7e6 1/2-1/2"},
     {"[FEN \"4k3/8/8/8/8/8/8/R3K3 b Q - 0 1\"]\n", "\n1... Kd7 2. Ra7+ Ke6 1/2-1/2 {"}},
    {"games ended by mate",
     {"new", "force", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "white", "sd 3", "go", "@",
      "result 1-0 {White mates}", "new", "force", "f3", "e5", "g4", "Qh4#", "result 0-1 {Black mates}"},
     {"a1a8 1-0", "f2f3 e7e5 g2g4 d8h4 0-1"},
     {"\n1. Ra8# 1-0 {White mates}\n", "\n1. f3 e5 2. g4 Qh4# 0-1 {Black mates}\n"}},
    {"games ended by resignation",
     {"new", "force", "setboard k7/8/8/8/8/8/qq6/7K w - - 0 1", "white", "time 30000", "otim 30000", "sd 3",
      "go", "@", "result 0-1 {White resigns}", "new", "force", "d4", "Nf6", "result 1-0 {Black resigns}"},
     {"@ 0-1", "d2d4 g8f6 1-0"},
     {}},
    {"games ended by a draw",
     {"new", "force", "setboard 8/8/8/8/8/8/1r6/K6k w - - 0 1", "white", "sd 2", "go", "@",
      "result 1/2-1/2 {Insufficient material}", "new", "force", "e4", "e5", "draw",
      "result 1/2-1/2 {Draw agreed}"},
     {"a1b2 1/2-1/2", "e2e4 e7e5 1/2-1/2"},
     {}},
    {"a game that the program's exit ends", {"new", "force", "e4", "c5", "Nf3"}, {"e2e4 c7c5 g1f3 *"}, {}},
};

TEST(GameFile, PgnExtractReadsBackEveryGameOfASession) {
  ASSERT_FALSE(pgn_extract_program().empty())
      << "pgn-extract is missing (scripts/install-deps.sh --test installs it)";
  for (const Session& session : Sessions) {
    SCOPED_TRACE(session.name);
    std::vector<std::string> engineMoves;
    Engine engine;
    ASSERT_TRUE(engine.ok);
    for (const std::string& line : session.lines) {
      if (line != "@") {
        engine.send(line);
        continue;
      }
      std::string move;
      ASSERT_TRUE(engine.process.expectLine("move ", &move)) << "no move";
      engineMoves.push_back(move.substr(5));
    }
    engine.settle();
    engine.send("quit");
    ASSERT_EQ(engine.process.wait(), 0);
    engine.ok = false;

    const std::string pgn = engine.box.readFile("games.pgn");
    for (const std::string& text : session.texts) EXPECT_TRUE(contains(pgn, text)) << text << "\n" << pgn;
    // Every set-up position is announced as PGN readers expect it.
    for (size_t at = pgn.find("[FEN "); at != std::string::npos; at = pgn.find("[FEN ", at + 1))
      EXPECT_EQ(pgn.rfind("[SetUp \"1\"]\n", at), at - 12) << pgn;

    const Replay replay = replay_with_pgn_extract(engine.box, "games.pgn");
    EXPECT_EQ(replay.status, 0);
    EXPECT_EQ(replay.complaints, "") << pgn;
    std::vector<std::string> expected;
    size_t next = 0;
    for (std::string game : session.games) {
      for (size_t at = game.find('@'); at != std::string::npos; at = game.find('@')) {
        ASSERT_LT(next, engineMoves.size());
        game.replace(at, 1, engineMoves[next++]);
      }
      expected.push_back(game);
    }
    EXPECT_EQ(replay.games, expected) << pgn;
  }
}

}  // namespace
