// Move text, take-back, edit mode, xboard options and the draw-offer test.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/driver.h"
#include "frontend/gameactions.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/history.h"
#include "frontend/movetext.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using test_support::board_from;
using test_support::init_core_tables;

// The FEN reader needs the tables.
const bool tables_ready = (init_core_tables(), true);

const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// White may castle either way and promote on b8.
const char* const Castles = "4k3/1P6/8/8/8/8/8/R3K2R w KQ - 0 1";

TEST(MoveText, RecognisedAndParsedOnlyAsLegalMoves) {
  struct Case {
    const char* fen;
    const char* text;
    int looksLikeMove;
    const char* parsed;  // coordinates of the move it names, "" for none
  };
  const Case cases[] = {
      {Start, "e2e4", 1, "e2e4"},
      {Start, "e4", 1, "e2e4"},
      {Start, "Nf3", 1, "g1f3"},
      // The shape of a coordinate move is enough to be taken as move text...
      {Start, "z9a0", 1, ""},
      // ...but only a legal move comes back.
      {Start, "e2e5", 1, ""},
      {Start, "foo", 0, ""},
      {Start, "", 0, ""},
      {Castles, "o-o", 1, "e1g1"},
      {Castles, "O-O", 1, "e1g1"},
      {Castles, "O-O-O", 1, "e1c1"},
      {Castles, "b7b8q", 1, "b7b8q"},
      {Castles, "b7b8n", 1, "b7b8n"},
      {Castles, "b8=Q", 1, "b7b8q"},
  };
  for (const Case& c : cases) {
    const Board board = board_from(c.fen);
    EXPECT_EQ(text_is_move(board, c.text), c.looksLikeMove) << c.text;
    const Move m = text_to_move(board, c.text);
    char text[8] = "";
    if (!IsNull(m)) uci_image(m, text);
    EXPECT_STREQ(text, c.parsed) << c.text;
  }
}

TEST(MoveText, ProtocolTextOfOurMoves) {
  const Board board = board_from(Castles);
  struct Case {
    const char* move;
    const char* xboard;
    const char* uci;
  };
  const Case cases[] = {
      {"O-O", "O-O", "e1g1"},
      {"O-O-O", "O-O-O", "e1c1"},
      {"b8=Q", "b7b8q", "b7b8q"},
      {"Ra2", "a1a2", "a1a2"},
  };
  for (const Case& c : cases) {
    const Move m = text_to_legal_move(board, c.move);
    ASSERT_FALSE(IsNull(m)) << c.move;
    char text[16];
    move_image(board, m, text, 0);
    EXPECT_STREQ(text, c.xboard) << c.move;
    move_image(board, m, text, 1);
    EXPECT_STREQ(text, c.uci) << c.move;
  }
}

TEST(MoveText, MoveNumbersAndUsermoveAreCleanedOff) {
  struct Case {
    const char* line;
    const char* text;
    bool usermove;
  };
  const Case cases[] = {
      {"e4", "e4", false},
      {"1. e4", "e4", false},
      {"12...Nf6", "Nf6", false},
      {"1e4", "e4", false},
      {"1. e4 e5", "e4", false},
      {"123", "123", false},  // no letter: used as it stands
      {"usermove e2e4", "e2e4", true},
      {"usermove 1.e4 junk", "e4", true},
      {"usermove", "", true},
  };
  for (const Case& c : cases) {
    char out[MoveImageLength];
    EXPECT_EQ(line_move_text(c.line, out, MoveImageLength), c.usermove) << c.line;
    EXPECT_STREQ(out, c.text) << c.line;
    // In place, as the input-line handler cleans its copy of a line.
    char same[MoveImageLength];
    copy_text(same, c.line, MoveImageLength);
    if (!c.usermove) {
      clean_move_text(same, same, MoveImageLength);
      EXPECT_STREQ(same, c.text) << c.line;
    }
  }
  // A text longer than the buffer is cut at its bound.
  char small[4];
  clean_move_text("1. abcdefgh", small, int(sizeof small));
  EXPECT_STREQ(small, "abc");
}

TEST(MoveText, XboardOptions) {
  const Options saved = options;
  struct Case {
    const char* text;
    int canResign;
    uint64_t hashBytes;
  };
  const Case cases[] = {
      {"search.can_resign=true", 1, 1000},
      {"search.can_resign=false", 0, 1000},
      {"search.hash_table_size=1000000", 1, 1000000},
      {"search.hash_table_size=1000000 trailing words", 1, 1000000},
      {"search.hash_table_size=12M", 1, 1000},                      // no suffixes
      {"search.hash_table_size=99999999999999999999999", 1, 1000},  // does not fit
      {"search.hash_table_size", 1, 1000},                          // no "="
      {"no.such.option=1", 1, 1000},
  };
  for (const Case& c : cases) {
    options.search.can_resign = 1;
    options.search.hash_table_size = 1000;
    set_xboard_option(c.text);
    EXPECT_EQ(options.search.can_resign, c.canResign) << c.text;
    EXPECT_EQ(options.search.hash_table_size, c.hashBytes) << c.text;
  }
  // Settings-file keys that xboard is not offered stay as they are.
  options.search.ncpus = 1;
  options.book.book_enabled = 1;
  set_xboard_option("search.ncpus=3");
  set_xboard_option("book.book_enabled=false");
  EXPECT_EQ(options.search.ncpus, 1);
  EXPECT_EQ(options.book.book_enabled, 1);
  options = saved;
}

TEST(MoveText, EditModeSetsPiecesAndCastlingFromThePieces) {
  struct Case {
    const char* lines;
    const char* fen;  // "" when the edit is refused
  };
  const Case cases[] = {
      {"#\nKe1\nRa1\nc\nke8\n.\n", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
      {"#\nKe1\nRa1\nRh1\nc\nke8\nrh8\n.\n", "4k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1"},
      // The letter's case does not choose the colour; "black" and "white" do.
      {"#\nke2\nblack\nKe7\nPd7\nwhite\nqd1\n.\n", "8/3pk3/8/8/8/8/4K3/3Q4 w - - 0 1"},
      // Lines of another form are ignored; the end of input ends the mode.
      {"#\nKe1\nXx9\nK\nc\nke8", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      // Two white kings: not a position, the board stays as it was.
      {"#\nKe1\nKe2\nc\nke8\n.\n", ""},
  };
  for (const Case& c : cases) {
    Board board = board_from(Start);
    std::istringstream in(c.lines);
    testing::internal::CaptureStdout();
    edit_position(in, board);
    const std::string out = testing::internal::GetCapturedStdout();
    std::ostringstream fen;
    write_fen(board, fen, 1);
    if (*c.fen) {
      EXPECT_EQ(fen.str(), c.fen) << c.lines;
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(fen.str(), Start) << c.lines;
      EXPECT_EQ(out, "tellusererror Illegal position\n");
    }
  }
}

// undo_move takes back the game log's last record on the board and in the
// history, however the move was made.
TEST(MoveText, TakeBackOfTheGameRecords) {
  init_core_tables();
  const Options saved = options;
  options.log.enabled = 0;
  GameLog* savedLog = game_log;
  GameHistory* savedMoves = game_moves;
  game_log = new GameLog();
  game_moves = new GameHistory();

  Board board;
  undo_move(board);  // nothing to take back
  std::ostringstream fen;
  write_fen(board, fen, 1);
  EXPECT_EQ(fen.str(), Start);

  execute_move(board, text_to_legal_move(board, "e4"));
  execute_move(board, text_to_legal_move(board, "c5"));
  game_end = 1;
  undo_move(board);
  EXPECT_EQ(game_log->current, 1);
  EXPECT_EQ(game_moves->count, 1);
  EXPECT_STREQ(last_move_image, "e4");
  EXPECT_EQ(int(game_end), 0);
  undo_move(board);
  EXPECT_EQ(game_log->current, 0);
  EXPECT_EQ(game_moves->count, 0);
  EXPECT_TRUE(IsNull(last_move));
  EXPECT_STREQ(last_move_image, "");
  fen.str("");
  write_fen(board, fen, 1);
  EXPECT_EQ(fen.str(), Start);

  delete game_log;
  delete game_moves;
  game_log = savedLog;
  game_moves = savedMoves;
  options = saved;
}

TEST(MoveText, DrawOffers) {
  const Options saved = options;
  options.search.use_tablebases = 0;
  struct Case {
    const char* name;
    const char* fen;
    int engineWhite, lastScore, inc, ownTime, oppTime, myRating, theirRating;
    int accepted;
  };
  // Without a search manager the draw score is 0, so with ratings the offer
  // is taken when -last_score is above the threshold 75 - (mine - theirs) / 2.
  const Case cases[] = {
      {"no search yet", Start, 0, 10000, 0, 10000, 10000, 0, 0, 0},
      {"the opponent is short of time", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 0, 6000, 5999, 0, 0, 0},
      {"no mating material of ours", "4k3/8/8/8/8/8/8/2N1K2R w - - 0 1", 0, 300, 0, 1000, 9000, 0, 0, 1},
      {"a pawn of ours keeps it going", "4k3/4p3/8/8/8/8/8/4K2R w - - 0 1", 0, -50, 0, 1000, 9000, 0, 0, 0},
      {"even pawnless ending", "4k2r/8/8/8/8/8/8/4K2R w - - 0 1", 1, 99, 0, 1000, 9000, 0, 0, 1},
      {"pawnless ending, but we are better", "4k2r/8/8/8/8/8/8/4K2R w - - 0 1", 1, 100, 0, 1000, 9000, 0, 0,
       0},
      {"no ratings", Start, 0, -500, 0, 1000, 9000, 0, 0, 0},
      {"stronger opponent: threshold 175, losing by 200", Start, 0, -200, 0, 1000, 9000, 2000, 2200, 1},
      {"stronger opponent: threshold 175, losing by 150", Start, 0, -150, 0, 1000, 9000, 2000, 2200, 0},
      {"weaker opponent: threshold -25, ahead by 20", Start, 0, 20, 0, 1000, 9000, 2200, 2000, 1},
      {"weaker opponent: threshold -25, ahead by 30", Start, 0, 30, 0, 1000, 9000, 2200, 2000, 0},
      {"an increment lets a short clock decide nothing", Start, 0, -200, 2, 6000, 100, 2000, 2200, 1},
  };
  for (const Case& c : cases) {
    Board board = board_from(c.fen);
    computer_plays_white = c.engineWhite;
    last_score = c.lastScore;
    increment = c.inc;
    time_left = c.ownTime;
    opponent_time = c.oppTime;
    rating = c.myRating;
    opponent_rating = c.theirRating;
    EXPECT_EQ(accept_draw(board), c.accepted) << c.name;
  }
  computer_plays_white = 0;
  last_score = 10000;
  increment = 0;
  time_left = 0;
  opponent_time = 0;
  rating = 0;
  opponent_rating = 0;
  options = saved;
}

// After our move, xboard hears a mate claim only when the board shows the
// mate: a search cut off early may leave a mate score for a move that does
// not mate, and xboard forfeits a false claim.
TEST(SendMove, MateIsClaimedOnlyWhenTheBoardShowsIt) {
  struct Case {
    const char* fen;
    const char* move;
    int score;
    bool claim;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 9999, true},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a5", 10000, false},
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a5", 9999, false},
  };
  const int savedUci = uci, savedProtover = protover_seen, savedWhite = computer_plays_white;
  GameLog* savedLog = game_log;
  GameHistory* savedMoves = game_moves;
  uci = 0;
  protover_seen = 1;
  computer_plays_white = 1;
  game_log = nullptr;
  game_moves = nullptr;
  for (const Case& c : cases) {
    Board board = board_from(c.fen);
    const Move m = text_to_move(board, c.move);
    ASSERT_FALSE(IsNull(m)) << c.move;
    Statistics stats;
    stats.clear();
    stats.value = c.score;
    game_end = 0;
    testing::internal::CaptureStdout();
    send_move(board, m, stats);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find(std::string("move ") + c.move), 0u) << out;
    EXPECT_EQ(out.find("1-0 {White mates}") != std::string::npos, c.claim) << c.move << ": " << out;
    EXPECT_EQ(game_end != 0, c.claim) << c.move;
  }
  game_end = 0;
  uci = savedUci;
  protover_seen = savedProtover;
  computer_plays_white = savedWhite;
  game_log = savedLog;
  game_moves = savedMoves;
  delete ponder_board;
  ponder_board = nullptr;
}

}  // namespace
