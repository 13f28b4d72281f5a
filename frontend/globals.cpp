// Program-wide state of the front end and its small services.
#include "frontend/globals.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>

#include "frontend/datafiles.h"
#include "frontend/gamelog.h"
#include "frontend/history.h"
#include "frontend/movetext.h"
#include "frontend/timectl.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/tbprobe.h"
#include "frontend/book.h"

// ---------------------------------------------------------------------------
// Program

std::string program_path;
unsigned char trace = 0;
Options options;
std::string learn_file_name;
int tb_men = 0;
OpeningBook* opening_book = nullptr;
Board* main_board = nullptr;
SearchManager* search_manager = nullptr;

char cmd_buf[CmdBufSize];
int cmd_buf_count = 0;

std::deque<std::string> pending;
int num_pending = 0;

// ---------------------------------------------------------------------------
// Game

GameHistory* game_moves = nullptr;
GameLog* game_log = nullptr;
std::ofstream* game_file = nullptr;
std::string game_file_name;
std::atomic<int> computer_plays_white{0};
std::atomic<int> game_end{0};
// std::atomic requires Move to stay trivially copyable; giving it a copy constructor or destructor
// of its own would break these definitions.
std::atomic<Move> last_move{NullMove};
std::atomic<Move> predicted_move{NullMove};
std::atomic<Move> ponder_move{NullMove};
char start_fen[FenLength];
char last_move_image[MoveImageLength];
Board* ponder_board = nullptr;

// ---------------------------------------------------------------------------
// Protocol session

std::atomic<int> uci{0};
std::atomic<int> verbose{0};
std::atomic<int> force_mode{0};
std::atomic<int> analyze_mode{0};
std::atomic<int> easy{0};
std::atomic<int> post_enabled{0};
std::atomic<int> ics_mode{0};
std::atomic<int> opponent_is_computer{0};
std::atomic<int> rating{0};
std::atomic<int> opponent_rating{0};
std::atomic<int> protover_seen{0};
std::atomic<int> last_score{10000};
std::atomic<int> test_mode{0};
std::atomic<int> pondering{0};
std::atomic<int> ponder_ok{0};
std::atomic<int> searching{0};
std::atomic<int> input_stopped{0};
char site_name[NameLength];
char opponent_name[NameLength];

std::atomic<int> uci_stop_count{0};
std::atomic<int> ponderhit_count{0};
// This and engine_move are plain variables, unlike the atomics above: sharing them between threads
// needs synchronisation from outside.
int bestmove_held = 0;
Move engine_move = NullMove;

// ---------------------------------------------------------------------------
// Clock

std::atomic<int> search_type{TimeTargetSearch};
std::atomic<int> moves_per_control{40};
std::atomic<int> base_minutes{5};
std::atomic<int> base_seconds{0};
std::atomic<int> increment{0};
std::atomic<int> increment_cs{0};
std::atomic<int> moves_to_go{-1};
std::atomic<int> time_left{0};
std::atomic<int> opponent_time{0};
std::atomic<int> fixed_time{0};
std::atomic<int> depth_limit{0};
std::atomic<int> time_target{0};

// ---------------------------------------------------------------------------
// Result records

Statistics current_stats;
Statistics ponder_stats;
Statistics last_stats;
MultiPVLine multipv_lines[MaxMultiPvLines];

// ---------------------------------------------------------------------------
// EPD run

int epd_early_exit_count = 64;
int epd_moves_per_position = 1;

Move epd_solutions[EpdMaxSolutions];
int epd_solution_count = 0;
unsigned char epd_avoid = 0;

EpdIteration epd_iterations[EpdMaxIterations];
int epd_iteration_count = 0;
int epd_last_depth = -1;
int epd_correct_iterations = 0;
int epd_stop = 0;
int epd_solved_time = -1;
uint64_t epd_solved_nodes = 0;

GrowArray<int> epd_solution_times;
int epd_tested = 0;
int epd_correct = 0;
uint64_t epd_sum_time = 0;
uint64_t epd_sum_nodes = 0;
int epd_sum_depth = 0;

namespace {

// Nonzero once delayed_init has done its work; later calls then return at once.
int once_count = 0;

// Set while the rest of an over-long input line is being skipped.
bool cmd_buf_discarding = false;

}  // namespace

// Replaces the last component of the path and keeps the slash: "/a/b/prog" with "x.log" gives
// "/a/b/x.log". A null path or one without a slash gives the bare name, which is then relative to
// the current directory.
std::string derive_path(const char* path, const char* fileName) {
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  if (slash == nullptr) return fileName;
  return std::string(path, slash + 1) + fileName;
}

std::string derive_path_from_program(const char* fileName) {
  return derive_path(program_path.c_str(), fileName);
}

// Copies the next blank-separated word and moves the cursor just behind it, so repeated calls walk
// through a line. No size is passed: the caller's buffer must hold the longest possible word and
// its terminator. At the end of the text it returns 0 and leaves word unchanged.
int next_word(const char** cursor, char* word) {
  const char* p = *cursor;
  while (*p != '\0' && std::isspace((unsigned char)*p)) ++p;
  if (*p == '\0') {
    *cursor = p;
    return 0;
  }
  char* out = word;
  while (*p != '\0' && !std::isspace((unsigned char)*p)) *out++ = *p++;
  *out = '\0';
  *cursor = p;
  return 1;
}

// Returns 1 only when a newline completes a line in cmd_buf. The count is reset at that moment, so
// the caller must use or copy the line before passing in the next character, which overwrites its
// start.
int collect_input_char(int c) {
  if (c == '\n') {
    // The newline ends the skipping, but the call still reports no line, so the tail of an
    // over-long line is never taken for a command.
    if (cmd_buf_discarding) {
      cmd_buf_discarding = false;
      cmd_buf_count = 0;
      return 0;
    }
    int n = cmd_buf_count;
    // For "go" sent with CR LF the count is 3 and n becomes 2. It also keeps the terminator in
    // bounds: the count reaches CmdBufSize only when the last character is a carriage return,
    // which is dropped here.
    if (n > 0 && cmd_buf[n - 1] == '\r') --n;  // CR LF line ends
    cmd_buf[n] = '\0';
    cmd_buf_count = 0;
    return 1;
  }
  if (cmd_buf_discarding) return 0;
  // CmdBufSize - 1 characters fit beside the terminator; a carriage return may
  // take the last slot because the newline after it removes it again.
  if (cmd_buf_count < CmdBufSize - 1 || (c == '\r' && cmd_buf_count == CmdBufSize - 1)) {
    cmd_buf[cmd_buf_count++] = char(c);
    return 0;
  }
  // Printed once for each over-long line, since the flag set next swallows the remaining
  // characters silently. What was collected so far is dropped too.
  std::cout << "# warning: command buffer full" << std::endl;
  cmd_buf_discarding = true;
  cmd_buf_count = 0;
  return 0;
}

int init_globals(const char* programPath, int loadBitbases) {
  // Must come before the game log is created: its constructor derives the default log file's place
  // from this path. The log options must be set by then as well.
  program_path = programPath ? programPath : "";
  game_moves = new GameHistory();
  game_log = new GameLog();
  // On a fresh log this just writes a line end, which sets the new header apart from earlier text
  // when the file is appended to.
  game_log->clear();
  game_log->writeHeader();
  KpkLoadError error;
  // With loadBitbases 0 the files aren't touched and the start counts as successful. After a
  // failed load the history and log stay allocated until cleanup_globals.
  if (loadBitbases &&
      !kpk_load_files(find_data_file("kpk-w.bit").c_str(), find_data_file("kpk-b.bit").c_str(), &error)) {
    std::cerr << kpk_load_message(error) << std::endl;
    return 0;
  }
  return 1;
}

// A wrong size and a read error each name the one file concerned; any other kind is reported as
// not found, with the places searched.
std::string kpk_load_message(const KpkLoadError& error) {
  switch (error.kind) {
    case KpkLoadError::WrongSize:
      return "Error: required bitbase file " + error.path + " is damaged (" + std::to_string(error.size) +
             " bytes, expected " + std::to_string(KpkTableBytes) + ").";
    case KpkLoadError::Unreadable:
      return "Error: required bitbase file " + error.path + " cannot be read (" + std::strerror(error.error) +
             ").";
    default: {
      // Every place the missing file was looked for.
      const size_t slash = error.path.rfind('/');
      // The search list is built from the bare file name, so the directory is removed:
      // "/a/kpk-w.bit" becomes "kpk-w.bit".
      const std::string name = slash == std::string::npos ? error.path : error.path.substr(slash + 1);
      return "Error: required bitbase files not found. Looked for " + data_file_places_text(name.c_str());
    }
  }
}

// The pointers are set to null after deletion, so a second call deletes nothing twice and code
// that tests them, such as undo_move, sees that the log is gone. Deleting the log also ends and
// closes its file.
void cleanup_globals() {
  delete opening_book;
  opening_book = nullptr;
  delete game_moves;
  game_moves = nullptr;
  delete game_log;
  game_log = nullptr;
  Evaluator::cleanup();
}

// The tablebase directory is the default "TB" beside the program: its
// absence is the usual case and draws no warning.
static bool default_tb_location = false;

void init_tablebases_and_book() {
  if (options.search.use_tablebases) {
    if (options.search.tablebase_location.empty()) {
      // The place found is written back into the options, so the flag has to record that the user
      // named no directory; the option itself no longer shows it.
      options.search.tablebase_location = find_data_file("TB");
      default_tb_location = true;
    }
    tb_men = init_tb(options.search.tablebase_location, options.search.tb_cache_size);
  }
  // Without the book option opening_book stays null.
  if (options.book.book_enabled) {
    opening_book = new OpeningBook();
  }
}

// Initialisation has to precede the report, because it sets default_tb_location, which the report
// takes as its argument. The guard is a plain int, so calls must not overlap from different
// threads.
void delayed_init() {
  if (once_count != 0) return;
  init_tablebases_and_book();
  ++once_count;
  // One line for each directory: where tables were found, or why not.
  if (options.search.use_tablebases) std::cerr << tb_directory_report(default_tb_location) << std::flush;
  // The hand-shake has told the protocol by now: files that cannot be
  // written are said in its words.
  release_file_notes();
}
