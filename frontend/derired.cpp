// The engine's entry point: start-up, the command loop and shutdown.
//
// Start-up builds the constant tables, reads the settings files and the
// command line (which overrides them), loads the KPK bitbase (without which
// we do not start), creates the long-lived objects and then reads protocol
// lines from standard input, one character at a time, until "quit", "end",
// the end of input or a closed output.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core/attacks.h"
#include "core/board.h"
#include "frontend/datafiles.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/options.h"
#include "frontend/driver.h"
#include "frontend/protocol.h"
#include "frontend/searchlink.h"
#include "frontend/text.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"
#include "frontend/eco.h"
#include "frontend/pgn.h"

namespace {

// read_command_line's answer when start-up goes on.
constexpr int Continue = 1;

// True once standard output has lost its reader: a write through the
// streams failed, or the descriptor reports an error or hang-up (a pipe or
// socket whose reader has gone, also when the failed write went straight to
// the descriptor). We then end as at the end of input.
bool output_failed() {
  if (std::ferror(stdout) != 0 || std::cout.fail()) return true;
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Reads the command line. Returns Continue, or the exit status when the
// program must end at once.
int read_command_line(int argc, char** argv, Board& board) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') {
      // A position file ends the option list.
      std::cout << "loading " << arg << std::endl;
      std::ifstream in(arg);
      if (!in.is_open()) {
        std::cout << "file not found: " << arg << std::endl;
        return -1;
      }
      in >> board;
      break;
    }
    // Options are told apart by their second character.
    switch (arg[1]) {
      case 'c': {
        // A missing value counts as one that is not a number.
        const char* value = i + 1 < argc ? argv[++i] : "";
        long long n;
        if (!scan_number(value, n)) n = 0;
        if (n < 1) {
          std::cerr << "-c parameter must be >=1" << std::endl;
          return -1;
        }
        options.search.ncpus = clamp_thread_count(n);
        break;
      }
      case 'H': {
        const char* value = i + 1 < argc ? argv[++i] : "";
        parse_size_option("search.hash_table_size", options.search.hash_table_size, value);
        break;
      }
      case 't':
        trace = 1;
        break;
      default:
        if (std::strcmp(arg + 1, "ics") == 0) {
          ics_mode = 1;
        } else {
          std::cerr << "Warning: unknown option: " << (arg + 1) << std::endl;
        }
        break;
    }
  }
  return Continue;
}

void open_game_file() {
  if (!options.store_games) return;
  game_file_name =
      options.game_pathname.empty() ? derive_path_from_program("games.pgn") : options.game_pathname;
  errno = 0;
  game_file = new std::ofstream(game_file_name, std::ios::out | std::ios::app);
  const int error = errno;
  if (!game_file->good()) {
    file_note(game_file_name, "Warning: cannot open game file. Games will not be saved. (" +
                                  shown_path(game_file_name) + ": " + write_failure_reason(error) + ")");
    delete game_file;
    game_file = nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The start path is the base of the data-file rule (frontend/datafiles.h).
  const char* programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";

  // Interrupts come from the GUI's process group, not for us; a reader
  // that goes away shows up as a failed write, which ends the command loop.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);

  // Banner.
  std::cout << "Morvek " << MORVEK_VERSION << std::endl;

  // Unbuffered standard input and output in both layers: the search polls
  // the input descriptor itself, so no stream may hold input back.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::cout.setf(std::ios::unitbuf);

  // Tables and settings.
  init_bit_scan();
  init_options(programPath);
  init_attack_tables();
  // Evaluation tables and the shared position cache; without the cache we
  // cannot search (its allocation failure is reported by Evaluator::init).
  if (!Evaluator::init()) return -1;

  // Game history, game log and the bitbase.
  if (!init_globals(programPath, 1)) {
    cleanup_globals();
    return -1;
  }

  std::atexit(cleanup_globals);

  eco_classifier = new EcoClassifier();

  // The main board, in the initial position.
  Board board;
  main_board = &board;

  // The command line overrides the settings files.
  int status = read_command_line(argc, argv, board);
  if (status != Continue) {
    main_board = nullptr;
    return status;
  }

  // The game file, the hash table and the search threads.
  open_game_file();
  HashTable::init(options.search.hash_table_size);
  SearchSettings settings;
  fill_search_settings(settings);
  search_manager = new SearchManager(settings);
  if (!search_manager->ready()) {
    // The evaluation caches of a search thread could not be allocated (the
    // reason is already on the error stream): do not play without them.
    delete search_manager;
    search_manager = nullptr;
    return -1;
  }
  connect_search(*search_manager);

  // The command loop.
  for (;;) {
    if (output_failed()) break;
    int c = std::getchar();
    if (c == EOF) break;  // an unfinished line is not run
    if (!collect_input_char(c)) continue;
    if (trace) std::cout << "# got cmd (main): " << cmd_buf << std::endl;
    if (do_command(cmd_buf, board) == 0) break;
    if (do_pending(board) == 0) break;
  }

  // Shutdown.
  save_game();
  if (trace) std::cout << "# terminating" << std::endl;
  delete search_manager;
  search_manager = nullptr;
  delete eco_classifier;
  eco_classifier = nullptr;
  delete game_file;
  game_file = nullptr;
  main_board = nullptr;
  return 0;
}
