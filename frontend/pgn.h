// PGN and EPD files: saving finished games to the PGN game file, reading the
// position of a "setboard" line, and reading EPD test records.
//
// Games are written as export-style PGN that any reader takes back: tag
// values escaped, move text wrapped at 69 characters, a blank line after
// each game.
#pragma once

#include <ios>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "frontend/history.h"

class Board;

using PgnTagList = GrowArray<PgnTag>;

// ---------------------------------------------------------------------------
// Writing games

// Appends the current game to the game file (xboard only, when games are
// stored and the game has moves), after result learning. Called at the end
// of every game: "result", "new" and program exit.
void save_game();

// Writes one game with the seven roster tags (Event, Site, Date, Round,
// White, Black, Result: from the caller's list, else defaults) followed by
// the caller's other tags in their order. enginePlaysBlack decides which
// colour gets the program's name by default. 1 on success.
int store_pgn(std::ostream& out, const GameHistory& history, int enginePlaysBlack, const char* result,
              const PgnTagList& tags);

// Writes one game: its tags in the given order, the move text and the result.
// 1 on success; after a failed write "warning: error saving game" goes to
// the error stream and the result is 0.
int write_pgn(std::ostream& out, const GameHistory& history, const char* result, const PgnTagList& tags);

void add_header(PgnTagList& tags, const char* tag, const char* value);

// The side to move (1 for Black), the half-move clock and the move number of
// a FEN text; 0 and 1 for counters that are missing or out of range.
void fen_counters(const std::string& fen, int& blackToMove, int& halfMoves, int& moveNumber);

// The value of the first pair with the tag: 1 and the value, else 0 and "".
int find_pgn_tag(const PgnTagList& tags, const char* tag, std::string& value);

// A result text made fit for PGN move text: the termination marker ("1-0",
// "0-1", "1/2-1/2" or "*"; "*" for anything else) and, when the text says
// more, the rest as one brace comment ("1-0 {White mates}").
std::string pgn_result_text(const char* result);

// A tag value as it stands between the quotes: backslash and double quote
// escaped, control characters replaced by blanks.
std::string pgn_escape(const std::string& value);

// ---------------------------------------------------------------------------
// Reading PGN (kept for tools and tests; the engine itself reads no PGN)

enum PgnToken {
  PgnMoveNumber = 0,  // digits and dots
  PgnMove = 1,        // SAN, or castling with letters O or zeros
  PgnResult = 2,      // "*", 1-0, 0-1, 1/2-1/2
  PgnComment = 3,     // a brace comment, braces removed
  PgnOther = 4,       // any other single character
  PgnMate = 5,        // "#"
  PgnEnd = 6          // end of input
};

// Reads one token after white space into buffer (cut to size - 1 characters).
int read_pgn_token(std::istream& in, char* buffer, int size);

// Reads the tag lines of the next game, noting where its first "[" stands;
// returns the number of tags read (0 at the end of the input).
int read_pgn_tags(std::istream& in, PgnTagList& tags, std::streampos& start);

// One line describing a game: players (up to the first comma), site, round,
// year, result and the number given.
std::string pgn_game_summary(const PgnTagList& tags, int number);

// A summary line for every game of the stream that has an Event tag.
void index_pgn_games(std::istream& in, std::vector<std::string>& summaries);

// One game as read from a PGN file: its tags, the move texts of its main
// line (comments, variations and annotations left out) and its termination
// marker.
struct PgnGame {
  PgnGame() = default;
  PgnGame(const PgnGame&) = delete;
  PgnGame& operator=(const PgnGame&) = delete;

  PgnTagList tags;
  std::vector<std::string> moves;
  std::string result;  // "1-0", "0-1", "1/2-1/2" or "*" (also when the marker is missing)
  std::string error;   // why the game's text cannot be read; empty when it can
};

// Reads the games of a PGN stream one after the other. A game that is not
// well formed is still returned, with its error text set, and the reader
// goes on with the next game.
class PgnGameReader {
 public:
  explicit PgnGameReader(std::istream& input) : in(input) {}
  virtual ~PgnGameReader() = default;
  PgnGameReader(const PgnGameReader&) = delete;
  PgnGameReader& operator=(const PgnGameReader&) = delete;

  // 1 and the next game, or 0 at the end of the input.
  int next(PgnGame& game);

 private:
  // Reads a tag pair after its "[" into the game; false when it is broken.
  bool readTag(PgnGame& game);

  std::istream& in;
  bool tagOpen = false;  // the "[" of the next game's first tag was read already
};

// ---------------------------------------------------------------------------
// FEN and EPD

// Reads the four FEN fields of a position into the board, which then counts
// repetitions and the fifty-move rule from this position on. 1 when the
// position was read; the board is unchanged otherwise.
int read_fen_stream(std::istream& in, Board& board);

// The board's FEN and a line end; 1 when the stream is good.
int write_fen_line(std::ostream& out, const Board& board);

// The operations of one EPD record, as (opcode, operand) pairs in the order
// read; quoted operands keep their quotes.
class EpdRecord {
 public:
  EpdRecord() = default;
  virtual ~EpdRecord() = default;
  EpdRecord(const EpdRecord&) = delete;
  EpdRecord& operator=(const EpdRecord&) = delete;

  void clear();
  void add(const std::string& opcode, const std::string& operand);
  int size() const { return int(pairs.size()); }
  // 1 and the pair at index, or 0 when there is none.
  int getData(int index, std::string& opcode, std::string& operand) const;
  // 1 and the operand of the first pair with the opcode, else 0.
  int getValue(const char* opcode, std::string& operand) const;
  int hasOpcode(const char* opcode) const;

  std::string error;  // empty when the record was read without error

 private:
  std::vector<std::pair<std::string, std::string>> pairs;
};

// Longest opcode kept; a longer word is cut and its rest read as the operand.
constexpr int EpdOpcodeLength = 19;

// Reads one EPD record (one line) into the board and the record. 0 at the end
// of the input (no record); otherwise 1, with the record's error text set
// when the line is not a usable record ("Bad EPD record: FEN board
// description missing or invalid", "Missing end quote in EPD record"). The
// board is changed only by a valid position. The whole line is consumed.
int read_epd_record(std::istream& in, Board& board, EpdRecord& record);
