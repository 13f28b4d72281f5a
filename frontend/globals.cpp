// Program-wide state of the front end and its small services.
#include "frontend/globals.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>

#include "frontend/gamelog.h"
#include "frontend/history.h"
#include "frontend/movetext.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/tbprobe.h"
#include "frontend/book.h"

std::string program_path;
int tb_men = 0;

OpeningBook* opening_book = nullptr;
GameHistory* game_moves = nullptr;
GameLog* game_log = nullptr;

char cmd_buf[CmdBufSize];
int cmd_buf_count = 0;

Board* main_board = nullptr;
SearchManager* search_manager = nullptr;
std::ofstream* game_file = nullptr;
std::string game_file_name;

std::string pending[MaxPending];
int num_pending = 0;

unsigned char trace = 0;

namespace {

int once_count = 0;

// Set while the rest of an over-long input line is being skipped.
bool cmd_buf_discarding = false;

// Takes the oldest command off the queue.
std::string pop_pending() {
  std::string line = std::move(pending[0]);
  for (int i = 1; i < num_pending; ++i) pending[i - 1] = std::move(pending[i]);
  --num_pending;
  pending[num_pending].clear();
  return line;
}

bool begins_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_game_end_command(const std::string& line) {
  return begins_with(line, "result") || begins_with(line, "new") || begins_with(line, "quit") ||
         begins_with(line, "end") || begins_with(line, "resign");
}

bool is_move_command(const std::string& line, const Board& board) {
  return begins_with(line, "usermove") || text_is_move(board, line.c_str());
}

}  // namespace

std::string derive_path(const char* path, const char* fileName) {
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  if (slash == nullptr) return fileName;
  return std::string(path, slash + 1) + fileName;
}

std::string derive_path_from_program(const char* fileName) {
  return derive_path(program_path.c_str(), fileName);
}

std::string program_location(const char* startPath) {
  const std::string given = startPath ? startPath : "";
  if (given.find('/') != std::string::npos) return given;
  char own[4096];
  const ssize_t n = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (n <= 0) return given;
  return std::string(own, size_t(n));
}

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

int collect_input_char(int c) {
  if (c == '\n') {
    if (cmd_buf_discarding) {
      cmd_buf_discarding = false;
      cmd_buf_count = 0;
      return 0;
    }
    int n = cmd_buf_count;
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
  std::cout << "# warning: command buffer full" << std::endl;
  cmd_buf_discarding = true;
  cmd_buf_count = 0;
  return 0;
}

void add_to_pending(const char* line) {
  if (trace) {
    std::cout << "# adding to pending list " << line << ", list size=" << num_pending << std::endl;
  }
  if (num_pending >= MaxPending) {
    // The queue is full; the line is dropped rather than kept anywhere else.
    std::cout << "# warning: pending list full, command dropped: " << line << std::endl;
    return;
  }
  pending[num_pending++] = line;
}

int check_pending(Board& board) {
  // Each plain command is taken off the queue before it runs, so that a
  // nested run of the queue (a command that searches) never repeats it.
  while (num_pending > 0) {
    const std::string& front = pending[0];
    if (is_game_end_command(front)) {
      if (trace) std::cout << "# game end signal in pending stack" << std::endl;
      return 1;
    }
    if (is_move_command(front, board)) {
      if (trace) std::cout << "# move in pending stack" << std::endl;
      return 2;
    }
    std::string line = pop_pending();
    do_command(line.c_str(), board);
  }
  return 0;
}

int do_pending(Board& board) {
  int n = num_pending;
  if (trace) std::cout << "# in do_pending, list size=" << n << std::endl;
  for (int i = 0; i < n && num_pending > 0; ++i) {
    std::string line = pop_pending();
    if (trace) std::cout << "# pending command: " << line << std::endl;
    if (do_command(line.c_str(), board) == 0) {
      if (trace) {
        std::cout << "# still pending:" << std::endl;
        for (int j = 0; j < num_pending; ++j) std::cout << "# " << pending[j] << std::endl;
        std::cout << "# out of do_pending, list size=" << num_pending << std::endl;
      }
      return 0;
    }
  }
  if (trace) std::cout << "# out of do_pending, list size=" << num_pending << std::endl;
  return 1;
}

int init_globals(const char* programPath, int loadBitbases) {
  program_path = programPath ? programPath : "";
  game_moves = new GameHistory();
  game_log = new GameLog();
  game_log->clear();
  game_log->writeHeader();
  KpkLoadError error;
  if (loadBitbases && !kpk_load(derive_path_from_program(""), &error)) {
    std::cerr << kpk_load_message(error) << std::endl;
    return 0;
  }
  return 1;
}

std::string kpk_load_message(const KpkLoadError& error) {
  switch (error.kind) {
    case KpkLoadError::WrongSize:
      return "Error: required bitbase file " + error.path + " is damaged (" +
             std::to_string(error.size) + " bytes, expected " + std::to_string(KpkTableBytes) +
             ").";
    case KpkLoadError::Unreadable:
      return "Error: required bitbase file " + error.path + " cannot be read (" +
             std::strerror(error.error) + ").";
    default:
      return "Error: required bitbase files not found. Looked for " + error.path;
  }
}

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
      options.search.tablebase_location = derive_path(program_path.c_str(), "TB");
      default_tb_location = true;
    }
    tb_men = init_tb(options.search.tablebase_location, options.search.tb_cache_size);
  }
  if (options.book.book_enabled) {
    opening_book = new OpeningBook();
  }
}

void delayed_init() {
  if (once_count != 0) return;
  init_tablebases_and_book();
  ++once_count;
  // One line for each directory: where tables were found, or why not.
  if (options.search.use_tablebases)
    std::cerr << tb_directory_report(default_tb_location) << std::flush;
}
