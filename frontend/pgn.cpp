// PGN game saving, PGN reading helpers, and FEN and EPD records.
#include "frontend/pgn.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/board.h"
#include "frontend/eco.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/learning.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"

namespace {

// Move text lines hold at most this many characters.
constexpr size_t PgnLineLength = 69;
// A comment in a result text is cut here, so that the result stays one line
// a reader takes.
constexpr size_t ResultCommentLength = 200;

const char* const RosterTags[] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};

bool is_roster_tag(const std::string& tag) {
  for (const char* t : RosterTags)
    if (tag == t) return true;
  return false;
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_line_end(int c) { return c == '\n' || c == '\r'; }

std::string trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%4d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

std::string program_name() { return std::string("Morvek ") + MORVEK_VERSION; }

// The caller's value of the tag, else the default.
std::string tag_or(const PgnTagList& tags, const char* tag, const std::string& fallback) {
  std::string value;
  return find_pgn_tag(tags, tag, value) ? value : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing games

void add_header(PgnTagList& tags, const char* tag, const char* value) { tags.add(PgnTag(tag, value)); }

int find_pgn_tag(const PgnTagList& tags, const char* tag, std::string& value) {
  for (int i = 0; i < tags.count; ++i) {
    if (tags[i].tag == tag) {
      value = tags[i].value;
      return 1;
    }
  }
  value.clear();
  return 0;
}

std::string pgn_escape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      out += ' ';  // tag values are one line of printing characters
    } else {
      out += c;
    }
  }
  return out;
}

std::string pgn_result_text(const char* result) {
  const std::string text = trimmed(result ? result : "");
  size_t end = 0;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  std::string marker = text.substr(0, end);
  std::string comment;
  if (marker == "1-0" || marker == "0-1" || marker == "1/2-1/2" || marker == "*") {
    comment = trimmed(text.substr(end));
  } else {
    marker = "*";
    comment = text;
  }
  // One comment: its own braces dropped, none left inside it.
  if (!comment.empty() && comment.front() == '{') comment.erase(0, 1);
  if (!comment.empty() && comment.back() == '}') comment.pop_back();
  std::string clean;
  for (char c : comment) {
    if (c == '{' || c == '}') continue;
    clean += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  clean = trimmed(clean);
  if (clean.size() > ResultCommentLength) clean = trimmed(clean.substr(0, ResultCommentLength));
  return clean.empty() ? marker : marker + " {" + clean + "}";
}

void fen_counters(const std::string& fen, int& blackToMove, int& halfMoves, int& moveNumber) {
  std::istringstream fields(fen);
  std::string placement, side, castling, ep;
  fields >> placement >> side >> castling >> ep;
  blackToMove = side == "b" ? 1 : 0;
  halfMoves = 0;
  moveNumber = 1;
  long clock = 0, number = 1;
  if (!(fields >> clock >> number)) return;
  if (clock >= 0 && clock <= 9999) halfMoves = int(clock);
  if (number >= 1 && number <= 99999) moveNumber = int(number);
}

int write_pgn(std::ostream& out, const GameHistory& history, const char* result, const PgnTagList& tags) {
  std::string text;
  for (int i = 0; i < tags.count; ++i)
    text += "[" + tags[i].tag + " \"" + pgn_escape(tags[i].value) + "\"]\n";
  text += "\n";

  // Move text: a number before each White move, and before a first move of
  // Black ("12... e5") when the game starts from a set-up position with Black
  // to move, numbered on from its FEN; a line is written before a move that
  // would take it beyond the line length.
  int blackFirst = 0, halfMoves = 0, firstNumber = 1;
  std::string fen;
  if (find_pgn_tag(tags, "FEN", fen)) fen_counters(fen, blackFirst, halfMoves, firstNumber);
  std::string line;
  for (int i = 0; i < history.count; ++i) {
    const std::string& san = history[i].san;
    if (san.empty()) break;          // a move without text (the ponder search's guess) ends the game
    const int ply = i + blackFirst;  // half-moves from White's move of the first number
    const long number = firstNumber + ply / 2;
    char prefix[32] = "";
    if (ply % 2 == 0)
      std::snprintf(prefix, sizeof prefix, "%ld. ", number);
    else if (i == 0)
      std::snprintf(prefix, sizeof prefix, "%ld... ", number);
    if (!line.empty() && line.size() + std::strlen(prefix) + san.size() >= PgnLineLength) {
      text += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += prefix;
    line += san;
  }
  const std::string resultText = pgn_result_text(result);
  if (!line.empty() && resultText.size() + 1 + line.size() > PgnLineLength) {
    text += line + "\n";
    line.clear();
  }
  line += ' ';
  line += resultText;
  text += line + "\n";
  // A blank line ends the game, so that the next one's tags start afresh.
  text += "\n";

  out.clear();  // an earlier failure must not cost this game too
  out << text;
  out.flush();
  if (out.fail() || out.bad()) {
    std::cerr << "warning: error saving game" << std::endl;
    return 0;
  }
  return 1;
}

int store_pgn(std::ostream& out, const GameHistory& history, int enginePlaysBlack, const char* result,
              const PgnTagList& tags) {
  const std::string resultText = pgn_result_text(result && *result ? result : "*");

  PgnTagList roster;
  const std::string event = tag_or(tags, "Event", "?");
  const std::string site = tag_or(tags, "Site", "?");
  const std::string date = tag_or(tags, "Date", today());
  const std::string round = tag_or(tags, "Round", "?");
  add_header(roster, "Event", event.c_str());
  add_header(roster, "Site", site.c_str());
  add_header(roster, "Date", date.c_str());
  add_header(roster, "Round", round.c_str());
  const std::string me = program_name();
  const std::string white = tag_or(tags, "White", enginePlaysBlack ? "?" : me);
  const std::string black = tag_or(tags, "Black", enginePlaysBlack ? me : "?");
  add_header(roster, "White", white.c_str());
  add_header(roster, "Black", black.c_str());
  const std::string marker = resultText.substr(0, resultText.find(' '));
  const std::string res = tag_or(tags, "Result", marker);
  add_header(roster, "Result", res.c_str());
  for (int i = 0; i < tags.count; ++i)
    if (!is_roster_tag(tags[i].tag)) roster.add(tags[i]);

  return write_pgn(out, history, resultText.c_str(), roster);
}

void save_game() {
  if (uci) return;
  if (trace) out_text("# in save_game\n");
  // A game already written as it stands (ended by "result", then "new" or
  // the program's exit) is neither written nor learned from again.
  if (game_moves && game_moves->count > 0 && !game_moves->saved && options.store_games) {
    game_moves->saved = 1;
    // Result learning, also when the game file could not be opened.
    if (options.learning.result_learning && game_log && game_log->getResult() != 3)
      learn_result(computer_plays_white ? White : Black, game_log->getResult(), opponent_rating - rating);
    if (game_file && game_file->is_open()) {
      PgnTagList tags;
      if (eco_classifier) {
        if (trace) out_text("# calling classify\n");
        std::string code, name;
        classify(*eco_classifier, *game_moves, code, name);
        if (!code.empty()) add_header(tags, "ECO", code.c_str());
      }
      const std::string myRating = std::to_string(int(rating));
      const std::string theirRating = std::to_string(int(opponent_rating));
      const char* opponent = opponent_name[0] ? opponent_name : "?";
      if (site_name[0]) add_header(tags, "Site", site_name);
      if (computer_plays_white) {
        add_header(tags, "Black", opponent);
        if (rating != 0) add_header(tags, "WhiteElo", myRating.c_str());
        if (opponent_rating != 0) add_header(tags, "BlackElo", theirRating.c_str());
      } else {
        add_header(tags, "White", opponent);
        if (opponent_rating != 0) add_header(tags, "WhiteElo", theirRating.c_str());
        if (rating != 0) add_header(tags, "BlackElo", myRating.c_str());
      }
      if (start_fen[0]) {
        // Readers take a FEN tag only beside SetUp "1".
        add_header(tags, "SetUp", "1");
        add_header(tags, "FEN", start_fen);
      }
      char control[48];
      std::snprintf(control, sizeof control, "%d+%d", base_minutes * 60 + base_seconds, int(increment));
      add_header(tags, "TimeControl", control);

      const char* result = "*";
      if (game_log && game_log->count > 0) result = (*game_log)[game_log->count - 1].result.c_str();
      store_pgn(*game_file, *game_moves, !computer_plays_white, result, tags);
    }
  }
  if (trace) out_text("# out of save_game\n");
}

// ---------------------------------------------------------------------------
// Reading PGN

int read_pgn_token(std::istream& in, char* buffer, int size) {
  int n = 0;
  auto put = [&](int c) {
    if (n < size - 1) buffer[n++] = char(c);
  };
  auto finish = [&](int kind) {
    if (size > 0) buffer[n < size ? n : size - 1] = '\0';
    return kind;
  };
  int c = in.get();
  while (c != EOF && std::isspace(c)) c = in.get();
  if (c == EOF) return finish(PgnEnd);

  if (c == '{') {
    for (c = in.get(); c != EOF && c != '}'; c = in.get()) put(c);
    return finish(PgnComment);
  }
  if (c == '*') {
    put(c);
    return finish(PgnResult);
  }
  if (c == '#') {
    put(c);
    return finish(PgnMate);
  }
  auto move_char = [](int ch) { return std::isalnum(ch) || ch == '-' || ch == '=' || ch == '+'; };
  if (std::isdigit(c)) {
    std::string token(1, char(c));
    while (in.peek() != EOF && (move_char(in.peek()) || in.peek() == '.' || in.peek() == '/'))
      token += char(in.get());
    for (char t : token) put(t);
    if (token.compare(0, 3, "0-0") == 0) return finish(PgnMove);  // castling with zeros
    if (token.size() > 1 && (token[1] == '-' || token[1] == '/')) return finish(PgnResult);
    return finish(PgnMoveNumber);
  }
  if (std::isalpha(c)) {
    put(c);
    while (in.peek() != EOF && move_char(in.peek())) put(in.get());
    return finish(PgnMove);
  }
  put(c);
  return finish(PgnOther);
}

namespace {

// Parses one tag line: [Name "value"], the value with its escapes undone.
bool parse_tag_line(const std::string& text, std::string& tag, std::string& value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i >= text.size() || text[i] != '[') return false;
  ++i;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const size_t nameStart = i;
  while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '"') ++i;
  tag = text.substr(nameStart, i - nameStart);
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (tag.empty() || i >= text.size() || text[i] != '"') return false;
  value.clear();
  for (++i; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  if (i >= text.size()) return false;
  if (tag == "vent") tag = "Event";  // a first line read without its "E"
  return true;
}

}  // namespace

int read_pgn_tags(std::istream& in, PgnTagList& tags, std::streampos& start) {
  int found = 0;
  std::string text;
  for (;;) {
    const std::streampos here = in.tellg();
    if (!std::getline(in, text)) break;
    std::string tag, value;
    if (parse_tag_line(text, tag, value)) {
      if (found == 0) start = here + std::streamoff(text.find('['));
      tags.add(PgnTag(tag.c_str(), value.c_str()));
      ++found;
    } else if (found > 0) {
      break;  // the line after the tags
    }
  }
  return found;
}

std::string pgn_game_summary(const PgnTagList& tags, int number) {
  std::string white, black, site, round, date, result;
  find_pgn_tag(tags, "White", white);
  find_pgn_tag(tags, "Black", black);
  find_pgn_tag(tags, "Site", site);
  find_pgn_tag(tags, "Round", round);
  find_pgn_tag(tags, "Date", date);
  find_pgn_tag(tags, "Result", result);
  std::string text = white.substr(0, white.find(',')) + " - " + black.substr(0, black.find(','));
  text += ", " + site + ", round " + round + ", " + date.substr(0, 4);
  if (result != "*") text += " " + result;
  text += " (" + std::to_string(number) + ")";
  return text;
}

void index_pgn_games(std::istream& in, std::vector<std::string>& summaries) {
  int number = 0;
  for (;;) {
    PgnTagList tags;
    std::streampos start;
    if (read_pgn_tags(in, tags, start) == 0) break;
    ++number;
    std::string event;
    if (find_pgn_tag(tags, "Event", event)) summaries.push_back(pgn_game_summary(tags, number));
  }
}

namespace {

constexpr int PgnTokenSize = 256;

bool is_termination(const std::string& token) {
  return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// Skips a variation after its "(": nested ones, and comments that may hold
// parentheses, are skipped with it. False at the end of the input.
bool skip_variation(std::istream& in) {
  char buffer[PgnTokenSize];
  int depth = 1;
  while (depth > 0) {
    const int kind = read_pgn_token(in, buffer, sizeof buffer);
    if (kind == PgnEnd) return false;
    if (kind == PgnOther && buffer[0] == '(') ++depth;
    if (kind == PgnOther && buffer[0] == ')') --depth;
    if (kind == PgnOther && buffer[0] == ';') {
      std::string rest;
      std::getline(in, rest);
    }
  }
  return true;
}

}  // namespace

bool PgnGameReader::readTag(PgnGame& game) {
  std::string text = "[";
  bool quoted = false;
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '\n') break;  // a tag pair stands on one line
    text += char(c);
    if (quoted && c == '\\') {
      const int next = in.get();
      if (next == EOF || next == '\n') break;
      text += char(next);
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ']' && !quoted) {
      break;
    }
  }
  std::string tag, value;
  if (text.back() != ']' || !parse_tag_line(text, tag, value)) return false;
  game.tags.add(PgnTag(tag.c_str(), value.c_str()));
  return true;
}

int PgnGameReader::next(PgnGame& game) {
  game.tags.count = 0;
  game.moves.clear();
  game.result = "*";
  game.error.clear();
  auto fault = [&](const std::string& why) {
    if (game.error.empty()) game.error = why;
  };
  bool started = false;   // anything of the game was read
  bool moveText = false;  // the game's move text has begun
  char buffer[PgnTokenSize];
  for (;;) {
    if (tagOpen) {
      tagOpen = false;
      started = true;
      if (!readTag(game)) fault("a broken tag pair");
      continue;
    }
    const int kind = read_pgn_token(in, buffer, sizeof buffer);
    const std::string token = buffer;
    switch (kind) {
      case PgnEnd:
        // A last game without its termination marker keeps what it has.
        return started ? 1 : 0;
      case PgnResult:
        // A result that is none of the four still ends the game.
        if (is_termination(token))
          game.result = token;
        else
          fault("an unreadable result \"" + token + "\"");
        return 1;
      case PgnMoveNumber: {
        // A move may follow its number without a blank (12.e4, 12...Nf6).
        started = moveText = true;
        // Digits alone are a move number without its dot, or a NAG's number.
        const size_t dot = token.find_last_of('.');
        if (dot != std::string::npos && dot + 1 < token.size()) game.moves.push_back(token.substr(dot + 1));
        break;
      }
      case PgnMove:
        started = moveText = true;
        game.moves.push_back(token);
        break;
      case PgnComment:
      case PgnMate:
        started = true;
        break;
      default:  // PgnOther: one character
        started = true;
        if (token == "[") {
          if (moveText) {
            // The next game begins: this one had no termination marker.
            tagOpen = true;
            return 1;
          }
          if (!readTag(game)) fault("a broken tag pair");
        } else if (token == "(") {
          moveText = true;
          if (!skip_variation(in)) fault("a variation without its end");
        } else if (token == ";" || token == "%") {
          std::string rest;
          std::getline(in, rest);  // a comment or an escape to the end of the line
        } else if (token == "$" || token == "!" || token == "?" || token == "." || token == ")" ||
                   token == "-") {
          // Annotations; a stray ")" or "--" (a null move) is checked by the
          // replay of the moves around it.
        } else {
          fault("the unexpected text \"" + token + "\"");
        }
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// FEN and EPD

int read_fen_stream(std::istream& in, Board& board) {
  in >> board;
  if (in.fail() || in.bad()) return 0;
  // The game starts here: no earlier position counts for repetitions or the
  // fifty-move rule.
  board.state.reversiblePlies = 0;
  board.repList[0] = board.state.hashCode;
  board.repListTop = board.repList + 1;
  return 1;
}

int write_fen_line(std::ostream& out, const Board& board) {
  write_fen(board, out, 1);
  out << '\n';
  return out.good() ? 1 : 0;
}

void EpdRecord::clear() {
  pairs.clear();
  error.clear();
}

void EpdRecord::add(const std::string& opcode, const std::string& operand) {
  pairs.emplace_back(opcode, operand);
}

int EpdRecord::getData(int index, std::string& opcode, std::string& operand) const {
  if (index < 0 || index >= int(pairs.size())) return 0;
  opcode = pairs[size_t(index)].first;
  operand = pairs[size_t(index)].second;
  return 1;
}

int EpdRecord::getValue(const char* opcode, std::string& operand) const {
  for (const auto& pair : pairs) {
    if (pair.first == opcode) {
      operand = pair.second;
      return 1;
    }
  }
  return 0;
}

int EpdRecord::hasOpcode(const char* opcode) const {
  for (const auto& pair : pairs)
    if (pair.first == opcode) return 1;
  return 0;
}

namespace {

// The operations after the position, from the rest of one line.
void read_epd_operations(std::istream& in, EpdRecord& record) {
  for (;;) {
    int c = in.get();
    while (c != EOF && (is_blank(c) || is_line_end(c))) c = in.get();
    if (c == EOF || c == '\0') return;

    std::string opcode;
    while (c != EOF && !std::isspace(c) && c != ';' && int(opcode.size()) < EpdOpcodeLength) {
      opcode += char(c);
      c = in.get();
    }
    while (c != EOF && is_blank(c)) c = in.get();

    std::string operand;
    if (c == '"') {
      operand += '"';
      for (c = in.get(); c != EOF && c != '"'; c = in.get()) operand += char(c);
      if (c == EOF) {
        record.error = "Missing end quote in EPD record";
        return;
      }
      operand += '"';
      c = in.get();
    } else {
      while (c != EOF && c != ';') {
        operand += char(c);
        c = in.get();
      }
      // Blanks before the ";" are not part of the operand.
      while (!operand.empty() && std::isspace(static_cast<unsigned char>(operand.back()))) operand.pop_back();
    }
    if (!opcode.empty() && !operand.empty()) record.add(opcode, operand);
    while (c != EOF && c != ';') c = in.get();
    if (c == EOF) return;
  }
}

}  // namespace

int read_epd_record(std::istream& in, Board& board, EpdRecord& record) {
  record.clear();
  if (in.peek() == EOF) return 0;
  // One record is one line; reading it whole first keeps the position reader
  // and the operations within it, whatever the line holds.
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();

  std::istringstream text(line);
  Board position;
  text >> position;
  if (text.fail() || text.bad()) {
    record.error = "Bad EPD record: FEN board description missing or invalid";
    return 1;
  }
  read_epd_operations(text, record);
  if (record.error.empty()) board = position;
  return 1;
}
