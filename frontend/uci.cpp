// The UCI command set and the UCI half of the input-line handler. The
// thinking output and the reply line are in uci_output.cpp. The rules for
// lines that arrive during a search and for held replies are described in
// uci.h.
#include "frontend/uci.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "frontend/driver.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/history.h"
#include "frontend/inputline.h"
#include "frontend/movetext.h"
#include "frontend/options.h"
#include "frontend/text.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "frontend/uci_internal.h"
#include "search/hash.h"
#include "search/manager.h"

Move find_legal_move(const Board& position, int start, int dest, int promotion) {
  Board board(position);
  Move moves[MaxMoves];
  const int n = generate_legal_moves(board, moves);
  for (int i = 0; i < n; ++i) {
    if (StartSquare(moves[i]) == start && DestSquare(moves[i]) == dest && PromoteTo(moves[i]) == promotion)
      return moves[i];
  }
  return NullMove;
}

namespace {

constexpr uint64_t MiB = 1048576;

// The longest word we keep from "go" and from a "position" move list; longer
// words are read whole but never match anything.
constexpr int WordCapacity = 64;

// The hash size in effect when "uci" was first seen: the default we announce
// is the one the engine really runs with (settings file or "-H" included).
int announced_hash_mib = 0;

// A reply that waits for "stop" or "ponderhit" (bestmove_held is then set),
// with the record of its search and a copy of the position it was searched
// on. Used by the UCI commands on the main thread only.
enum HeldKind { HeldNone = 0, HeldSearch = 1, HeldPonder = 2 };
class UciReplyHold {
 public:
  void hold(int heldKind, const Board& board, Move heldMove, const Statistics& heldStats);
  // Sends the held reply, if any.
  void send(Board& board);
  bool holds_ponder_reply() const { return kind == HeldPonder; }

 private:
  int kind = HeldNone;
  Move move = NullMove;
  Statistics stats;
  std::unique_ptr<Board> searched;
};
UciReplyHold reply_hold;

// Set while the input-line handler runs a line through the command
// interpreter, that is while a search is running on this engine.
std::atomic<int> in_search_handler{0};

// Set when a line other than "stop" or "ponderhit" ended the running search
// ("position", "ucinewgame", "quit"): its reply goes out at once, before that
// line runs, and is never held for a "stop" that may not come.
std::atomic<int> search_cut{0};

const char* skip_blanks(const char* p) {
  while (*p != '\0' && std::isspace((unsigned char)*p)) ++p;
  return p;
}

// Reads the next blank-delimited word at p into word (at most capacity - 1
// characters; a longer word is read whole and marked in *tooLong). False at
// the end of the text.
bool read_word(const char*& p, char* word, int capacity, bool* tooLong = nullptr) {
  p = skip_blanks(p);
  if (*p == '\0') return false;
  int n = 0;
  bool cut = false;
  while (*p != '\0' && !std::isspace((unsigned char)*p)) {
    if (n < capacity - 1)
      word[n++] = *p;
    else
      cut = true;
    ++p;
  }
  word[n] = '\0';
  if (tooLong) *tooLong = cut;
  return true;
}

// The line without blanks around it ("isready " is still "isready"); copied
// only when there is something to cut.
const char* trimmed(const char* line, std::string& storage) {
  const char* begin = skip_blanks(line);
  size_t n = std::strlen(begin);
  while (n > 0 && std::isspace((unsigned char)begin[n - 1])) --n;
  if (begin == line && begin[n] == '\0') return line;
  storage.assign(begin, n);
  return storage.c_str();
}

bool equal_nocase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  }
  return *a == *b;
}

// A number word of "go": leading digits as the C library reads them, 0 when
// there are none; saturated to the int range.
long long go_number(const char* word) {
  long long v = 0;
  if (!scan_number(word, v)) return 0;
  return v;
}

// A move of a "position" list in coordinate form (e2e4, e7e8q), checked
// against the legal moves; NullMove when it is not one of them.
Move parse_position_move(const Board& board, const char* word) {
  if (std::strlen(word) < 4) return NullMove;
  const Square start = parse_square(word);
  const Square dest = parse_square(word + 2);
  if (start == InvalidSquare || dest == InvalidSquare) return NullMove;
  int promotion = Empty;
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
  return find_legal_move(board, start, dest, promotion);
}

// ---------------------------------------------------------------------------
// Replies

// The final lines and the reply. A reply that the GUI plays is recorded as
// our move (game log, board, game history). Any other - a ponder search
// whose predicted move was not played, a reply for a position the board no
// longer holds - is only written: it is no move of the game.
void send_reply(Board& board, Move move, Statistics& stats, bool played) {
  multipv_table.write_final_lines(stats);
  if (played) {
    send_move(board, move, stats);
  } else {
    Board after(board);
    if (!IsNull(move)) after.doMove(move);
    uci_send_move(after, move, stats);
  }
  uci_stop_count = 0;
  ponderhit_count = 0;
}

void UciReplyHold::hold(int heldKind, const Board& board, Move heldMove, const Statistics& heldStats) {
  bestmove_held = 1;
  kind = heldKind;
  move = heldMove;
  stats = heldStats;
  searched.reset(new Board(board));
}

// Sends the held reply. It is played on the board only when the board still
// holds the position it was searched on and, for a ponder search, the
// predicted move was played ("ponderhit"); otherwise it is just written.
void UciReplyHold::send(Board& board) {
  if (!bestmove_held) return;
  bestmove_held = 0;
  const int sentKind = kind;
  kind = HeldNone;
  std::unique_ptr<Board> position = std::move(searched);
  if (position) {
    const bool sameBoard =
        position->hashCode() == board.hashCode() && position->sideToMove() == board.sideToMove();
    const bool played = sameBoard && (sentKind != HeldPonder || ponderhit_count != 0);
    send_reply(played ? board : *position, move, stats, played);
  }
  if (sentKind == HeldPonder) ponder_move = NullMove;
}

// The search gives no move for a root that is drawn by rule (repetition,
// insufficient material) although moves may exist. A UCI game goes on until
// the GUI ends it, so we answer with a legal move instead of a null move.
Move move_for_drawn_root(Board& board, Move move, const Statistics& stats) {
  if (!IsNull(move) || stats.state != DrawnAtRoot) return move;
  Move moves[MaxMoves];
  Board copy(board);
  return generate_legal_moves(copy, moves) > 0 ? moves[0] : move;
}

// Move text on a line of its own (also after "usermove"). Under UCI the GUI
// sets every position with "position"; the xboard game flow would play the
// move, search, and answer with a "bestmove" that nobody asked for.
bool is_move_text(const char* line, const Board& board) {
  if (line_begins(line, "usermove")) return true;
  char cleaned[MoveImageLength];
  clean_move_text(line, cleaned, MoveImageLength);
  return cleaned[0] != '\0' && text_is_move(board, cleaned);
}

// ---------------------------------------------------------------------------
// "setoption"

void info_string(const std::string& text) { out_printf("info string %s\n", text.c_str()); }

// A number option value: false (with a message) when it is not a number;
// otherwise clamped to lo..hi, with a message when that changed it. With
// clamp false a value outside lo..hi is refused instead (false, with a
// message): the option keeps its value.
bool option_number(const char* name, const std::string& value, int lo, int hi, int& result,
                   bool clamp = true) {
  long long v = 0;
  if (!parse_number(value.c_str(), v)) {
    info_string(std::string("ignoring setoption ") + name + ": value '" + value + "' is not a number");
    return false;
  }
  if (v < lo || v > hi) {
    const std::string range = " is out of range " + std::to_string(lo) + ".." + std::to_string(hi);
    if (!clamp) {
      info_string(std::string(name) + " " + value + range + ", ignored");
      return false;
    }
    const int clamped = v < lo ? lo : hi;
    info_string(std::string(name) + " " + value + range + ", using " + std::to_string(clamped));
    v = clamped;
  }
  result = int(v);
  return true;
}

// The default and range that "uci" announces for a spin and that "setoption"
// applies. Hash and Threads announce the value the engine runs with
// (settings file or "-H"/"-c" included); Hash widens its range to hold it.
void spin_range(const OptionDef& def, int& dflt, int& lo, int& hi) {
  dflt = def.uciDefault;
  lo = def.uciMin;
  hi = def.uciMax;
  if (def.uciEffect == UciEffect::ResizeHash) {
    dflt = announced_hash_mib;
    if (dflt < lo) lo = dflt;
    if (dflt > hi) hi = dflt;
  } else if (def.uciEffect == UciEffect::SetThreads) {
    dflt = clamp_thread_count(options.search.ncpus);
  }
}

const OptionDef* find_uci_option(const char* name) {
  for (int i = 0; i < option_table_size; ++i) {
    const OptionDef& def = option_table[i];
    if (def.uciName && equal_nocase(name, def.uciName)) return &def;
  }
  return nullptr;
}

// Options that the running search reads: "setoption" of them waits for the
// search to end.
bool changes_running_search(const OptionDef& def) {
  return def.uciEffect == UciEffect::ResizeHash || def.uciEffect == UciEffect::SetThreads ||
         def.uciEffect == UciEffect::ResetMultiPv;
}

// Splits "setoption name <id> [value <x>]". The name runs up to the word
// "value"; the value is the rest of the line without surrounding blanks.
bool split_setoption(const char* line, std::string& name, std::string& value) {
  const char* p = line + std::strlen("setoption");
  char word[WordCapacity];
  if (!read_word(p, word, WordCapacity) || std::strcmp(word, "name") != 0) return false;
  name.clear();
  value.clear();
  for (;;) {
    const char* before = p;
    if (!read_word(p, word, WordCapacity)) break;
    if (std::strcmp(word, "value") == 0) {
      const char* v = skip_blanks(p);
      value = v;
      while (!value.empty() && std::isspace((unsigned char)value.back())) value.pop_back();
      break;
    }
    const char* start = skip_blanks(before);
    if (!name.empty()) name += ' ';
    name.append(start, size_t(p - start));
  }
  return !name.empty();
}

bool is_true(const std::string& value) { return equal_nocase(value.c_str(), "true"); }

void set_option(const char* line) {
  std::string name, value;
  if (!split_setoption(line, name, value)) return;
  const OptionDef* def = find_uci_option(name.c_str());
  if (!def) return;
  if (def->uciEffect == UciEffect::ResizeHash && announced_hash_mib == 0)
    announced_hash_mib = int(options.search.hash_table_size / MiB);
  void* field = def->field ? def->field(options) : nullptr;
  if (std::strcmp(def->uciType, "check") == 0) {
    const bool on = is_true(value);
    if (def->uciEffect == UciEffect::Ponder) {
      easy = on ? 0 : 1;
    } else {
      *static_cast<int*>(field) = on ? 1 : 0;
    }
    return;
  }
  if (std::strcmp(def->uciType, "string") == 0) {
    *static_cast<std::string*>(field) = value;
    if (def->uciEffect == UciEffect::EnableTablebases) options.search.use_tablebases = 1;
    return;
  }
  int dflt = 0, lo = 0, hi = 0, n = 0;
  spin_range(*def, dflt, lo, hi);
  if (!option_number(def->uciName, value, lo, hi, n, !def->uciRefuseOutOfRange)) return;
  if (def->type == OptionType::Size) {
    uint64_t& bytes = *static_cast<uint64_t*>(field);
    const uint64_t wanted = uint64_t(n) * def->uciUnit;
    if (def->uciEffect != UciEffect::ResizeHash) {
      bytes = wanted;
    } else if (wanted != bytes) {
      bytes = wanted;
      HashTable::resize(wanted);
    }
    return;
  }
  int& number = *static_cast<int*>(field);
  if (def->uciEffect == UciEffect::SetThreads) {
    if (n != number) {
      number = n;
      if (search_manager) search_manager->setThreadCount(n);
    }
    return;
  }
  number = n;
  if (def->uciEffect == UciEffect::ResetMultiPv) {
    current_stats.multiPvIndex = 0;
    multipv_lines[0] = MultiPVLine(current_stats);
  }
}

// ---------------------------------------------------------------------------
// "position"

// Under UCI every "position" replaces the board, but the game log's records
// must go on describing the moves that led to it: a take-back ("undo",
// "remove") replays them backwards, and records of another position would
// corrupt the board. Records that match the new move list are kept (our own
// moves keep their scores); from the first difference on, the moves as given
// are recorded instead, without lines in the log file.
class LogSync {
 public:
  void move(const Board& before, Move move) {
    if (!game_log) return;
    GameLog& log = *game_log;
    if (matching && next < log.current && MovesEqual(log[next].move, move) &&
        log[next].stateBefore.hashCode == before.state.hashCode) {
      ++next;
      return;
    }
    matching = false;
    log.current = next;
    char san[16];
    san_image(before, move, san);
    log.addMove(before, move, san, nullptr, nullptr, 0);
    ++next;
  }
  // The records after the last move of the list no longer belong to the game.
  void finish() {
    if (!game_log) return;
    game_log->current = next;
    if (game_log->count > next) game_log->count = next;
  }

 private:
  int next = 0;
  bool matching = true;
};

void set_position(const char* line, Board& board) {
  ponder_move = NullMove;
  const char* p = skip_blanks(line + std::strlen("position"));
  const char* list = nullptr;
  if (line_begins(p, "startpos")) {
    board.reset();
    if (game_moves) game_moves->count = 0;
    list = p + std::strlen("startpos");
  } else if (line_begins(p, "fen")) {
    const char* fen = skip_blanks(p + 3);
    const char* moves = std::strstr(fen, "moves");
    std::string text(fen, moves ? size_t(moves - fen) : std::strlen(fen));
    if (!read_fen(board, text.c_str())) {
      if (trace) out_text("# warning: invalid fen!\n");
      while (!text.empty() && std::isspace((unsigned char)text.back())) text.pop_back();
      info_string("invalid FEN '" + text + "', position unchanged");
      return;
    }
    if (trace) out_text("# read fen\n");
    list = fen;
  } else {
    return;
  }
  LogSync log;
  const char* moves = std::strstr(list, "moves");
  if (moves == nullptr) {
    log.finish();
    return;
  }
  p = moves + std::strlen("moves");
  char word[WordCapacity];
  bool tooLong = false;
  while (read_word(p, word, WordCapacity, &tooLong)) {
    const Move move = tooLong ? NullMove : parse_position_move(board, word);
    if (IsNull(move)) {
      const char* start = p - 1;
      while (start > line && !std::isspace((unsigned char)start[-1])) --start;
      info_string("illegal move '" + std::string(start, size_t(p - start)) +
                  "' in position command; moves from it on are ignored");
      break;
    }
    log.move(board, move);
    const PositionState saved = board.state;
    board.doMove(move);
    if (game_moves) game_moves->append(board, saved, move, std::string());
  }
  log.finish();
}

// ---------------------------------------------------------------------------
// "go"

// The clock fields that "go" sets for its own search; they are put back when
// the search is over, so that no limit of one "go" (an increment, a depth)
// carries over into the next.
struct ClockState {
  int searchType, movesToGo, timeLeft, opponentTime, inc, incCs, fixedTime, depthLimit;

  static ClockState save() {
    return ClockState{search_type, moves_to_go,  time_left,  opponent_time,
                      increment,   increment_cs, fixed_time, depth_limit};
  }
  void restore() const {
    search_type = searchType;
    moves_to_go = movesToGo;
    time_left = timeLeft;
    opponent_time = opponentTime;
    increment = inc;
    increment_cs = incCs;
    fixed_time = fixedTime;
    depth_limit = depthLimit;
  }
};

// A "go" that waits in the queue (it arrived while an earlier search ran).
bool go_is_queued() {
  for (int i = 0; i < num_pending; ++i) {
    std::string storage;
    if (line_begins(trimmed(pending[i].c_str(), storage), "go")) return true;
  }
  return false;
}

void go(const char* line, Board& board) {
  // Every "go" has its own reply: one still held goes out first.
  reply_hold.send(board);

  const ClockState clock = ClockState::save();
  search_type = TimeTargetSearch;
  moves_to_go = -1;
  int infinite = 0, ponderSearch = 0;
  const int white = board.sideToMove() == White;

  const char* p = line + 2;
  char word[WordCapacity], number[WordCapacity];
  while (read_word(p, word, WordCapacity)) {
    if (line_is(word, "infinite")) {
      fixed_time = 999999;
      search_type = FixedTimeSearch;
      infinite = 1;
      continue;
    }
    if (line_is(word, "ponder")) {
      ponderhit_count = 0;
      ponderSearch = 1;
      continue;
    }
    const bool needsNumber = line_is(word, "wtime") || line_is(word, "btime") || line_is(word, "winc") ||
                             line_is(word, "binc") || line_is(word, "movestogo") || line_is(word, "depth") ||
                             line_is(word, "movetime");
    if (!needsNumber) continue;
    if (!read_word(p, number, WordCapacity)) break;
    const long long n = go_number(number);
    if (line_is(word, "wtime")) {
      (white ? time_left : opponent_time) = clamp_to_int(n / 10);
    } else if (line_is(word, "btime")) {
      (white ? opponent_time : time_left) = clamp_to_int(n / 10);
    } else if (line_is(word, "winc") || line_is(word, "binc")) {
      // Milliseconds: whole seconds for the records, centiseconds for the
      // time targets (an increment of 10 ms is not nothing).
      if (white == line_is(word, "winc")) {
        increment = clamp_to_int(n / 1000);
        increment_cs = clamp_to_int(n / 10);
      }
    } else if (line_is(word, "movestogo")) {
      moves_to_go = clamp_to_int(n);
    } else if (line_is(word, "depth")) {
      // A depth below 1 would search nothing and answer without a move.
      search_type = FixedDepthSearch;
      depth_limit = n < 1 ? 1 : clamp_to_int(n);
    } else if (line_is(word, "movetime")) {
      search_type = FixedTimeSearch;
      fixed_time = clamp_to_int(n / 10);
    }
  }

  // An infinite search lasts until "stop", whatever clock came with it. It
  // is the GUI's analysis: searched also where the book has a move.
  if (infinite) time_left = 0;
  const bool useBook = !infinite;

  force_mode = 0;
  uci_stop_count = 0;
  bestmove_held = 0;
  search_cut = 0;
  input_stopped = 0;  // the last search's; this one has not begun

  // The lines queued behind this "go" arrived while an earlier search ran,
  // so this search would never read them: they are its first input, handled
  // as if it had just read them ("isready" answered now, a "stop" counted,
  // lines behind a later "go" kept for that one).
  if (num_pending > 0 && handle_queued_lines()) {
    // Stopped before it began: one iteration gives the reply.
    search_type = FixedDepthSearch;
    depth_limit = 1;
    infinite = 0;
    ponderSearch = 0;
  }
  // A "ponderhit" among them: the predicted move was played, and the ponder
  // search is an ordinary one from the start.
  if (ponderSearch && ponderhit_count != 0) ponderSearch = 0;
  for (MultiPVLine& record : multipv_lines) record = MultiPVLine();

  if (ponderSearch) {
    multipv_table.restart();
    ponder(board, NullMove, NullMove, 1, useBook);
    clock.restore();
    Move move = move_for_drawn_root(board, ponder_move, ponder_stats);
    ponder_move = move;
    if (ponderhit_count != 0 || uci_stop_count != 0 || search_cut != 0) {
      // After "stop" alone the predicted move was not played.
      send_reply(board, move, ponder_stats, ponderhit_count != 0);
      ponder_move = NullMove;
    } else {
      reply_hold.hold(HeldPonder, board, move, ponder_stats);
    }
    return;
  }

  multipv_table.restart();
  engine_move = search(search_manager, board, useBook);
  clock.restore();
  engine_move = move_for_drawn_root(board, engine_move, current_stats);
  if (infinite && uci_stop_count == 0 && search_cut == 0) {
    reply_hold.hold(HeldSearch, board, engine_move, current_stats);
    uci_stop_count = 0;
    return;
  }
  send_reply(board, engine_move, current_stats, true);
}

// ---------------------------------------------------------------------------
// Lines during a search

// The lines that may run at once while a search is going on: they answer,
// or set flags and settings that the running search does not read. Matched
// the way the command interpreter matches them.
bool runs_during_search(const char* line) {
  static const char* const whole[] = {"",       "isready", "uci",  "help",  "computer", "post",
                                      "nopost", "easy",    "hard", "white", "black",    "savegame",
                                      ".",      "depth",   "draw", "exit"};
  // "debug" is a UCI line a GUI may send during a search; it changes
  // nothing here, and held it would keep an "isready" behind it waiting.
  static const char* const prefix[] = {"ping", "level",  "st ",    "sd ",    "time",
                                       "otim", "name",   "rating", "bogus",  "accepted",
                                       "ics",  "random", "force",  "option", "debug"};
  for (const char* w : whole)
    if (line_is(line, w)) return true;
  if (line_begins(line, "setoption")) {
    std::string name, value;
    if (!split_setoption(line, name, value)) return true;  // ignored anyway
    const OptionDef* def = find_uci_option(name.c_str());
    return !(def && changes_running_search(*def));
  }
  // "test"/"eval" begin like nothing on the list, so they are held.
  for (const char* w : prefix)
    if (line_begins(line, w)) return true;
  return false;
}

// A line has ended the running search or will end it: a "stop" for it, a
// line that cut it off ("position", "ucinewgame", "quit"), or any other line
// that stopped it.
bool search_ending() { return uci_stop_count > 0 || search_cut != 0 || input_stopped != 0; }

void ponder_hit(int* stop) {
  ponderhit_count += 1;
  // Only a ponder search turns into a timed one; a stray "ponderhit" during
  // an ordinary search is counted and changes nothing.
  if (pondering <= 0) return;
  ponder_ok = 1;
  if (time_ponder_search()) *stop = 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands

void uci_identify() {
  verbose = 1;
  uci = 1;
  options.learning.score_learning = 0;
  options.learning.position_learning = 0;
  if (announced_hash_mib == 0) {
    const uint64_t mib = options.search.hash_table_size / MiB;
    announced_hash_mib = mib < 1 ? 1 : mib > uint64_t(INT_MAX) ? INT_MAX : int(mib);
  }
  out_printf("id name Morvek %s\n", MORVEK_VERSION);
  out_text("id author Ilvaro\n");
  for (int i = 0; i < option_table_size; ++i) {
    const OptionDef& def = option_table[i];
    if (!def.uciName) continue;
    if (std::strcmp(def.uciType, "spin") == 0) {
      int dflt = 0, lo = 0, hi = 0;
      spin_range(def, dflt, lo, hi);
      out_printf("option name %s type spin default %d min %d max %d\n", def.uciName, dflt, lo, hi);
    } else if (std::strcmp(def.uciType, "check") == 0) {
      out_printf("option name %s type check default %s\n", def.uciName, def.uciDefault ? "true" : "false");
    } else {
      out_printf("option name %s type %s\n", def.uciName, def.uciType);
    }
  }
  out_text("uciok\n");
}

bool uci_setup_command(const char* rawLine, Board& board) {
  std::string storage;
  const char* line = trimmed(rawLine, storage);
  if (line_is(line, "uci")) {
    uci_identify();
    return true;
  }
  if (!uci) return false;
  if (line_begins(line, "setoption")) {
    set_option(line);
    return true;
  }
  // A reply still held belongs to the position that is about to go: it is
  // sent now, before the board changes.
  if (line_is(line, "ucinewgame")) {
    reply_hold.send(board);
    do_command("new", board);
    return true;
  }
  if (line_is(line, "isready")) {
    // The tablebases and the book are opened between searches only.
    if (!in_search_handler) delayed_init();
    out_text("readyok\n");
    return true;
  }
  if (line_begins(line, "position")) {
    reply_hold.send(board);
    set_position(line, board);
    return true;
  }
  return false;
}

bool uci_search_command(const char* rawLine, Board& board) {
  std::string storage;
  const char* line = trimmed(rawLine, storage);
  if (!uci) return false;
  if (line_is(line, "stop")) {
    uci_stop_count += 1;
    reply_hold.send(board);
    return true;
  }
  if (line_begins(line, "go")) {
    go(line, board);
    return true;
  }
  if (line_is(line, "ponderhit")) {
    ponderhit_count += 1;
    if (bestmove_held && reply_hold.holds_ponder_reply()) reply_hold.send(board);
    return true;
  }
  if (is_move_text(line, board)) {
    info_string(std::string("ignoring move text '") + line + "': moves come with \"position\"");
    return true;
  }
  return false;
}

void uci_check_command(const char* rawLine, int* stop) {
  std::string storage;
  const char* line = trimmed(rawLine, storage);
  if (line_is(line, "stop")) {
    // After a held "go" the stop is that search's; the running one ends too,
    // and answers at once: it did not end by itself.
    if (go_is_queued()) {
      add_to_pending(line);
      search_cut = 1;
    } else {
      uci_stop_count += 1;
    }
    *stop = 1;
  } else if (line_is(line, "quit") || line_is(line, "end")) {
    add_to_pending(line);
    search_cut = 1;
    *stop = 1;
  } else if (line_is(line, "ponderhit")) {
    if (go_is_queued())
      add_to_pending(line);
    else
      ponder_hit(stop);
  } else if (line_begins(line, "position") || line_is(line, "ucinewgame")) {
    *stop = 1;
    search_cut = 1;
    add_to_pending(line);
  } else if (!runs_during_search(line)) {
    if (trace) out_printf("# held until the search ends: %s\n", line);
    add_to_pending(line);
  } else if (search_ending()) {
    // Once a line has ended the search, or a "stop" has come for it, a line
    // takes its turn: a GUI takes "readyok" to mean that everything before
    // "isready" is done, the reply of the stopped search included. Lines
    // merely held for the search's end do not make it wait: the search goes
    // on, and a GUI that sends "isready" after a changed option waits for
    // "readyok" before it sends "stop".
    if (trace) out_printf("# waits for the lines before it: %s\n", line);
    add_to_pending(line);
  } else {
    Board* board = pondering > 0 && ponder_board ? ponder_board : main_board;
    in_search_handler = 1;
    const int result = do_command(line, *board);
    in_search_handler = 0;
    if (result == 0) *stop = 1;
  }
}
