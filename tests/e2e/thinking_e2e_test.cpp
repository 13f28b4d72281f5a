// What the GUI is told about a search that time, "stop", "ponderhit" or
// "?" ends inside an iteration, which move it gets with several best lines,
// and what the game log keeps of a ponder search whose move was not played.
//
// Where the search is cut off depends on the machine; the checks hold for
// any cut: the last thinking line comes once, claims no score that was not
// searched ("mate 0" with legal moves), and starts with the move played.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/test_support.h"

namespace {

using test_support::begins;
using test_support::init_core_tables;
using test_support::words_of;

// The legal move of the board with this coordinate or SAN text.
Move move_named(const Board& board, const std::string& text) {
  Move moves[MaxMoves];
  const int n = generate_legal_moves(board, moves);
  for (int i = 0; i < n; ++i) {
    char coord[8], san[16];
    if (text == uci_image(moves[i], coord) || text == san_image(board, moves[i], san)) return moves[i];
  }
  return NullMove;
}

Board board_after(const std::vector<std::string>& moves) {
  Board board;
  for (const std::string& m : moves) {
    const Move move = move_named(board, m);
    EXPECT_FALSE(IsNull(move)) << m;
    if (!IsNull(move)) board.doMove(move);
  }
  return board;
}

// A thinking line with a score: UCI "info ... depth ... score ..." or an
// xboard "ply score time nodes pv" line, reduced to what it claims.
struct Thinking {
  std::string line;  // 0 without a line number
  std::string depth;
  std::string score;  // "cp 12", "mate 3" (UCI); centipawns (xboard)
  std::string bound;  // "", "lowerbound", "upperbound" (xboard: "!", "?")
  std::string pv;     // the best line, without an xboard bound mark
  std::string first() const { return words_of(pv).empty() ? "" : words_of(pv)[0]; }
  std::string claim() const { return line + " " + depth + " " + score + " " + bound + " " + pv; }
};

bool parse_uci(const std::string& text, Thinking& t) {
  const std::vector<std::string> w = words_of(text);
  if (w.empty() || w[0] != "info") return false;
  t = Thinking();
  t.line = "0";
  bool scored = false;
  for (size_t i = 1; i < w.size(); ++i) {
    if (w[i] == "multipv" && i + 1 < w.size())
      t.line = w[++i];
    else if (w[i] == "depth" && i + 1 < w.size())
      t.depth = w[++i];
    else if (w[i] == "score" && i + 2 < w.size()) {
      t.score = w[i + 1] + " " + w[i + 2];
      i += 2;
      scored = true;
    } else if (w[i] == "lowerbound" || w[i] == "upperbound")
      t.bound = w[i];
    else if (w[i] == "pv") {
      for (size_t k = i + 1; k < w.size(); ++k) t.pv += (k > i + 1 ? " " : "") + w[k];
      break;
    }
  }
  // "info score ... lowerbound" after a fail high has no depth of its own.
  return scored && !t.depth.empty();
}

bool parse_xboard(const std::string& text, Thinking& t) {
  const std::vector<std::string> w = words_of(text);
  if (w.size() < 5) return false;
  for (int i = 0; i < 4; ++i)
    if (w[i].find_first_not_of("-0123456789") != std::string::npos) return false;
  t = Thinking();
  t.line = "0";
  t.depth = w[0];
  t.score = w[1];
  for (size_t k = 4; k < w.size(); ++k) t.pv += (k > 4 ? " " : "") + w[k];
  if (!t.pv.empty() && (t.pv.back() == '!' || t.pv.back() == '?')) {
    t.bound = t.pv.substr(t.pv.size() - 1);
    t.pv.pop_back();
  }
  return true;
}

// The checks every search's thinking output must pass, given its lines up
// to the reply and the move played. With several lines the move is that of
// the last first line (numbered 1). A UCI reply ends with the search's
// final line, which may repeat the line before it with the search's totals.
void check_thinking(const std::vector<std::string>& lines, bool xboard, const std::string& played) {
  std::vector<Thinking> found;
  for (const std::string& l : lines) {
    Thinking t;
    if (xboard ? parse_xboard(l, t) : parse_uci(l, t)) found.push_back(t);
  }
  ASSERT_FALSE(found.empty()) << "no thinking line";
  const Thinking* lastFirst = nullptr;
  for (size_t i = 0; i < found.size(); ++i) {
    const Thinking& t = found[i];
    SCOPED_TRACE(t.claim());
    // Legal moves exist: no score says the side to move is mated now.
    EXPECT_NE(t.score, xboard ? "-10000" : "mate 0");
    const bool finalLine = !xboard && i + 1 == found.size();
    if (i > 0 && !finalLine) {
      EXPECT_NE(t.claim(), found[i - 1].claim()) << "a line written twice";
    }
    if (t.line == "0" || t.line == "1") lastFirst = &t;
  }
  ASSERT_NE(lastFirst, nullptr);
  EXPECT_EQ(lastFirst->first(), played) << "the last best line is not the move played";
}

// ---------------------------------------------------------------------------
// UCI

class UciThinking : public ::testing::Test {
 protected:
  void SetUp() override {
    init_core_tables();
    ASSERT_TRUE(engine.started());
    engine.send("uci");
    ASSERT_EQ(engine.waitForPrefix("uciok"), "uciok");
  }

  void sync() {
    engine.send("isready");
    ASSERT_EQ(engine.waitForPrefix("readyok"), "readyok");
  }

  // Waits for a thinking line of at least this depth (the search is well
  // under way, at whatever speed).
  void waitForDepth(int depth) {
    const std::string line = engine.waitFor([depth](const std::string& l) {
      Thinking t;
      return parse_uci(l, t) && std::stoi(t.depth) >= depth;
    });
    ASSERT_FALSE(line.empty()) << "no line of depth " << depth;
  }

  // The reply and the lines since mark, checked; the move played.
  // With one line (singleLine) the reply ends with the search's final line.
  std::string reply(size_t mark, bool singleLine = true) {
    const std::string line = engine.waitForPrefix("bestmove ");
    EXPECT_FALSE(line.empty()) << "no bestmove";
    const std::vector<std::string> w = words_of(line);
    const std::string move = w.size() >= 2 ? w[1] : "";
    std::vector<std::string> lines = engine.linesSince(mark);
    lines.pop_back();  // the reply itself
    Thinking last;
    if (singleLine) {
      EXPECT_TRUE(!lines.empty() && parse_uci(lines.back(), last))
          << "the reply's final info line is missing";
    }
    check_thinking(lines, false, move);
    return move;
  }

  e2e::EngineSession engine;
};

// How a search is ended: by its own time, by "stop", by "ponderhit".
enum class Ending { Movetime, Stop, Ponderhit };

struct EndingCase {
  const char* name;
  Ending ending;
  const char* position;
  const char* go;
  int depthBeforeCommand;  // Stop, Ponderhit: the command follows a line of this depth
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class UciEnding : public UciThinking, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(UciEnding, LastLineIsTrueAndEndsTheReply) {
  const EndingCase& c = GetParam();
  // Several searches, so that they end at several points of an iteration.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    engine.send("ucinewgame");
    engine.send(c.position);
    sync();
    const size_t mark = engine.mark();
    engine.send(c.go);
    if (c.ending != Ending::Movetime) {
      waitForDepth(c.depthBeforeCommand + run);
      engine.send(c.ending == Ending::Stop ? "stop" : "ponderhit");
    }
    reply(mark);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, UciEnding,
    ::testing::Values(EndingCase{"Movetime", Ending::Movetime, "position startpos moves e2e4 e7e5",
                                 "go movetime 300", 0},
                      EndingCase{"Stop", Ending::Stop, "position startpos moves e2e4", "go infinite", 4},
                      // After "ponderhit" the clock's target is mostly used up already.
                      EndingCase{"Ponderhit", Ending::Ponderhit, "position startpos moves e2e4 e7e5 g1f3",
                                 "go ponder wtime 3000 btime 3000", 4}),
    [](const ::testing::TestParamInfo<EndingCase>& row) { return row.param.name; });

struct MultiPvCase {
  const char* name;
  int lines;
  const char* position;
};

void PrintTo(const MultiPvCase& c, std::ostream* out) { *out << c.name; }

class UciMultiPv : public UciThinking, public ::testing::WithParamInterface<MultiPvCase> {};

TEST_P(UciMultiPv, TimedSearchPlaysTheFirstLine) {
  const MultiPvCase& c = GetParam();
  engine.send("setoption name MultiPV value " + std::to_string(c.lines));
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    engine.send(c.position);
    sync();
    const size_t mark = engine.mark();
    engine.send("go movetime 300");
    reply(mark, c.lines == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UciMultiPv,
    ::testing::Values(
        MultiPvCase{"Three", 3,
                    "position fen r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 2 8"},
        MultiPvCase{"Four", 4, "position startpos moves e2e4 e7e5 d2d4"}),
    [](const ::testing::TestParamInfo<MultiPvCase>& row) { return row.param.name; });

// ---------------------------------------------------------------------------
// The UCI game log after a ponder miss: the ponder search's reply is no move
// of the game.

struct PonderMissCase {
  const char* name;
  const char* go;  // the ponder search: stopped while it runs, or after it ended
};

void PrintTo(const PonderMissCase& c, std::ostream* out) { *out << c.name; }

class UciPonderMiss : public UciThinking, public ::testing::WithParamInterface<PonderMissCase> {
 protected:
  // The move lines of morvek.log ("1. e5 ..."), without header lines.
  std::vector<std::string> logMoves() {
    std::vector<std::string> moves;
    for (const std::string& l : test_support::lines_of(engine.sandbox().readFile("morvek.log")))
      if (!l.empty() && l[0] >= '1' && l[0] <= '9') moves.push_back(l);
    return moves;
  }
};

TEST_P(UciPonderMiss, LogHoldsOnlyTheMovesPlayed) {
  const PonderMissCase& c = GetParam();
  std::vector<std::string> game = {"e2e4"};
  engine.send("position startpos moves e2e4");
  engine.send("go depth 3");
  std::vector<std::string> w = words_of(engine.waitForPrefix("bestmove "));
  ASSERT_GE(w.size(), 2u);
  const std::string ours = w[1];
  game.push_back(ours);
  const Board afterOurs = board_after(game);
  Move moves[MaxMoves];
  ASSERT_GE(generate_legal_moves(afterOurs, moves), 2);
  char text[8];
  const std::string predicted = w.size() >= 4 ? w[3] : uci_image(moves[0], text);

  // The GUI ponders on the predicted reply; the opponent plays another one.
  engine.send("position startpos moves e2e4 " + ours + " " + predicted);
  engine.send(c.go);
  sync();
  engine.send("stop");
  ASSERT_FALSE(engine.waitForPrefix("bestmove ").empty());
  std::string actual = uci_image(moves[0], text);
  if (actual == predicted) actual = uci_image(moves[1], text);
  game.push_back(actual);
  engine.send("position startpos moves e2e4 " + ours + " " + actual);
  engine.send("go depth 3");
  w = words_of(engine.waitForPrefix("bestmove "));
  ASSERT_GE(w.size(), 2u);
  sync();

  // Our two moves, each once: the first, and the reply to the move played.
  const Board beforeReply = board_after(game);
  char san[16];
  const std::vector<std::string> logged = logMoves();
  ASSERT_EQ(logged.size(), 2u) << engine.sandbox().readFile("morvek.log");
  EXPECT_EQ(words_of(logged[0])[1],
            san_image(board_after({"e2e4"}), move_named(board_after({"e2e4"}), ours), san));
  EXPECT_EQ(words_of(logged[1])[0], "2.");
  EXPECT_EQ(words_of(logged[1])[1], san_image(beforeReply, move_named(beforeReply, w[1]), san));
}

INSTANTIATE_TEST_SUITE_P(Searches, UciPonderMiss,
                         ::testing::Values(PonderMissCase{"StoppedWhileSearching",
                                                          "go ponder wtime 60000 btime 60000"},
                                           // Ends by itself; its reply waits for the "stop".
                                           PonderMissCase{"StoppedAfterItEnded", "go ponder depth 1"}),
                         [](const ::testing::TestParamInfo<PonderMissCase>& row) { return row.param.name; });

// ---------------------------------------------------------------------------
// xboard

struct XboardCase {
  const char* name;
  const char* level;  // the time control
  bool moveNow;       // "?" once the search is under way
};

void PrintTo(const XboardCase& c, std::ostream* out) { *out << c.name; }

class XboardEnding : public ::testing::TestWithParam<XboardCase> {};

// The handshake of a protocol-2 GUI, a new game with thinking output on,
// then the given commands (time control, pondering).
void start_xboard_game(e2e::EngineSession& engine, const std::vector<std::string>& commands) {
  init_core_tables();
  ASSERT_TRUE(engine.started());
  engine.send("xboard");
  engine.send("protover 2");
  ASSERT_FALSE(engine.waitForPrefix("feature done=1").empty());
  engine.send("new");
  engine.send("post");
  for (const std::string& c : commands) engine.send(c);
}

TEST_P(XboardEnding, LastLineIsTrueAndEndsTheReply) {
  const XboardCase& c = GetParam();
  e2e::EngineSession engine;
  start_xboard_game(engine, {c.level});
  std::vector<std::string> game;
  for (const char* opponent : {"e2e4", "g1f3"}) {
    SCOPED_TRACE(opponent);
    game.push_back(opponent);
    const Board before = board_after(game);
    const size_t mark = engine.mark();
    engine.send(opponent);
    if (c.moveNow) {
      ASSERT_FALSE(engine
                       .waitFor([](const std::string& l) {
                         Thinking t;
                         return parse_xboard(l, t) && std::stoi(t.depth) >= 4;
                       })
                       .empty());
      engine.send("?");
    }
    const std::string reply = engine.waitForPrefix("move ");
    ASSERT_FALSE(reply.empty());
    const std::string coord = words_of(reply)[1];
    const Move played = move_named(before, coord);
    ASSERT_FALSE(IsNull(played)) << reply;
    char san[16];
    std::vector<std::string> lines = engine.linesSince(mark);
    lines.pop_back();
    check_thinking(lines, true, san_image(before, played, san));
    game.push_back(coord);
  }
  engine.send("quit");
}

TEST(XboardPonder, LastLineOfAPonderHitComesBeforeTheMove) {
  // We play the reply that the engine predicted: its ponder search becomes
  // its search, and its last line comes once, before its move.
  e2e::EngineSession engine;
  start_xboard_game(engine, {"hard", "st 1"});
  std::vector<std::string> game = {"e2e4"};
  size_t mark = engine.mark();
  engine.send("e2e4");
  std::string reply = engine.waitForPrefix("move ");
  ASSERT_FALSE(reply.empty());
  // The predicted reply: the second move of the last line before the move.
  std::string predicted;
  for (const std::string& l : engine.linesSince(mark)) {
    Thinking t;
    if (parse_xboard(l, t) && words_of(t.pv).size() >= 2) predicted = words_of(t.pv)[1];
  }
  game.push_back(words_of(reply)[1]);
  Board before = board_after(game);
  const Move hit = move_named(before, predicted);
  if (IsNull(hit)) GTEST_SKIP() << "no predicted reply in: " << reply;
  before.doMove(hit);
  mark = engine.mark();
  engine.send(predicted);
  reply = engine.waitForPrefix("move ");
  ASSERT_FALSE(reply.empty());
  const Move played = move_named(before, words_of(reply)[1]);
  ASSERT_FALSE(IsNull(played)) << reply;
  char san[16];
  std::vector<std::string> lines = engine.linesSince(mark);
  lines.pop_back();
  check_thinking(lines, true, san_image(before, played, san));
  // Nothing of that search follows the move (the engine ponders quietly).
  mark = engine.mark();
  engine.send("ping 7");
  ASSERT_FALSE(engine.waitForPrefix("pong 7").empty());
  for (const std::string& l : engine.linesSince(mark)) {
    Thinking t;
    EXPECT_FALSE(parse_xboard(l, t)) << "after the move: " << l;
  }
  engine.send("quit");
}

INSTANTIATE_TEST_SUITE_P(Endings, XboardEnding,
                         ::testing::Values(XboardCase{"TimePerMove", "st 1", false},
                                           XboardCase{"MoveNow", "st 60", true}),
                         [](const ::testing::TestParamInfo<XboardCase>& row) { return row.param.name; });

}  // namespace
