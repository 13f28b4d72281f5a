// Robustness of the built engine under long streams of protocol lines: real
// commands mixed with bad arguments (missing, non-numeric, huge, negative
// numbers, over-long words), illegal and garbage moves, broken FENs and
// commands in the wrong state. Whatever arrives, the engine must not crash
// or hang, must send only legal moves, and must end cleanly on "quit".
//
// The streams come from fixed seeds. Each session keeps its own copy of the
// game, made with the engine's own board code, and checks every "move" and
// "bestmove" against the position it was made in. After each step the
// session waits for the engine ("ping"/"pong", "isready"/"readyok", or the
// "bestmove" of a "go"), so every reply can be told apart. Searches are kept
// short by fixed depths, or are stopped at once ("?", "stop"); time-outs only
// guard against a hanging engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "frontend/gameactions.h"
#include "frontend/movetext.h"
#include "search/tbaccess.h"
#include "search/tbprobe.h"
#include "tests/e2e/engine_process.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using e2e::EngineProcess;
using e2e::EngineSandbox;

// Our own board code checks the engine's moves; it needs its tables.
class CoreTables : public ::testing::Environment {
 public:
  void SetUp() override {
    init_bit_scan();
    init_attack_tables();
  }
};
const ::testing::Environment* const core_tables = ::testing::AddGlobalTestEnvironment(new CoreTables);

// Time-outs: the engine has to answer every line; a sanitizer build is slow.
constexpr int AnswerTimeoutMs = 60000;
constexpr int ExitTimeoutMs = 30000;

const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Positions with play in them: castling both ways, en passant, promotions
// for both sides, a mate in one, bare kings (drawn by rule at the root).
const std::vector<std::string> GoodFens = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/P5k1/8/8/8/8/5Kp1/8 w - - 0 1",
    "8/P5k1/8/8/8/8/5Kp1/8 b - - 0 1",
    "k7/8/1K6/8/8/8/8/1Q6 w - - 0 1",
    "7k/8/8/8/8/8/8/K7 w - - 99 80",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Positions without a legal move: White is mated, Black is stalemated.
const std::vector<std::string> EndFens = {
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
};

// FEN text with broken fields. Whether the engine takes one is decided by
// the same reader the engine uses; what matters is what happens next.
const std::vector<std::string> BadFens = {
    "",
    "garbage",
    "8/8/8/8/8/8/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
    "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqXYZ - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - -5 -7",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999 99999999999",
    "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQkQQQQ/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1 trailing words here",
    std::string(400, 'p'),
    "////////////////////////////////// w - - 0 1",
};

// Number arguments: missing, not numbers, huge, negative.
const std::vector<std::string> BadNumbers = {
    "",    "x",    "-1",  "0", "-99999999999", "99999999999", "999999999999999999999999",
    "1e9", "0x7f", "3.5", "+", "--",           "12abc",       std::string(300, '9'),
};

// Move text that is no legal move in (almost) any position. A text that
// happens to be legal where it is sent counts as the move it names.
const std::vector<std::string> GarbageMoves = {
    "e2e5",
    "z9z9",
    "e7e8k",
    "Nf9",
    "O-O-O-O",
    "0000",
    "a1a1",
    "Ke9",
    "Qxh9+",
    "exd9",
    "e2",
    "e",
    "P@e4",
    "e2e4e2e4",
    "1.",
    "123",
    "...",
    "@@@@",
    "\xc3\xa9"
    "2"
    "\xc3\xa9"
    "4",
    std::string(300, 'e'),
    "e1g1",
    "e8c8",
    "a7a8",
    "h2h1n",
};

using test_support::begins;
using test_support::fen_of;
using test_support::legal_moves;

// What the engine's move handling makes of a line of move text: the first
// word after "usermove", or the whole line, cleaned of a move number.
std::string cleaned_move_text(const std::string& line) {
  std::string text = line;
  if (begins(line, "usermove")) {
    text = line.size() > 8 ? line.substr(9) : "";
    const size_t end = text.find_first_of(" \t");
    if (end != std::string::npos) text.resize(end);
    if (text.size() > 79) text.resize(79);
  }
  char cleaned[80];
  clean_move_text(text.c_str(), cleaned, int(sizeof cleaned));
  return cleaned;
}

// The part every session shares: the engine, the stream's random choices,
// a window of the last lines sent and read for failure reports, and the
// line reader that hands every line to the protocol's checks.
class Session {
 public:
  explicit Session(unsigned seed) : rng(seed) {}
  virtual ~Session() = default;

  bool start() {
    if (!engine.start(box)) return false;
    std::string banner;
    return engine.readLine(banner, AnswerTimeoutMs) && begins(banner, "Morvek ");
  }

  void send(const std::string& line) {
    note("> " + line);
    ++linesSent;
    if (!engine.send(line)) broken("the engine stopped reading its input");
  }

  // Reads lines, each checked by onLine, until done accepts one.
  bool readUntil(const std::function<bool(const std::string&)>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    std::string line;
    while (!dead) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0 || !engine.readLine(line, int(left))) {
        broken(engine.eof() ? "the engine ended its output while we waited for " + what
                            : "no " + what + " in time");
        return false;
      }
      note("< " + line);
      onLine(line);
      if (done(line)) return true;
    }
    return false;
  }

  // "quit" must end the engine at once with status 0 and no sanitizer report.
  void finish() {
    if (dead) return;
    send("quit");
    const int status = engine.wait(ExitTimeoutMs);
    EXPECT_EQ(status, 0) << "exit status after \"quit\" (-1: did not end in time, "
                            "128+n: signal n)\n"
                         << window();
    const std::string err = engine.errText();
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }

  void fail(const std::string& message) { ADD_FAILURE() << message << "\n" << window(); }

  int linesSent = 0;
  int movesChecked = 0;
  bool dead = false;

 protected:
  virtual void onLine(const std::string& line) = 0;

  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
  }
  int roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool chance(int percent) { return roll(100) < percent; }

  // A random legal move of the position in coordinate or SAN form; empty
  // when it has none.
  std::string moveText(const Board& board, bool sanAllowed, Move* chosen = nullptr) {
    const std::vector<Move> moves = legal_moves(board);
    if (moves.empty()) return "";
    const Move m = pick(moves);
    if (chosen) *chosen = m;
    char text[16];
    return sanAllowed && chance(50) ? san_image(board, m, text) : uci_image(m, text);
  }

  EngineSandbox box;
  EngineProcess engine;
  std::mt19937 rng;

 private:
  void broken(const std::string& why) {
    if (!dead) fail(why);
    dead = true;
  }
  void note(const std::string& text) {
    transcript.push_back(text.size() > 160 ? text.substr(0, 160) + "..." : text);
    if (transcript.size() > 80) transcript.pop_front();
  }
  std::string window() const {
    std::string out = "last lines (> sent, < read):\n";
    for (const std::string& line : transcript) out += "  " + line + "\n";
    return out;
  }
  std::deque<std::string> transcript;
};

// ---------------------------------------------------------------------------
// xboard

class XboardStream : public Session {
 public:
  using Session::Session;

  void handshake() {
    send("xboard");
    send("protover 2");
    readUntil([](const std::string& l) { return l == "feature done=1"; }, "feature done=1");
    send("new");
    send("sd 2");
    // Without pondering the engine is idle after each "pong"; pondering has
    // a stream of its own.
    send("easy");
    sync();
  }

  // With pondering on (searches of one second, mostly cut short by "?"), lines
  // arrive while the engine thinks on our time: moves (predicted or not),
  // take-backs, set-ups, "force", "new". Moves are sent as coordinates,
  // which the engine can recognise before the queued lines ahead of them
  // have run.
  void handshakePondering() {
    handshake();
    send("hard");
    send("st 1");
    sync();
  }

  void ponderStep() {
    switch (roll(10)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const std::string text = moveText(model, false);
        if (text.empty()) {
          newGame();
          break;
        }
        sendMove(chance(50) ? "usermove " + text : text, !gameMayHaveEnded || force);
        send("?");
        break;
      }
      case 4:
        send("go");
        send("?");
        force = false;
        break;
      case 5:
        takeBack(chance(50) ? 1 : 2);
        break;
      case 6:
        newGame();
        break;
      case 7:
        setBoard(pick(GoodFens));
        break;
      case 8:
        send("force");
        force = true;
        break;
      default:
        send(chance(50) ? "hint" : ".");
        break;
    }
    sync();
  }

  // Lines in odd orders while the engine thinks about its own move (a
  // search of a second): "go", "force", a result, clock lines and pings, in
  // one burst. They take effect in the order sent, so the engine moves only
  // when a "go" is the last of "go", "force" and the result, and answers
  // every ping.
  void thinkingStep() {
    if (gameMayHaveEnded || legal_moves(model).empty()) newGame();
    send("st 1");
    limitsDirty = true;
    std::string burst = "go";
    force = false;
    bool moveDue = true;
    std::vector<std::string> pongs;
    const int n = 1 + roll(4);
    for (int i = 0; i < n; ++i) {
      switch (roll(6)) {
        case 0:
          burst += "\ngo";
          force = false;
          moveDue = true;
          break;
        case 1:
          burst += "\nforce";
          force = true;
          moveDue = false;
          break;
        case 2:
          burst += "\nresult 1-0 {adjourned}";
          gameMayHaveEnded = true;
          moveDue = false;
          break;
        case 3:
          burst += chance(50) ? "\ntime 3000" : "\notim 3000";
          break;
        default:
          pongs.push_back("pong " + std::to_string(++pings));
          burst += "\nping " + std::to_string(pings);
          break;
      }
    }
    const size_t from = movesSeen;
    // One write: every line after the first arrives during its search.
    send(burst);
    sync();
    if (movesSeen - from != (moveDue ? 1u : 0u))
      fail(std::to_string(movesSeen - from) + " moves for a burst that leaves " + (moveDue ? "one" : "none") +
           " due");
    for (const std::string& pong : pongs)
      if (std::find(pongsSeen.begin(), pongsSeen.end(), pong) == pongsSeen.end()) fail("no \"" + pong + "\"");
  }

  // A burst of 30 to 100 lines in one write while the engine analyses:
  // moves in every form, take-backs, pings, status and hint requests,
  // thinking output switched on and off, move text that is no move. Every
  // line takes its turn: the pings are all answered, in order, and the
  // board is the one the lines made, as the engine's move afterwards shows.
  void burstStep() {
    if (gameMayHaveEnded || !known || legal_moves(model).empty()) newGame();
    static const std::vector<std::string> asides = {".", "hint", "post", "nopost", "bk", "computer", "draw"};
    std::string burst = "analyze";
    analyzing = true;
    std::vector<std::string> pongs;
    const int n = 30 + roll(71);
    for (int i = 0; i < n; ++i) {
      std::string line;
      switch (roll(10)) {
        case 6:
          pongs.push_back("pong " + std::to_string(++pings));
          line = "ping " + std::to_string(pings);
          break;
        case 7:
          line = "undo";
          takeBackOnModel(1);
          break;
        case 8:
          line = pick(asides);
          break;
        case 9:
          line = pick(GarbageMoves);
          takeMove(line, true);
          break;
        default: {
          const std::string text = moveText(model, true);
          line = text.empty() ? "." : chance(30) ? "usermove " + text : text;
          takeMove(line, true);
          break;
        }
      }
      burst += "\n" + line;
    }
    send(burst + "\nexit");
    analyzing = false;
    sync();
    size_t seen = 0;
    for (const std::string& pong : pongs) {
      const auto at = std::find(pongsSeen.begin() + long(seen), pongsSeen.end(), pong);
      if (at == pongsSeen.end()) {
        fail("\"" + pong + "\" missing or out of its turn");
        return;
      }
      seen = size_t(at - pongsSeen.begin()) + 1;
    }
    // The engine's move is checked on the board the lines made.
    if (!legal_moves(model).empty()) {
      go();
      sync();
    }
  }

  void step() {
    switch (roll(16)) {
      case 0:
      case 1:
      case 2:
        userMove(moveText(model, true));
        break;
      case 3:
        userMove(pick(GarbageMoves));
        break;
      case 4:
        go();
        break;
      case 5:
        goWithBadLimits();
        break;
      case 6:
        send("force");
        force = true;
        break;
      case 7:
        newGame();
        break;
      case 8:
        setBoard(chance(60) ? pick(GoodFens) : chance(30) ? pick(EndFens) : pick(BadFens));
        break;
      case 9:
        takeBack(chance(50) ? 1 : 2);
        break;
      case 10:
      case 11:
        harmless();
        break;
      case 12:
        analysis();
        break;
      case 13:
        edit();
        break;
      case 14:
        wrongState();
        break;
      default:
        overlong();
        break;
    }
    sync();
  }

 private:
  void sync() {
    const std::string pong = "pong " + std::to_string(++pings);
    send("ping " + std::to_string(pings));
    readUntil([&](const std::string& l) { return l == pong; }, "\"" + pong + "\"");
  }

  void onLine(const std::string& line) override {
    if (begins(line, "pong ")) pongsSeen.push_back(line);
    if (begins(line, "move ")) {
      ++movesSeen;
      engineMove(line.substr(5));
    } else if (begins(line, "1-0 {") || begins(line, "0-1 {") || begins(line, "1/2-1/2 {")) {
      // The game may be over now (not every announcement ends it): moves
      // are sent in force mode until the game is restarted.
      gameMayHaveEnded = true;
    }
  }

  void engineMove(const std::string& text) {
    if (force || analyzing) {
      fail("\"move " + text + "\" in force or analysis mode");
      return;
    }
    if (!known) return;  // after an edit: only the form can be checked
    const Move m = text_to_legal_move(model, text.c_str());
    if (IsNull(m)) {
      fail("illegal move \"" + text + "\" in " + fen_of(model));
      known = false;
      return;
    }
    ++movesChecked;
    play(m);
  }

  void play(Move m) {
    played.push_back({m, model.state});
    model.doMove(m);
  }

  void restart(bool reset) {
    if (reset) model.reset();
    played.clear();
    gameMayHaveEnded = false;
    known = true;
  }

  // A line of move text: applied when it names a legal move and the game
  // takes moves (force mode, or a game still going); then, outside force
  // and analysis mode, the engine replies.
  void userMove(const std::string& text) {
    if (text.empty()) return;
    if (gameMayHaveEnded && !force) {
      send("force");
      force = true;
    }
    if (!force && !analyzing) saneLimits();  // the engine replies
    sendMove(chance(50) ? "usermove " + text : text, true);
  }

  // Sends a line of move text; the model plays it when it names a legal
  // move and the game takes moves.
  void sendMove(const std::string& line, bool taken) {
    send(line);
    takeMove(line, taken);
  }

  // What a line of move text does to the model.
  void takeMove(const std::string& line, bool taken) {
    const std::string cleaned = cleaned_move_text(line);
    if (!taken || !known || !text_is_move(model, cleaned.c_str())) return;
    const Move m = text_to_legal_move(model, cleaned.c_str());
    if (IsNull(m)) return;
    play(m);
    gameMayHaveEnded = false;
  }

  void saneLimits() {
    if (!limitsDirty) return;
    send("sd 2");
    limitsDirty = false;
  }

  void go() {
    saneLimits();
    send("go");
    force = false;
  }

  // Odd limits, then a search that is told to move at once.
  void goWithBadLimits() {
    static const std::vector<std::string> commands = {"sd", "st", "level", "time", "otim"};
    const std::string& command = pick(commands);
    std::string line = command + " " + pick(BadNumbers);
    if (command == "level") line += " " + pick(BadNumbers) + " " + pick(BadNumbers);
    send(line);
    send("go");
    send("?");
    force = false;
    limitsDirty = true;
    saneLimits();
  }

  void newGame() {
    send("new");
    force = false;
    restart(true);
  }

  void setBoard(const std::string& fen) {
    send(fen.empty() && chance(50) ? "setboard" : "setboard " + fen);
    Board candidate;
    if (read_fen(candidate, fen.c_str()) && install_position(model, candidate)) restart(false);
  }

  // The game log holds the moves since the last set-up; a take-back with
  // nothing to take back does nothing.
  void takeBack(int n) {
    send(n == 1 ? "undo" : "remove");
    takeBackOnModel(n);
  }
  void takeBackOnModel(int n) {
    for (int i = 0; i < n && !played.empty(); ++i) {
      model.undoMove(played.back().first, played.back().second);
      played.pop_back();
      gameMayHaveEnded = false;
    }
  }

  // Commands that must not change the position (some print, some set flags).
  void harmless() {
    static const std::vector<std::string> lines = {
        "hint",
        "bk",
        "draw",
        "post",
        "nopost",
        "easy",
        "computer",
        "white",
        "black",
        "random",
        "playother",
        ".",
        "?",
        "accepted setboard",
        "rejected usermove",
        "bogus",
        "savegame",
        "depth",
        "",
        "   ",
        "\t",
        "help",
        "exit",
        "ping",
        "protover",
        "protover x",
        "xboard",
        "ics",
        "ics " + std::string(300, 'h'),
        "name " + std::string(500, 'n'),
        "name",
        "rating",
        "rating x y",
        "rating 99999999999 -99999999999",
        "option",
        "option garbage",
        "option x=",
        "option =5",
        "resign",
        "result",
        "result 1-0",
        "result " + std::string(200, 'r'),
        "test",
        "test nofile.epd 1",
        "eval",
        "eval nofile",
        "time",
        "otim",
        "level",
        "st",
        "sd",
        "accepted",
        "unknown command words",
        "ponderhit",
        "stop",
        "isready",
        "uci!",
        "debug on",
    };
    const std::string& line = pick(lines);
    send(line);
    if (begins(line, "result")) gameMayHaveEnded = true;
    if (line == "level" || line == "time" || line == "otim") limitsDirty = true;
  }

  // Analysis mode with moves, take-backs and set-ups that arrive while it
  // runs, then "exit".
  void analysis() {
    send("analyze");
    analyzing = true;
    const int n = 1 + roll(4);
    for (int i = 0; i < n; ++i) {
      switch (roll(6)) {
        case 0:
        case 1:
          userMove(moveText(model, true));
          break;
        case 2:
          userMove(pick(GarbageMoves));
          break;
        case 3:
          takeBack(1);
          break;
        case 4:
          setBoard(chance(70) ? pick(GoodFens) : pick(BadFens));
          break;
        default:
          send(chance(50) ? "." : "hint");
          break;
      }
    }
    send("exit");
    analyzing = false;
  }

  // The edit mode reads its own lines; its outcome is the engine's business,
  // so only the form of moves is checked until the next set-up. A search
  // follows, on whatever the edit left.
  void edit() {
    static const std::vector<std::string> lines = {"#", "Ke1", "Ke8", "c",   "Pa9", "Zz", "",
                                                   "K", "Qd4", "Pe1", "xe2", "Rh8", "Ka1"};
    send("edit");
    const int n = roll(8);
    for (int i = 0; i < n; ++i) send(pick(lines));
    send(".");
    known = false;
    saneLimits();
    send("force");
    force = true;
    sync();
    send("go");
    force = false;
    sync();
    newGame();
  }

  // Commands in the wrong state: a search with no legal move, a take-back
  // at the start, an empty "usermove", a move after the result.
  void wrongState() {
    switch (roll(4)) {
      case 0:
        setBoard(pick(EndFens));
        go();
        break;
      case 1:
        newGame();
        takeBack(1 + roll(2));
        break;
      case 2:
        send(chance(50) ? "usermove" : "usermove ");
        break;
      default:
        // After the result only force mode takes moves.
        send("result 1/2-1/2");
        gameMayHaveEnded = true;
        sendMove(moveText(model, true), force);
        break;
    }
  }

  // A line longer than the command buffer, then one that must still work.
  void overlong() {
    send(std::string(17000, chance(50) ? 'x' : '9'));
    send("ping " + std::string(2000, '7'));
  }

  Board model;
  std::vector<std::pair<Move, PositionState>> played;
  bool force = false;
  bool analyzing = false;
  bool gameMayHaveEnded = false;
  bool known = true;
  bool limitsDirty = false;
  int pings = 0;
  size_t movesSeen = 0;
  std::vector<std::string> pongsSeen;
};

// ---------------------------------------------------------------------------
// UCI

class UciStream : public Session {
 public:
  using Session::Session;

  void handshake() {
    send("uci");
    readUntil([](const std::string& l) { return l == "uciok"; }, "uciok");
    // MORVEK_STREAM_THREADS=n searches with n threads (a longer hunt).
    if (const char* threads = std::getenv("MORVEK_STREAM_THREADS"))
      send(std::string("setoption name Threads value ") + threads);
    sync();
  }

  // A burst of 30 to 100 lines in one write while "go infinite" runs on a
  // position of the opening: "isready", new positions, an option the search
  // does not read, lines the engine does not know, "ucinewgame", "stop".
  // Each takes its turn: every "isready" is answered, those behind a line
  // that stopped the search only after the search's reply (lines held for
  // its end do not make them wait), and the board is the last one set, as a
  // search after them shows.
  void burstStep() {
    std::string line = "position startpos moves";
    model.reset();
    played.clear();
    for (int i = roll(7); i > 0; --i) {
      Move m = NullMove;
      line += " " + moveText(model, false, &m);
      played.push_back({m, model.state});
      model.doMove(m);
    }
    send(line);
    startSearch("go infinite");
    std::string burst;
    int readies = 0, readiesAtOnce = 0;
    bool inTurn = false;  // a line ahead ended the search
    bool boardSet = false;
    const int n = 30 + roll(71);
    for (int i = 0; i < n; ++i) {
      std::string next;
      switch (roll(10)) {
        case 0:
        case 1:
        case 2:
          next = "isready";
          ++readies;
          if (!inTurn) ++readiesAtOnce;
          break;
        case 3:
        case 4:
          next = positionLine(model, played);
          inTurn = boardSet = true;
          break;
        case 5:
          next = pick(std::vector<std::string>{"setoption name Ponder value true",
                                               "setoption name Ponder value false", "debug on"});
          break;
        case 6:
          next = pick(std::vector<std::string>{"foo", "register later", "hint", "xyzzy 3"});
          break;
        case 7:
          next = "ucinewgame";
          model.reset();
          played.clear();
          inTurn = boardSet = true;
          break;
        default:
          next = "stop";
          inTurn = true;
          break;
      }
      burst += next + "\n";
    }
    // The reply is played on the board that the queued lines then replace.
    replyPlayed = !boardSet;
    const int readyBefore = readySeen;
    send(burst + "stop");
    readUntil([&](const std::string&) { return !searchRunning && readySeen - readyBefore == readies; },
              "the reply and every \"readyok\"");
    if (readyAtReply - readyBefore != readiesAtOnce)
      fail(std::to_string(readyAtReply - readyBefore) + " \"readyok\" before the reply, " +
           std::to_string(readiesAtOnce) + " expected");
    sync();
    startSearch("go depth 1");
    waitForBestmove();
  }

  void step() {
    switch (roll(14)) {
      case 0:
      case 1:
        position();
        break;
      case 2:
      case 3:
      case 4:
        go();
        break;
      case 5:
        goStopped();
        break;
      case 6:
        goPonder();
        break;
      case 7:
        setOption();
        break;
      case 8:
        harmless();
        break;
      case 9:
        xboardLines();
        break;
      case 10:
        wrongState();
        break;
      case 11:
        send("ucinewgame");
        model.reset();
        played.clear();
        break;
      case 12:
        send(std::string(17000, 'g'));
        break;
      default:
        badPosition();
        break;
    }
    sync();
  }

 private:
  void sync() {
    send("isready");
    readUntil([](const std::string& l) { return l == "readyok"; }, "readyok");
  }

  void onLine(const std::string& line) override {
    if (line == "readyok") ++readySeen;
    if (!begins(line, "bestmove")) return;
    readyAtReply = readySeen;
    if (!searchRunning) {
      fail("\"" + line + "\" without a \"go\" waiting for it");
      return;
    }
    searchRunning = false;
    std::istringstream words(line);
    std::string word, best, ponderWord, reply;
    words >> word >> best >> ponderWord >> reply;
    const std::vector<Move> moves = legal_moves(searched);
    if (moves.empty()) {
      if (best != "0000") fail("\"" + line + "\" with no legal move in " + fen_of(searched));
      return;
    }
    Board after(searched);
    const Move m = coordinate_move(after, best);
    if (IsNull(m)) {
      fail("illegal \"" + line + "\" in " + fen_of(searched));
      return;
    }
    ++movesChecked;
    after.doMove(m);
    if (!ponderWord.empty() && (ponderWord != "ponder" || IsNull(coordinate_move(after, reply))))
      fail("bad ponder part of \"" + line + "\" in " + fen_of(searched));
    // The reply is played on the board only when the board still holds the
    // position it was searched on, and a ponder search's only after
    // "ponderhit": after "stop" alone its predicted move was not played.
    if (replyPlayed && model.hashCode() == searched.hashCode() &&
        model.sideToMove() == searched.sideToMove()) {
      played.push_back({m, model.state});
      model.doMove(m);
    }
  }

  // The legal move that a "position" word names: squares from characters
  // 1-4, a promotion letter (b, n, q, r) from character 5, nothing else read.
  static Move coordinate_move(const Board& board, const std::string& word) {
    if (word.size() < 4) return NullMove;
    int promotion = Empty;
    if (word.size() > 4) {
      switch (word[4]) {
        case 'b':
          promotion = Bishop;
          break;
        case 'n':
          promotion = Knight;
          break;
        case 'q':
          promotion = Queen;
          break;
        case 'r':
          promotion = Rook;
          break;
        default:
          break;
      }
    }
    for (Move m : legal_moves(board)) {
      char text[8];
      uci_image(m, text);
      if (word.compare(0, 4, text, 4) == 0 && PromoteTo(m) == promotion) return m;
    }
    return NullMove;
  }

  // "position" with a move list: the moves up to the first one that is not
  // legal are played; the board is the one the list leaves.
  void position() { send(positionLine(model, played)); }

  // A "position" line and the board and moves it leaves.
  std::string positionLine(Board& result, std::vector<std::pair<Move, PositionState>>& resultMoves) {
    std::string base = chance(50) ? "startpos" : "fen " + pick(GoodFens);
    Board board;
    read_fen(board, base == "startpos" ? StartFen.c_str() : base.c_str() + 4);
    std::vector<std::pair<Move, PositionState>> moves;
    std::string line = "position " + base + " moves";
    bool stopped = false;
    const int n = roll(12);
    for (int i = 0; i < n; ++i) {
      std::string word;
      if (chance(10)) {
        word = pick(GarbageMoves);
      } else {
        Move m = NullMove;
        word = moveText(board, false, &m);
        if (word.empty()) break;
        if (chance(10) && PromoteTo(m) == Empty) word += "x";  // read as the move itself
      }
      if (word.find(' ') != std::string::npos || word.empty()) continue;
      line += " " + word;
      if (stopped) continue;
      const Move m = word.size() < 64 ? coordinate_move(board, word) : NullMove;
      if (IsNull(m)) {
        stopped = true;
        continue;
      }
      moves.push_back({m, board.state});
      board.doMove(m);
    }
    result = board;
    resultMoves = moves;
    return line;
  }

  // "position" with broken parts: a FEN that the reader rejects leaves the
  // board alone (and its moves unplayed); a bad word ends the move list.
  void badPosition() {
    static const std::vector<std::string> lines = {
        "position",
        "position garbage",
        "position fen",
        "position startpos moves",
        "position startpos moves " + std::string(200, 'e'),
        "position fen moves e2e4",
        "position startpos moves e2e4 " + std::string(300, 'x') + " e7e5"};
    if (chance(50)) {
      const std::string& fen = pick(BadFens);
      const bool withMove = chance(50);
      send("position fen " + fen + (withMove ? " moves e2e4" : ""));
      Board board;
      if (!read_fen(board, fen.c_str())) return;
      model = board;
      played.clear();
      const Move m = withMove ? coordinate_move(model, "e2e4") : NullMove;
      if (!IsNull(m)) {
        played.push_back({m, model.state});
        model.doMove(m);
      }
      return;
    }
    const std::string& line = pick(lines);
    send(line);
    if (begins(line, "position startpos")) {
      model.reset();
      played.clear();
      if (line.find("e2e4") != std::string::npos) {
        const Move m = coordinate_move(model, "e2e4");
        played.push_back({m, model.state});
        model.doMove(m);
      }
    }
  }

  // A search that ends by itself.
  void go() {
    static const std::vector<std::string> lines = {"go depth 2",
                                                   "go depth 1",
                                                   "go depth 0",
                                                   "go depth -7",
                                                   "go movetime 30",
                                                   "go movetime -5",
                                                   "go movetime 0",
                                                   "go wtime 300 btime 300",
                                                   "go wtime -1 btime -1",
                                                   "go wtime 200 btime 200 winc -5 binc -5 movestogo 0",
                                                   "go movestogo -3 wtime 100 btime 100",
                                                   "go searchmoves e2e4 depth 2",
                                                   "go depth 2 " + std::string(300, 'w'),
                                                   "go depth 2 wtime",
                                                   "go  depth   2  "};
    startSearch(pick(lines));
    waitForBestmove();
  }

  // A search without an end of its own, or with absurd limits, then "stop".
  void goStopped() {
    static const std::vector<std::string> lines = {
        "go infinite",
        "go",
        "go depth",
        "go depth x",
        "go depth 99999999999",
        "go movetime 99999999999",
        "go nodes 500",
        "go mate 3",
        "go wtime x btime y",
        "go wtime 99999999999 btime 99999999999 winc 99999999999 binc 99999999999"};
    startSearch(pick(lines));
    send("stop");
    waitForBestmove();
    if (chance(30)) send("stop");  // a second stop finds no search
  }

  // A ponder search of fixed depth: its reply waits for "ponderhit" or "stop".
  void goPonder() {
    startSearch(chance(50) ? "go ponder depth 2" : "go depth 2 ponder");
    const bool hit = chance(50);
    send(hit ? "ponderhit" : "stop");
    replyPlayed = hit;
    waitForBestmove();
  }

  void startSearch(const std::string& line) {
    searched = model;
    searchRunning = true;
    replyPlayed = true;
    send(line);
  }

  void waitForBestmove() {
    readUntil([](const std::string& l) { return begins(l, "bestmove"); }, "\"bestmove\"");
  }

  void setOption() {
    static const std::vector<std::string> names = {
        "Hash",         "Threads",     "MultiPV", "Ponder", "OwnBook",
        "NalimovCache", "NalimovPath", "Unknown", "hash",   ""};
    const std::string& name = pick(names);
    std::string value = chance(50) ? pick(BadNumbers) : std::to_string(1 + roll(4));
    if (name == "Ponder" || name == "OwnBook") value = chance(50) ? "true" : "maybe";
    if (name == "NalimovPath") value = chance(50) ? "/nonexistent" : std::string(300, 'p');
    const int form = roll(4);
    if (form == 0)
      send("setoption name " + name + " value " + value);
    else if (form == 1)
      send("setoption name " + name);
    else if (form == 2)
      send("setoption " + value);
    else
      send("setoption name " + name + " value");
    // A large table, several threads or lines cost time in every later
    // search and "ucinewgame".
    if (name == "MultiPV") send("setoption name MultiPV value 1");
    if (name == "Threads") {
      const char* threads = std::getenv("MORVEK_STREAM_THREADS");
      send(std::string("setoption name Threads value ") + (threads ? threads : "1"));
    }
    if (name == "Hash" || name == "hash") send("setoption name Hash value 8");
  }

  void harmless() {
    static const std::vector<std::string> lines = {"stop",
                                                   "ponderhit",
                                                   "uci",
                                                   "debug on",
                                                   "register later",
                                                   "",
                                                   "  ",
                                                   "isready",
                                                   "hint",
                                                   "draw",
                                                   "bk",
                                                   "post",
                                                   "easy",
                                                   "force",
                                                   "sd 3",
                                                   "st 5",
                                                   "level 40 5 0",
                                                   "ping 3",
                                                   "unknown",
                                                   std::string(300, 'u'),
                                                   "setoption name",
                                                   "setoption",
                                                   "e2e4",
                                                   "usermove e2e4",
                                                   "1. e4",
                                                   "test nofile.epd",
                                                   "eval nofile"};
    send(pick(lines));
  }

  // xboard commands that change the board under UCI.
  void xboardLines() {
    switch (roll(4)) {
      case 0: {
        const std::string fen = chance(70) ? pick(GoodFens) : pick(BadFens);
        send("setboard " + fen);
        Board candidate;
        if (read_fen(candidate, fen.c_str()) && install_position(model, candidate)) played.clear();
        break;
      }
      case 1:
      case 2: {
        const int n = roll(2) + 1;
        send(n == 1 ? "undo" : "remove");
        for (int i = 0; i < n && !played.empty(); ++i) {
          model.undoMove(played.back().first, played.back().second);
          played.pop_back();
        }
        break;
      }
      default:
        send("new");
        model.reset();
        played.clear();
        break;
    }
  }

  // A search with no legal move, and analysis that is left again.
  void wrongState() {
    if (chance(50)) {
      const std::string& fen = pick(EndFens);
      send("position fen " + fen);
      read_fen(model, fen.c_str());
      played.clear();
      startSearch(chance(50) ? "go depth 2" : "go wtime 100 btime 100");
      waitForBestmove();
    } else {
      send("analyze");
      send("exit");
      send("stop");
    }
  }

  Board model;
  Board searched;
  std::vector<std::pair<Move, PositionState>> played;
  bool searchRunning = false;
  bool replyPlayed = true;  // the reply of the running search is a move of the game
  int readySeen = 0;        // "readyok" lines read
  int readyAtReply = 0;     // of them, those read before the last "bestmove"
};

// ---------------------------------------------------------------------------
// Single faults that the streams found, each as a short session.

// An engine whose every line is kept, for the short sessions below.
class Short {
 public:
  Short() { ok = engine.start(box); }
  ~Short() {
    if (!ok) return;
    engine.send("quit");
    EXPECT_EQ(engine.wait(ExitTimeoutMs), 0);
  }
  bool ok = false;
  void send(const std::string& text) { engine.sendRaw(text + "\n"); }
  // The lines up to the first that begins with prefix (included); empty
  // when none came in time.
  std::vector<std::string> upTo(const std::string& prefix) {
    std::vector<std::string> lines;
    if (engine.expectLine(prefix, &found, AnswerTimeoutMs, &lines)) {
      lines.push_back(found);
      return lines;
    }
    return {};
  }
  std::string found;
  EngineSandbox box;
  EngineProcess engine;
};

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : lines) n += begins(line, prefix) ? 1 : 0;
  return n;
}

// The move of a "bestmove" line, checked against the position.
Move best_move(const std::vector<std::string>& lines, const Board& board) {
  if (lines.empty() || !begins(lines.back(), "bestmove ")) return NullMove;
  std::istringstream words(lines.back());
  std::string word, move;
  words >> word >> move;
  return text_to_legal_move(board, move.c_str());
}

// A GUI that stops a search and starts and stops the next one at once: the
// second "stop" arrives while the first search still ends, and belongs to
// the "go" queued behind it. That search must end at once too.
TEST(RobustnessCases, UciStopForAQueuedGoEndsThatSearch) {
  Short e;
  ASSERT_TRUE(e.ok);
  e.send("uci\nposition startpos\ngo infinite");
  ASSERT_FALSE(e.upTo("info").empty());
  e.send("stop\nposition startpos moves e2e4\ngo infinite\nstop");
  ASSERT_FALSE(e.upTo("bestmove").empty());
  const std::vector<std::string> second = e.upTo("bestmove");
  ASSERT_FALSE(second.empty()) << "the second search waits for a stop it never gets";
  Board after;
  after.doMove(text_to_legal_move(after, "e2e4"));
  EXPECT_FALSE(IsNull(best_move(second, after))) << e.found;
}

// Under UCI a take-back must not replay moves of an earlier position onto
// the one that "position" set.
TEST(RobustnessCases, UciTakeBackAfterNewPositionKeepsTheBoard) {
  Short e;
  ASSERT_TRUE(e.ok);
  e.send("uci\nposition startpos\ngo depth 2");
  ASSERT_FALSE(e.upTo("bestmove").empty());
  const std::string fen = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
  e.send("position fen " + fen + "\nundo\ngo depth 2");
  const std::vector<std::string> lines = e.upTo("bestmove");
  Board board;
  ASSERT_TRUE(read_fen(board, fen.c_str()));
  EXPECT_FALSE(IsNull(best_move(lines, board))) << e.found;
}

// Move text on its own under UCI is no command: no search, no "bestmove",
// and the position stays as "position" set it.
TEST(RobustnessCases, UciMoveTextOnItsOwnGetsNoReply) {
  Short e;
  ASSERT_TRUE(e.ok);
  e.send("uci\nposition startpos\ne2e4\nusermove d2d4\n1. e4\nisready");
  const std::vector<std::string> lines = e.upTo("readyok");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(count_prefix(lines, "bestmove"), 0);
  e.send("go depth 1");
  const Board start;
  EXPECT_FALSE(IsNull(best_move(e.upTo("bestmove"), start))) << e.found;
}

// With several lines the reply is the best line's move, not that of the
// line searched last, and the GUI has seen that line: a search that ends
// before a table is complete (a mate found at once) still reports it.
TEST(RobustnessCases, UciMultiPvPlaysTheFirstLine) {
  struct Case {
    std::string fen, go;
  };
  for (const Case& c : {Case{StartFen, "go depth 5"}, Case{StartFen, "go depth 1"},
                        Case{"k7/8/1K6/8/8/8/8/1Q6 w - - 0 1", "go depth 4"}}) {
    SCOPED_TRACE(c.fen + " " + c.go);
    Short e;
    ASSERT_TRUE(e.ok);
    e.send("uci\nsetoption name MultiPV value 3\nposition fen " + c.fen + "\n" + c.go);
    const std::vector<std::string> lines = e.upTo("bestmove");
    std::string first;
    for (const std::string& line : lines) {
      // The first line of a table, or the line that comes with the reply.
      if (!begins(line, "info multipv 1 ") && !begins(line, "info depth ")) continue;
      const size_t pv = line.find(" pv ");
      if (pv != std::string::npos) first = line.substr(pv + 4, line.find(' ', pv + 4) - pv - 4);
    }
    ASSERT_FALSE(first.empty()) << "no first line before " << e.found;
    EXPECT_TRUE(begins(e.found, "bestmove " + first)) << e.found << " but the first line is " << first;
  }
}

// Table files that are empty, cut short or not table files at all are left
// out, with the directory that holds them (the probing library would read
// through wild pointers); the tables of other directories are still used.
TEST(RobustnessCases, DamagedTablebaseFilesAreNotUsed) {
  Short e;
  ASSERT_TRUE(e.ok);
  const std::string dir = e.box.path("TB");
  std::filesystem::create_directory(dir);
  std::filesystem::create_directory(e.box.path("TB2"));
  std::mt19937 rng(5);
  std::string noise(5000, '\0');
  for (char& c : noise) c = char(rng());
  e.box.writeFile("TB/krk.gtb.cp4", "");
  e.box.writeFile("TB/kqk.gtb.cp4", noise);
  e.box.writeFile("TB/kpk.gtb.cp4", std::string(100, '\0'));
  const std::string sound = "/usr/share/gaviotatb/gtb4/kbk.gtb.cp4";
  const bool haveSound = std::filesystem::exists(sound);
  if (haveSound) {
    std::ifstream in(sound, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    // A header whose offset table is announced at a wild place.
    std::string bad = data.str();
    bad[32] = bad[33] = bad[34] = bad[35] = char(0xff);
    e.box.writeFile("TB/knk.gtb.cp4", bad);
    e.box.writeFile("TB/kbk.gtb.cp4", data.str());
    e.box.writeFile("TB2/kbk.gtb.cp4", data.str());
  }
  e.send("uci\nsetoption name NalimovPath value " + dir + "," + e.box.path("TB2") + "\nisready");
  ASSERT_FALSE(e.upTo("readyok").empty()) << e.engine.errText();
  e.send("position fen 8/8/8/4k3/8/8/8/4KR2 w - - 0 1\ngo depth 4");
  EXPECT_FALSE(e.upTo("bestmove").empty());
  const std::string err = e.engine.errText();
  // One line for the directory, naming its damaged files.
  const size_t warning = err.find("Warning: tablebase files ");
  ASSERT_NE(warning, std::string::npos) << err;
  const std::string line = err.substr(warning, err.find('\n', warning) - warning);
  EXPECT_NE(line.find(dir + "/krk.gtb.cp4"), std::string::npos) << line;
  EXPECT_NE(line.find("are damaged; the tables of its directory are not used"), std::string::npos) << line;
  EXPECT_EQ(err.find("Warning: tablebase file", warning + 1), std::string::npos) << err;
  if (haveSound && tb_access_available()) {
    EXPECT_NE(err.find("found 3-man tablebases"), std::string::npos) << err;
  }
}

// A SAN move that is only legal after a move still waiting in the queue
// ("e4", then "e5" during analysis) must not be judged on the board as it
// stands when the line is read: it would be dropped, and the engine would
// analyse another position than the GUI's from then on.
TEST(RobustnessCases, XboardSanMovesQueuedDuringAnalysisAreAllPlayed) {
  Short e;
  ASSERT_TRUE(e.ok);
  e.send("xboard\nprotover 2\nnew\neasy\nsd 2\nanalyze");
  e.send("e4\ne5\nexit\ngo\nping 1");
  const std::vector<std::string> lines = e.upTo("pong 1");
  Board board;
  for (const char* san : {"e4", "e5"}) board.doMove(text_to_legal_move(board, san));
  ASSERT_EQ(count_prefix(lines, "move "), 1);
  for (const std::string& line : lines) {
    if (begins(line, "move ")) {
      EXPECT_FALSE(IsNull(text_to_legal_move(board, line.substr(5).c_str())))
          << line << " is not a move of " << fen_of(board);
    }
  }
}

// With tablebases on, the pre-search is skipped at a root found in the
// tables. A search stopped before its first root move is done must still
// play a move that keeps the win, not the first generated root move (which
// here leaves the rook to the black king).
TEST(RobustnessCases, TablebaseWinSurvivesAStopAtOnce) {
  const std::string dir = "/usr/share/gaviotatb/gtb4";
  if (!tb_access_available() || !std::filesystem::is_directory(dir))
    GTEST_SKIP() << "no tablebase library or no tables in " << dir;
  ASSERT_EQ(init_tb(dir, 1 << 20), 3);
  Short e;
  ASSERT_TRUE(e.ok);
  const std::string fen = "8/8/8/8/8/2k5/3R4/7K w - - 0 1";
  e.send("uci\nsetoption name NalimovPath value " + dir + "\nisready\nposition fen " + fen);
  e.send("go infinite\nstop");
  const std::vector<std::string> lines = e.upTo("bestmove");
  Board board;
  ASSERT_TRUE(read_fen(board, fen.c_str()));
  const Move m = best_move(lines, board);
  ASSERT_FALSE(IsNull(m)) << e.found;
  board.doMove(m);
  int score = 0;
  ASSERT_EQ(probe_tb(board, &score, 0), 1);
  EXPECT_LT(score, 0) << e.found << " lets Black draw";
}

// A few hundred lines per seed. The seeds are fixed so that a failure
// repeats; MORVEK_STREAM_SEEDS=n (or first:last) runs seeds 1 to n (first
// to last) instead, for a longer hunt.
std::vector<unsigned> seeds(std::vector<unsigned> fixed) {
  const char* text = std::getenv("MORVEK_STREAM_SEEDS");
  if (text == nullptr) return fixed;
  int first = 1, last = std::atoi(text);
  if (const char* colon = std::strchr(text, ':')) {
    first = last;
    last = std::atoi(colon + 1);
  }
  std::vector<unsigned> all;
  for (int i = first; i <= last; ++i) all.push_back(unsigned(i));
  return all.empty() ? fixed : all;
}

template <class Stream>
void run_stream(unsigned seed, int steps, int minLines) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  Stream session(seed);
  ASSERT_TRUE(session.start());
  session.handshake();
  for (int i = 0; i < steps && !session.dead; ++i) session.step();
  session.finish();
  EXPECT_GT(session.movesChecked, 10);
  EXPECT_GT(session.linesSent, minLines);
}

TEST(RobustnessStream, XboardSurvivesBadInput) {
  for (unsigned seed : seeds({11, 12})) run_stream<XboardStream>(seed, 130, 300);
}

// A stream of one kind of step after its own hand-shake.
template <class Stream>
void run_steps(unsigned seed, void (Stream::*handshake)(), void (Stream::*step)(), int steps) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  Stream session(seed);
  ASSERT_TRUE(session.start());
  (session.*handshake)();
  for (int i = 0; i < steps && !session.dead; ++i) (session.*step)();
  session.finish();
  EXPECT_GT(session.movesChecked, 5);
}
void run_xboard_steps(unsigned seed, void (XboardStream::*handshake)(), void (XboardStream::*step)(),
                      int steps) {
  run_steps<XboardStream>(seed, handshake, step, steps);
}

TEST(RobustnessStream, XboardSurvivesLinesWhilePondering) {
  for (unsigned seed : seeds({31}))
    run_xboard_steps(seed, &XboardStream::handshakePondering, &XboardStream::ponderStep, 40);
}

TEST(RobustnessStream, XboardKeepsTheOrderOfLinesWhileThinking) {
  for (unsigned seed : seeds({41}))
    run_xboard_steps(seed, &XboardStream::handshake, &XboardStream::thinkingStep, 25);
}

// Bursts of 30 to 100 lines in one write during a search.
TEST(RobustnessStream, XboardKeepsEveryLineOfABurst) {
  for (unsigned seed : seeds({51}))
    run_xboard_steps(seed, &XboardStream::handshake, &XboardStream::burstStep, 12);
}

TEST(RobustnessStream, UciKeepsEveryLineOfABurst) {
  for (unsigned seed : seeds({61}))
    run_steps<UciStream>(seed, &UciStream::handshake, &UciStream::burstStep, 12);
}

TEST(RobustnessStream, UciSurvivesBadInput) {
  for (unsigned seed : seeds({21, 22})) run_stream<UciStream>(seed, 90, 200);
}

}  // namespace
