// The shared state of the front end, in one place, and the small services
// around it: the data-file path rule, the input line buffer and the one-time
// late initialisation.
//
// Threads. The main thread runs the command loop, the commands and the
// searches it starts. While a search runs, the input-line handler runs on
// whichever search thread polls input (under the search manager's input lock), and the thinking
// output on whichever search thread reports a new root result. State that
// both sides touch while a search runs is atomic; the rest is written by the
// search side only while the main thread waits inside the search, and read by
// the main thread after the search has returned. Each section below says who
// writes its state.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>

#include "core/types.h"
#include "frontend/history.h"
#include "frontend/options.h"
#include "search/scoring.h"

class Board;
class GameHistory;
class GameLog;
class OpeningBook;
class SearchManager;

// ---------------------------------------------------------------------------
// Program. Written on the main thread: at start-up (arguments, settings
// files), by delayed_init, and by the option commands between searches.
//
// The settings record `options` is also written during a search, by the
// input-line handler: xboard "option" and the UCI "setoption" lines that
// leave the running search alone (OwnBook, NalimovPath, NalimovCache; Hash,
// Threads and MultiPV wait for the search to end). That is safe: the search
// reads only the copy of its settings taken when it started
// (fill_search_settings), so a field written meanwhile counts from the next
// search, or, for the book and the tablebase directories, from the
// delayed_init that has not run yet.

extern std::string program_path;  // argv[0]: base of the data-file path rule
extern unsigned char trace;       // "-t": write "# " trace lines on standard output
extern Options options;
extern std::string learn_file_name;  // "morvek.lrn" next to the program
extern int tb_men;                   // men of the largest registered tablebases; 0 = none
extern OpeningBook* opening_book;    // null until delayed_init opened a book
extern Board* main_board;
extern SearchManager* search_manager;

// The input line buffer. Holds at most CmdBufSize - 1 characters of a line
// plus its terminator; collect_input_char applies that rule for every reader.
// Written by the command loop between searches and, during a search, only by
// the input poll under the search manager's input lock.
constexpr int CmdBufSize = 16384;
extern char cmd_buf[CmdBufSize];
extern int cmd_buf_count;

// Commands that arrived during a search and wait for the main loop
// (frontend/pending.h), oldest first, however many arrive: a line dropped
// here would leave the engine on another board than the GUI's, or deaf to a
// "quit". Queued by the input-line handler on the polling search thread while
// the main thread is inside the search; run and removed on the main thread.
// Changed only through frontend/pending.h, which keeps num_pending equal to
// the queue's length.
extern std::deque<std::string> pending;
extern int num_pending;

// ---------------------------------------------------------------------------
// Game. Written on the main thread by the commands that start, play and end
// a game, and by the input-line handler during a search (a ponder hit plays
// the predicted move); game_moves and game_log are created and freed by
// init_globals and cleanup_globals.

constexpr int NameLength = 128;
constexpr int FenLength = 128;
constexpr int MoveImageLength = 80;

extern GameHistory* game_moves;
extern GameLog* game_log;
extern std::ofstream* game_file;  // PGN output; null when games are not stored
extern std::string game_file_name;
extern std::atomic<int> computer_plays_white;  // the engine's colour ("white"/"black")
extern std::atomic<int> game_end;              // the current game is over
extern std::atomic<Move> last_move;            // the last move made on the main board
extern std::atomic<Move> predicted_move;       // the reply the ponder search assumes
extern std::atomic<Move> ponder_move;          // result of the ponder search
extern char start_fen[FenLength];              // FEN of a "setboard" start position
extern char last_move_image[MoveImageLength];  // SAN text of last_move
extern Board* ponder_board;  // the heap copy of the main board that the ponder search works on

// ---------------------------------------------------------------------------
// Protocol session. Written by the command interpreter on the main thread
// and, during a search, by the input-line handler on the polling search
// thread; last_score also by the thinking output. The texts are written by
// the input-line handler only while the main thread is inside the search.

extern std::atomic<int> uci;                   // "uci" seen: UCI for the rest of the run
extern std::atomic<int> verbose;               // thinking output as UCI "info" lines
extern std::atomic<int> force_mode;            // the engine makes no moves of its own
extern std::atomic<int> analyze_mode;          // xboard analysis mode
extern std::atomic<int> easy;                  // 1 = do not ponder
extern std::atomic<int> post_enabled;          // xboard "post"
extern std::atomic<int> ics_mode;              // playing on an Internet chess server
extern std::atomic<int> opponent_is_computer;  // kibitz instead of whisper
extern std::atomic<int> rating;                // the engine's rating, 0 = none
extern std::atomic<int> opponent_rating;       // the opponent's rating, 0 = none
extern std::atomic<int> protover_seen;         // count of "protover" lines
extern std::atomic<int> last_score;            // score of the last thinking output, 10000 = none
extern std::atomic<int> test_mode;             // an EPD test run is searching
extern std::atomic<int> pondering;             // above 0 while the ponder search runs
extern std::atomic<int> ponder_ok;             // the predicted reply arrived (ponder hit)
extern std::atomic<int> searching;             // a search of ours is running
extern std::atomic<int> input_stopped;         // a line read during the last search stopped it
extern char site_name[NameLength];             // "ics": the Site tag of saved games
extern char opponent_name[NameLength];         // "name"

// UCI. The two counters are also written by the input-line handler on the
// polling search thread; the rest by the UCI commands on the main thread.
extern std::atomic<int> uci_stop_count;   // "stop" lines since the last "go"
extern std::atomic<int> ponderhit_count;  // "ponderhit" lines since the last "go ponder"
extern int bestmove_held;                 // a finished search waits for "stop"/"ponderhit"
extern Move engine_move;                  // result of the last "go" that was not a ponder search

// ---------------------------------------------------------------------------
// Clock. All times are centiseconds except the increment (whole seconds,
// with the exact increment in centiseconds beside it) and the base time of an
// xboard "level" control (minutes, plus the seconds of a "mm:ss" base).
// Written by the command interpreter and, during a search, by the input-line
// handler on the polling search thread; they keep their values from game to
// game. The SearchType values are in frontend/timectl.h.

extern std::atomic<int> search_type;        // SearchType of the next search
extern std::atomic<int> moves_per_control;  // moves per xboard time control, 0 = whole game
extern std::atomic<int> base_minutes;       // base time of an xboard control, minutes
extern std::atomic<int> base_seconds;       // seconds of a "mm:ss" base beyond base_minutes
extern std::atomic<int> increment;          // increment per move, whole seconds
extern std::atomic<int> increment_cs;       // the same increment in centiseconds (10 ms, 0.1 s)
extern std::atomic<int> moves_to_go;        // UCI moves to the next control, -1 = not given
extern std::atomic<int> time_left;          // own clock
extern std::atomic<int> opponent_time;      // opponent's clock
extern std::atomic<int> fixed_time;         // time per move of FixedTime searches
extern std::atomic<int> depth_limit;        // plies of FixedDepth searches
extern std::atomic<int> time_target;        // target of the current search

// ---------------------------------------------------------------------------
// Result records of the engine's own search, of the ponder search, and a
// copy of the last finished search or of the move last sent. Written by the
// search's thinking output on whichever search thread reports a root result,
// and by the search driver on the main thread between searches.

extern Statistics current_stats;
extern Statistics ponder_stats;
extern Statistics last_stats;

constexpr int MaxMultiPvLines = 10;

// One line of a multi-line analysis, as the search reported it.
struct MultiPVLine {
  int depth = 0;
  int score = 0;
  int time = 0;  // centiseconds
  uint64_t nodes = 0;
  uint64_t tbHits = 0;
  uint64_t hashCount = 0;
  char pv[256] = {0};
  Move move = NullMove;
  int bound = ExactScore;  // ScoreBound of score

  MultiPVLine() = default;
  explicit MultiPVLine(const Statistics& stats);
};

// The lines of a multi-line analysis; a record stays until a later iteration
// reports the same line number again. Written by the UCI thinking output on
// the reporting search thread, and by the UCI commands between searches.
extern MultiPVLine multipv_lines[MaxMultiPvLines];

// ---------------------------------------------------------------------------
// EPD run ("test"). Written by the main thread between searches and, by
// test_post and test_terminate, by whichever search thread reports a root
// result or makes a time check (under the runner's lock); the main thread
// reads it once the search has returned.

// One iteration reported by the search of the current position.
struct EpdIteration {
  Move move = NullMove;  // first move of the best line
  int value = 0;
  int time = 0;   // centiseconds since the search began
  int depth = 0;  // iteration depth minus 1
  uint64_t nodes = 0;
};

constexpr int EpdMaxSolutions = 10;
constexpr int EpdMaxIterations = 256;

// Settings of a run ("-x", "-N").
extern int epd_early_exit_count;    // counted correct iterations that end a search
extern int epd_moves_per_position;  // searches per position, each excluding the earlier moves

// The current record.
extern Move epd_solutions[EpdMaxSolutions];
extern int epd_solution_count;
extern unsigned char epd_avoid;  // 1: the solutions are moves to avoid ("am")

// The current position's search (reset once per position).
extern EpdIteration epd_iterations[EpdMaxIterations];
extern int epd_iteration_count;
extern int epd_last_depth;          // deepest iteration that reported a solution, -1 = none
extern int epd_correct_iterations;  // correct iterations in a row at new depths
extern int epd_stop;                // the termination test's answer
extern int epd_solved_time;         // centiseconds from which the move stayed a solution; -1 = not
extern uint64_t epd_solved_nodes;

// The run's results.
extern GrowArray<int> epd_solution_times;  // epd_solved_time of every search made
extern int epd_tested;
extern int epd_correct;
extern uint64_t epd_sum_time;
extern uint64_t epd_sum_nodes;
extern int epd_sum_depth;

// ---------------------------------------------------------------------------
// Data-file path rule: the directory part of `path` (up to and including its
// last "/", nothing when it has none) followed by `fileName`. Files that are
// only read may also come from the program's own directory
// (frontend/datafiles.h).
std::string derive_path(const char* path, const char* fileName);
std::string derive_path_from_program(const char* fileName);

// Copies the next blank-delimited word at *cursor into word (which must be
// large enough for it) and returns 1, leaving the cursor on the delimiter;
// returns 0 at the end of the text.
int next_word(const char** cursor, char* word);

// Feeds one character read from standard input into cmd_buf. Returns 1 when
// the character was the newline that completes a line: the line then stands
// in cmd_buf without its newline (and without a carriage return before it),
// NUL-terminated, and cmd_buf_count is 0 again. A line longer than the buffer
// draws "# warning: command buffer full" once and is dropped whole, up to and
// including its newline, so that no fragment of it runs as a command.
int collect_input_char(int c);

// ---------------------------------------------------------------------------
// Lifetime

// Creates the game history and the game log and, when asked, loads the KPK
// bitbases; 0 (after reporting it) when the bitbase files are missing,
// unreadable or damaged.
int init_globals(const char* programPath, int loadBitbases);
void cleanup_globals();

// The error line for a failed bitbase load: what was wrong with the file
// tried, or every place a missing file was looked for.
struct KpkLoadError;
std::string kpk_load_message(const KpkLoadError& error);

// The one-time late initialisation (tablebases, opening book); only the
// first call does anything.
void delayed_init();
void init_tablebases_and_book();

// ---------------------------------------------------------------------------
// Defined by the command interpreter: runs one protocol line against a
// board; 0 ends the program.
int do_command(const char* line, Board& board);
