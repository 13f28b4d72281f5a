// PGN game saving (tags, move text, result, escaping, game separation) read
// back with our own PGN reader, and the FEN and EPD record readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/eco.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/history.h"
#include "frontend/options.h"
#include "frontend/pgn.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "tests/frontend/history_support.h"
#include "tests/support/test_support.h"

namespace {

// Saves games as PGN and reads them back, then feeds the game, FEN and EPD readers good and broken
// text. The SaveGameTest fixture points the front end's globals at objects of its own and a file
// in a temporary directory, so save_game runs there as it does in the engine. The other tests hand
// streams, a board and a history straight to the functions. Core tables have to be set up before
// moves are played or positions read. Readers are checked both for what they return and for what a
// fault leaves unchanged. The string below is the name that saved games give to the engine's side.
const std::string Me = std::string("Morvek ") + MORVEK_VERSION;

using test_support::init_core_tables;
using test_support::lines_of;

// The tokens of a game's move text, by our PGN tokenizer.
std::vector<std::pair<int, std::string>> tokens_of(const std::string& moveText) {
  std::vector<std::pair<int, std::string>> tokens;
  std::istringstream in(moveText);
  char buffer[256];
  for (;;) {
    const int kind = read_pgn_token(in, buffer, sizeof buffer);
    // The end marker is not stored, so an expected list names only real tokens. Each text was cut
    // to the buffer, at most 255 characters here.
    if (kind == PgnEnd) break;
    tokens.emplace_back(kind, buffer);
  }
  return tokens;
}

// The front end's globals that save_game reads, set up for one test and put
// back afterwards.
class SaveGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_core_tables();
    ASSERT_TRUE(tmp.ok());
    dir = tmp.path();
    savedOptions = options;
    options.log.enabled = 0;  // the log records, without a log file
    options.store_games = 1;
    options.learning.result_learning = 0;
    // The old pointers are kept, not freed, and the new objects belong to the fixture. TearDown
    // deletes through the globals and then puts these back, so a test may replace an object as
    // long as the global still points to something deletable, or to null.
    savedMoves = game_moves;
    savedLog = game_log;
    savedFile = game_file;
    savedEco = eco_classifier;
    game_moves = new GameHistory();
    game_log = new GameLog();
    game_file = new std::ofstream(path(), std::ios::out | std::ios::app);
    eco_classifier = new EcoClassifier();
    uci = 0;
    computer_plays_white = 1;
    rating = 0;
    opponent_rating = 0;
    base_minutes = 5;
    base_seconds = 0;
    increment = 3;
    copy_text(opponent_name, "", NameLength);
    copy_text(site_name, "", NameLength);
    copy_text(start_fen, "", FenLength);
  }
  void TearDown() override {
    delete game_moves;
    delete game_log;
    delete game_file;
    delete eco_classifier;
    game_moves = savedMoves;
    game_log = savedLog;
    game_file = savedFile;
    eco_classifier = savedEco;
    options = savedOptions;
    copy_text(opponent_name, "", NameLength);
    computer_plays_white = 0;
    rating = 0;
    opponent_rating = 0;
  }

  std::string path() const { return dir + "/games.pgn"; }
  std::string fileText() {
    // The stream buffers what it writes, and the file is read through a separate handle, so
    // without the flush the end of a game could be missing. It needs a live game_file; the test
    // that removes the stream checks the file size directly instead.
    game_file->flush();
    return test_support::read_file(path());
  }
  void playGame(const std::vector<std::string>& moves, const char* result) {
    // Board, history and log start over together, because play adds to all three. A leftover move
    // in the history would be saved in front of the new game, and a board that was not reset could
    // refuse the first move.
    board.reset();
    game_moves->count = 0;
    game_log->clear();
    play(board, *game_moves, moves, game_log);
    game_log->setResult(result);
  }

  test_support::TempDir tmp{"pgn"};
  std::string dir;
  Options savedOptions;
  GameHistory* savedMoves = nullptr;
  GameLog* savedLog = nullptr;
  std::ofstream* savedFile = nullptr;
  EcoClassifier* savedEco = nullptr;
  Board board;
};

TEST_F(SaveGameTest, ShortGameReadsBackWithRosterEcoAndResult) {
  // A name with a double quote and a backslash must survive the round trip.
  const std::string opponent = "Bob \"the \\ Tester\" Smith";
  copy_text(opponent_name, opponent.c_str(), NameLength);
  rating = 2400;
  playGame({"e4", "e5", "Nf3", "Nc6", "Bb5"}, "1-0 {White mates}");
  save_game();

  const std::string text = fileText();
  std::istringstream in(text);
  PgnTagList tags;
  std::streampos start;
  // Ten tags: the seven of the roster, then ECO, WhiteElo and TimeControl. There is no BlackElo
  // because the opponent's rating is 0.
  ASSERT_EQ(read_pgn_tags(in, tags, start), 10);
  EXPECT_EQ(int(start), 0);
  const std::vector<std::string> order = {"Event", "Site",   "Date", "Round",    "White",
                                          "Black", "Result", "ECO",  "WhiteElo", "TimeControl"};
  for (int i = 0; i < tags.count; ++i) EXPECT_EQ(tags[i].tag, order[size_t(i)]) << i;
  EXPECT_EQ(tags[0].value, "?");
  EXPECT_EQ(tags[1].value, "?");
  // The date comes from the clock, so only its form can be checked.
  EXPECT_TRUE(std::regex_match(tags[2].value, std::regex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}"))) << tags[2].value;
  EXPECT_EQ(tags[3].value, "?");
  EXPECT_EQ(tags[4].value, Me);
  EXPECT_EQ(tags[5].value, opponent);
  EXPECT_EQ(tags[6].value, "1-0");
  EXPECT_EQ(tags[7].value, "C60");  // Ruy Lopez
  EXPECT_EQ(tags[8].value, "2400");
  // Base time is written in seconds: 5 minutes and 0 seconds give 300, followed by the increment
  // of 3.
  EXPECT_EQ(tags[9].value, "300+3");
  // The file holds the escaped form.
  EXPECT_NE(text.find("[Black \"Bob \\\"the \\\\ Tester\\\" Smith\"]"), std::string::npos) << text;

  // Move text after the blank line: the moves, the result and its comment.
  const size_t body = text.find("\n\n");
  ASSERT_NE(body, std::string::npos);
  const auto tokens = tokens_of(text.substr(body + 2));
  const std::vector<std::pair<int, std::string>> expected = {
      {PgnMoveNumber, "1."},      {PgnMove, "e4"},  {PgnMove, "e5"},
      {PgnMoveNumber, "2."},      {PgnMove, "Nf3"}, {PgnMove, "Nc6"},
      {PgnMoveNumber, "3."},      {PgnMove, "Bb5"}, {PgnResult, "1-0"},
      {PgnComment, "White mates"}};
  EXPECT_EQ(tokens, expected);
  EXPECT_NE(text.find("1. e4 e5 2. Nf3 Nc6 3. Bb5 1-0 {White mates}\n\n"), std::string::npos);
}

TEST_F(SaveGameTest, EngineAsBlackWithRatingsSiteAndSetUpPosition) {
  computer_plays_white = 0;
  rating = 2100;
  opponent_rating = 1900;
  copy_text(site_name, "freechess.org", NameLength);
  const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  copy_text(start_fen, fen, FenLength);
  board.reset();
  // The position goes in twice: start_fen makes save_game write the SetUp and FEN tags, while
  // read_fen puts the board there so that the moves are legal. Setting just one of them would give
  // a record whose moves do not fit its tags.
  ASSERT_TRUE(read_fen(board, fen));
  play(board, *game_moves, {"e4", "Kd7"}, game_log);
  save_game();

  std::istringstream in(fileText());
  PgnTagList tags;
  std::streampos start;
  ASSERT_EQ(read_pgn_tags(in, tags, start), 12);  // no ECO: the position is no opening
  std::string value;
  EXPECT_EQ(tags[1].tag, "Site");
  EXPECT_EQ(tags[1].value, "freechess.org");
  EXPECT_EQ(tags[4].value, "?");  // no opponent name
  EXPECT_EQ(tags[5].value, Me);
  EXPECT_EQ(tags[6].value, "*");  // no result yet
  const std::vector<std::pair<std::string, std::string>> rest = {
      {"WhiteElo", "1900"}, {"BlackElo", "2100"}, {"SetUp", "1"}, {"FEN", fen}, {"TimeControl", "300+3"}};
  for (size_t i = 0; i < rest.size(); ++i) {
    // The roster fills entries 0 to 6, so the further tags start at 7. The engine has Black here,
    // so its own rating of 2100 appears as BlackElo and the opponent's 1900 as WhiteElo.
    EXPECT_EQ(tags[int(7 + i)].tag, rest[i].first);
    EXPECT_EQ(tags[int(7 + i)].value, rest[i].second);
  }
  EXPECT_FALSE(find_pgn_tag(tags, "ECO", value));
}

TEST_F(SaveGameTest, GamesAreSeparatedByABlankLine) {
  copy_text(opponent_name, "First", NameLength);
  playGame({"d4", "d5"}, "1/2-1/2 {agreed}");
  save_game();
  copy_text(opponent_name, "Second, J.", NameLength);
  playGame({"c4"}, "0-1");
  save_game();

  const std::string text = fileText();
  // The blank line comes from the end of the first game, not from the start of the second, so the
  // file is well separated after every save.
  EXPECT_NE(text.find("1/2-1/2 {agreed}\n\n[Event"), std::string::npos) << text;
  std::istringstream in(text);
  std::vector<std::string> summaries;
  index_pgn_games(in, summaries);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_NE(summaries[0].find("First"), std::string::npos);
  EXPECT_NE(summaries[1].find("- Second,"), std::string::npos);
  EXPECT_NE(summaries[1].find("0-1 (2)"), std::string::npos);
}

TEST_F(SaveGameTest, NothingIsWrittenWhenThereIsNothingToSave) {
  struct Case {
    const char* what;
    int uciOn, storeGames, moves;
  };
  // In each case just one condition forbids saving and the others would allow it, so no check can
  // hide behind another. The file is shared by the three cases and has to be empty after each.
  const Case cases[] = {{"UCI", 1, 1, 1}, {"store_games off", 0, 0, 1}, {"no moves", 0, 1, 0}};
  for (const Case& c : cases) {
    uci = c.uciOn;
    options.store_games = c.storeGames;
    playGame(c.moves ? std::vector<std::string>{"e4"} : std::vector<std::string>{}, "1-0");
    save_game();
    EXPECT_EQ(fileText(), "") << c.what;
  }
  // TearDown does not reset uci, so it is done here for the tests that follow.
  uci = 0;
}

TEST_F(SaveGameTest, WithoutAGameFileNothingIsWrittenAndNothingBreaks) {
  delete game_file;
  game_file = nullptr;
  playGame({"e4"}, "1-0");
  save_game();
  // SetUp has already created the file by opening it, so an empty file is fine and only content is
  // an error. The exists test comes first because file_size throws for a missing path.
  EXPECT_FALSE(std::filesystem::exists(path()) && std::filesystem::file_size(path()) > 0);
}

// A game of knight moves: 120 plies of short SAN texts.
GameHistory* long_game(Board& board) {
  GameHistory* history = new GameHistory();
  std::vector<std::string> moves;
  // Four plies bring both knights home again, so the moves can be repeated for as long as needed:
  // 30 rounds make 120 plies, enough to fill several lines. The caller owns the returned history.
  for (int i = 0; i < 30; ++i) {
    moves.push_back("Nf3");
    moves.push_back("Nf6");
    moves.push_back("Ng1");
    moves.push_back("Ng8");
  }
  play(board, *history, moves);
  return history;
}

TEST(WritePgn, MoveTextWrapsBeforeAnItemThatWouldPassSixtyNineCharacters) {
  init_core_tables();
  Board board;
  std::unique_ptr<GameHistory> history(long_game(board));
  PgnTagList tags;
  std::ostringstream out;
  ASSERT_EQ(write_pgn(out, *history, "1/2-1/2 {Repetition}", tags), 1);

  std::vector<std::string> lines = lines_of(out.str());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "");      // no tags: the blank line after them
  EXPECT_EQ(lines.back(), "");  // the blank line after the game
  lines.erase(lines.begin());
  lines.pop_back();

  // Each line is full: the next line's first item (a number with its move,
  // or a move) would not have fitted behind a blank.
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 69u) << lines[i];
    EXPECT_NE(lines[i].back(), ' ');
    if (i + 1 < lines.size()) {
      std::istringstream next(lines[i + 1]);
      std::string first, second;
      next >> first;
      // A move number and its move form one item that is never split across lines, so both are
      // needed to measure what would have come next. If a line had 66 characters and the next
      // began with "15. Nf3", the sum would be 66 + 1 + 7 = 74, over 69, and the break is right.
      if (first.back() == '.') {
        next >> second;
        first += " " + second;
      }
      EXPECT_GT(lines[i].size() + 1 + first.size(), 69u) << lines[i] << " | " << first;
    }
    // A line break stands for one blank, so joining with blanks gives the move text as it was
    // before wrapping.
    joined += (i ? " " : "") + lines[i];
  }
  // Nothing lost: the move text reads back move by move.
  const auto tokens = tokens_of(joined);
  int moves = 0;
  for (const auto& t : tokens)
    if (t.first == PgnMove) {
      EXPECT_EQ(t.second, (*history)[moves].san);
      ++moves;
    }
  EXPECT_EQ(moves, history->count);
  // The result with its comment is exactly 20 characters, and finding it whole at the end shows
  // that no break fell inside it.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 20), "1/2-1/2 {Repetition}");
}

TEST(WritePgn, MoveNumbersFollowTheSetUpPosition) {
  init_core_tables();
  struct Case {
    const char* fen;  // nullptr: the initial position, no FEN tag
    std::vector<std::string> moves;
    const char* text;
  };
  // With Black to move the first move gets its number with three dots, and the count goes up
  // before White's next move: 41... Kd7 42. e4. If the position has no move counter, or one that
  // is no number, counting starts at 1.
  const Case cases[] = {
      {nullptr, {"e4", "e5", "Nf3"}, "1. e4 e5 2. Nf3 *"},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 41", {"Kd7", "e4", "Ke6"}, "41... Kd7 42. e4 Ke6 *"},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 41", {"Kd7"}, "41... Kd7 *"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 5 12", {"e4", "Kd7"}, "12. e4 Kd7 *"},
      {"4k3/8/8/8/8/8/4P3/4K3 b - -", {"Kd7", "e4"}, "1... Kd7 2. e4 *"},  // no counters
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 x", {"Kd7", "e4"}, "1... Kd7 2. e4 *"},
  };
  for (const Case& c : cases) {
    Board board;
    if (c.fen) {
      ASSERT_TRUE(read_fen(board, c.fen)) << c.fen;
    }
    GameHistory history;
    play(board, history, c.moves);
    PgnTagList tags;
    if (c.fen) add_header(tags, "FEN", c.fen);
    std::ostringstream out;
    ASSERT_EQ(write_pgn(out, history, "*", tags), 1);
    // The newline in front and the two behind pin the whole line, so an extra number or a stray
    // item at either end would be noticed.
    EXPECT_NE(out.str().find(std::string("\n") + c.text + "\n\n"), std::string::npos) << out.str();
  }
}

TEST(WritePgn, ResultTextsBecomeValidTerminations) {
  struct Case {
    const char* given;
    const char* text;
  };
  // A text that starts with a marker keeps it, and loose words behind it are put in braces:
  // "1/2-1/2 stalemate" gives "1/2-1/2 {stalemate}". Without a marker the result is "*" and the
  // whole text becomes the comment. An empty comment is left out.
  const Case cases[] = {
      {"1-0 {White mates}", "1-0 {White mates}"},
      {"", "*"},
      {"  0-1  ", "0-1"},
      {"1/2-1/2 {50 move draw}", "1/2-1/2 {50 move draw}"},
      {"1/2-1/2 stalemate", "1/2-1/2 {stalemate}"},
      {"1-0 {a} b}", "1-0 {a b}"},  // no brace may close the comment early
      {"white wins", "* {white wins}"},
      {"0-1 {}", "0-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(pgn_result_text(c.given), c.text) << c.given;

  // The Result tag takes the marker; the move text the whole result.
  init_core_tables();
  Board board;
  GameHistory history;
  play(board, history, {"e4"});
  PgnTagList tags;
  std::ostringstream out;
  ASSERT_EQ(store_pgn(out, history, 1, "0-1 {Black resigns}", tags), 1);
  EXPECT_NE(out.str().find("[Result \"0-1\"]\n"), std::string::npos);
  EXPECT_NE(out.str().find("\n1. e4 0-1 {Black resigns}\n\n"), std::string::npos) << out.str();
  // A long result goes on a line of its own.
  std::ostringstream longOut;
  const std::string comment(80, 'x');
  ASSERT_EQ(write_pgn(longOut, history, ("1-0 {" + comment + "}").c_str(), tags), 1);
  // The result with 80 letters is too long for any line, yet it is not broken up. It moves to a
  // new line as one piece, with its separating blank still in front.
  EXPECT_NE(longOut.str().find("\n1. e4\n 1-0 {" + comment + "}\n\n"), std::string::npos) << longOut.str();
}

TEST(WritePgn, CallersTagsOverrideTheRosterAndFollowItInOrder) {
  init_core_tables();
  Board board;
  GameHistory history;
  play(board, history, {"e4"});
  PgnTagList tags;
  add_header(tags, "Annotator", "me");
  add_header(tags, "Round", "7");
  add_header(tags, "Date", "2020.01.02");
  add_header(tags, "Event", "Club \\ night");
  std::ostringstream out;
  ASSERT_EQ(store_pgn(out, history, 0, "*", tags), 1);
  // Date, Round and Event are added out of order but replace the "?" values at their fixed roster
  // places. Annotator has no such place, so it comes last although it was added first.
  const std::string expected =
      "[Event \"Club \\\\ night\"]\n[Site \"?\"]\n[Date \"2020.01.02\"]\n[Round \"7\"]\n"
      "[White \"" +
      Me + "\"]\n[Black \"?\"]\n[Result \"*\"]\n[Annotator \"me\"]\n\n1. e4 *\n\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(WritePgn, TagValuesAreEscapedAndKeptOnOneLine) {
  EXPECT_EQ(pgn_escape("plain"), "plain");
  EXPECT_EQ(pgn_escape("a\"b"), "a\\\"b");
  EXPECT_EQ(pgn_escape("a\\b"), "a\\\\b");
  // Tab, carriage return and newline each turn into one blank, hence the two at the end. A newline
  // left in place would split the tag pair over two lines.
  EXPECT_EQ(pgn_escape("tab\there\r\n"), "tab here  ");
}

TEST(WritePgn, AFailedWriteIsReported) {
  init_core_tables();
  Board board;
  GameHistory history;
  play(board, history, {"e4"});
  PgnTagList tags;
  std::ofstream closed;  // never opened: every write fails
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_pgn(closed, history, "*", tags), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: error saving game\n");
}

TEST(ReadPgnToken, TokenKinds) {
  // The digits make this hard: "12." is a move number, "0-0-0" a castling move and "0-1" a result,
  // though the last two begin alike. A comment comes back without its braces.
  const std::string text = "12. e8=Q+ 0-0-0 O-O 1/2-1/2 {a comment} $ # * 0-1";
  const std::vector<std::pair<int, std::string>> expected = {
      {PgnMoveNumber, "12."}, {PgnMove, "e8=Q+"},        {PgnMove, "0-0-0"}, {PgnMove, "O-O"},
      {PgnResult, "1/2-1/2"}, {PgnComment, "a comment"}, {PgnOther, "$"},    {PgnMate, "#"},
      {PgnResult, "*"},       {PgnResult, "0-1"}};
  EXPECT_EQ(tokens_of(text), expected);
  // Cut to the buffer.
  std::istringstream in("Nbd2xe4");
  char small[4];
  EXPECT_EQ(read_pgn_token(in, small, sizeof small), PgnMove);
  // A buffer of 4 holds three characters and the terminating zero. The token is cut, but its kind
  // is still told correctly.
  EXPECT_STREQ(small, "Nbd");
}

// ---------------------------------------------------------------------------
// FEN and EPD

TEST(PgnGameReader, GamesOneAfterTheOther) {
  // The first game packs in what has to be skipped: braces do not nest, so "{a {comment}" ends at
  // its first '}'; the '(' inside a comment does not open a variation; "$2", "!?" and the text
  // after ';' vanish; and "3...a6" needs no blank. The second has no result and ends where the
  // next tag begins, and the last ends with the input.
  const std::string text =
      "[Event \"a \\\"quoted\\\" name\"]\n[White \"x\"]\n\n"
      "1. e4 {a {comment} e5 (1... c5 2. Nf3 {(}) 2.Nf3 $2 Nc6!? 3...a6 ; rest\n1-0\n"
      "[Event \"no result\"]\n\n1. d4 d5\n"
      "[Event \"broken tag\n\n1. c4 *\n"
      "1. g3 1-2\n"
      "1. b3";
  struct Expected {
    const char* event;
    std::vector<std::string> moves;
    const char* result;
    const char* error;
  };
  const Expected expected[] = {
      {"a \"quoted\" name", {"e4", "e5", "Nf3", "Nc6", "a6"}, "1-0", ""},
      {"no result", {"d4", "d5"}, "*", ""},
      {nullptr, {"c4"}, "*", "a broken tag pair"},
      {nullptr, {"g3"}, "*", "an unreadable result \"1-2\""},
      {nullptr, {"b3"}, "*", ""},
  };
  std::istringstream in(text);
  PgnGameReader reader(in);
  PgnGame game;
  for (const Expected& e : expected) {
    // A damaged game still returns 1 and keeps its moves, with the fault in game.error, so one bad
    // game does not stop the reading of the rest. The same game object is used throughout, so an
    // Event tag or error left from the game before would be caught below.
    ASSERT_EQ(reader.next(game), 1) << e.moves[0];
    std::string event;
    EXPECT_EQ(find_pgn_tag(game.tags, "Event", event), e.event ? 1 : 0) << e.moves[0];
    if (e.event) {
      EXPECT_EQ(event, e.event);
    }
    EXPECT_EQ(game.moves, e.moves);
    EXPECT_EQ(game.result, e.result) << e.moves[0];
    EXPECT_EQ(game.error, e.error) << e.moves[0];
  }
  EXPECT_EQ(reader.next(game), 0);
}

TEST(ReadFenStream, TheSetPositionStartsTheRepetitionCount) {
  init_core_tables();
  Board board;
  GameHistory history;
  play(board, history, {"Nf3", "Nf6", "Ng1", "Ng8"});  // the start position twice now
  ASSERT_EQ(board.repetitionCount(), 1);
  std::istringstream in("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 9");
  ASSERT_EQ(read_fen_stream(in, board), 1);
  // Only the set position is in the repetition list now; the game played before no longer counts.
  // The halfmove counter 5 in the text is not taken over either, as the zero reversible plies
  // show.
  EXPECT_EQ(board.repListCount(), 1);
  EXPECT_EQ(board.reversiblePlies(), 0);
  EXPECT_EQ(board.repetitionCount(), 0);
  play(board, history, {"Nf3", "Nf6", "Ng1", "Ng8"});
  // One round of knight moves makes this the second occurrence since the position was set, so the
  // count is 1. Had the earlier game still counted, it would be higher.
  EXPECT_EQ(board.repetitionCount(), 1);

  // A bad position leaves the board as it was.
  const HashCode before = board.hashCode();
  std::istringstream bad("rnbqkbnr/pppppppp/8/8 w KQkq -");
  EXPECT_EQ(read_fen_stream(bad, board), 0);
  EXPECT_EQ(board.hashCode(), before);
  std::ostringstream fen;
  EXPECT_EQ(write_fen_line(fen, board), 1);
  // The line ends in "0 1" although four knight moves were just played, so these two fields do not
  // tell the state of the game.
  EXPECT_EQ(fen.str(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
}

struct EpdCase {
  const char* line;
  const char* error;  // "" for a good record
  std::vector<std::pair<std::string, std::string>> pairs;
};

TEST(ReadEpdRecord, OperationsAndFaults) {
  init_core_tables();
  const std::string bad = "Bad EPD record: FEN board description missing or invalid";
  const std::string quote = "Missing end quote in EPD record";
  // A semicolon inside quotes does not end an operation, and text between the closing quote and
  // the next ';' is dropped. The last operation may lack its ';', as "id x" shows. An opcode holds
  // 19 characters, so the alphabet is cut after 's' and the rest starts the operand. "K1k6"
  // describes 9 squares in a rank of 8, which makes the board invalid.
  const std::vector<EpdCase> cases = {
      {"8/8/8/8/8/8/8/K1k5 w - - bm Kb1; id \"test 1\";", "", {{"bm", "Kb1"}, {"id", "\"test 1\""}}},
      {"8/8/8/8/8/8/8/K1k5 w - - bm Nf3 Nc3;", "", {{"bm", "Nf3 Nc3"}}},
      {"8/8/8/8/8/8/8/K1k5 w - - bm Nf3 Nc3 ;", "", {{"bm", "Nf3 Nc3"}}},
      {"8/8/8/8/8/8/8/K1k5 w - -   am  Ka2 ;c0 \"a;b\" trailing;", "", {{"am", "Ka2"}, {"c0", "\"a;b\""}}},
      {"8/8/8/8/8/8/8/K1k5 w - - bm;  ; id x", "", {{"id", "x"}}},  // empty operands dropped
      {"8/8/8/8/8/8/8/K1k5 w - -", "", {}},
      {"8/8/8/8/8/8/8/K1k5 w - - abcdefghijklmnopqrstuvwxyz 1;",
       "",
       {{"abcdefghijklmnopqrs", "tuvwxyz 1"}}},  // a long opcode is cut
      {"8/8/8/8/8/8/8/K1k5 w - - id \"no end", quote.c_str(), {}},
      {"8/8/8/8/8/8/8/K1k6 w - - bm Kb1;", bad.c_str(), {}},
      {"hello world", bad.c_str(), {}},
      {" ", bad.c_str(), {}},
  };
  for (const EpdCase& c : cases) {
    std::istringstream in(c.line);
    Board board;
    EpdRecord record;
    // The return value only says that a record was there; whether it was good is told by
    // record.error. A faulty record gives no pairs, not even those before the fault.
    ASSERT_EQ(read_epd_record(in, board, record), 1) << c.line;
    EXPECT_EQ(record.error, c.error) << c.line;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string op, value;
    for (int i = 0; record.getData(i, op, value); ++i) pairs.emplace_back(op, value);
    EXPECT_EQ(pairs, c.pairs) << c.line;
  }
}

TEST(ReadEpdRecord, RecordsAreLinesAndABadOneLeavesTheBoard) {
  init_core_tables();
  std::istringstream in(
      "4k3/8/8/8/8/8/8/4K3 w - -\n"
      "garbage\r\n"
      "4k3/8/8/8/8/8/8/R3K3 w Q - bm O-O-O; id \"second\";\r\n");
  Board board;
  EpdRecord record;
  ASSERT_EQ(read_epd_record(in, board, record), 1);
  EXPECT_EQ(record.error, "");
  EXPECT_EQ(record.size(), 0);  // the next line is not its operations
  const HashCode first = board.hashCode();
  ASSERT_EQ(read_epd_record(in, board, record), 1);
  EXPECT_NE(record.error, "");
  // The faulty line was used up, so the next call reads the third record, but the board still
  // shows the first position.
  EXPECT_EQ(board.hashCode(), first);
  ASSERT_EQ(read_epd_record(in, board, record), 1);
  EXPECT_EQ(record.error, "");
  std::string id;
  EXPECT_EQ(record.getValue("id", id), 1);
  EXPECT_EQ(id, "\"second\"");
  EXPECT_EQ(record.hasOpcode("bm"), 1);
  EXPECT_EQ(record.hasOpcode("am"), 0);
  // This castling is legal only if the third line's board was really set, with the rook on a1 and
  // its Q right; the first record had neither.
  EXPECT_FALSE(IsNull(text_to_legal_move(board, "O-O-O")));
  EXPECT_EQ(read_epd_record(in, board, record), 0);  // the end: no record
}

TEST(ReadEpdRecord, OperandsOfAnyLength) {
  init_core_tables();
  const std::string big(200000, 'x');
  std::istringstream in("8/8/8/8/8/8/8/K1k5 w - - c0 \"" + big + "\"; c1 " + big + ";\n");
  Board board;
  EpdRecord record;
  ASSERT_EQ(read_epd_record(in, board, record), 1);
  EXPECT_EQ(record.error, "");
  std::string value;
  ASSERT_EQ(record.getValue("c0", value), 1);
  // The value keeps its quotes, hence two characters more than the text. Unlike opcodes, operands
  // are not cut, even at 200000 characters, quoted or not.
  EXPECT_EQ(value.size(), big.size() + 2);
  ASSERT_EQ(record.getValue("c1", value), 1);
  EXPECT_EQ(value, big);
}

}  // namespace
