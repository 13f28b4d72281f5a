// Program-wide state of the front end, and the small services around it:
// the data-file path rule, the pending-command queue, the input line buffer
// and the one-time late initialisation.
//
// Who writes what, and from which thread:
//   options, program_path, learn_file_name   main thread (settings, commands)
//   cmd_buf, cmd_buf_count                   the command loop between searches;
//                                            during a search only the input
//                                            poll, under the manager's input lock
//   pending, num_pending                     add_to_pending runs on the search
//                                            thread that polls input while the
//                                            main thread is inside the search;
//                                            everything else on the main thread
//   tb_men, opening_book                     delayed_init (main thread)
//   game_moves, game_log                     created and freed by init_globals
//                                            and cleanup_globals
//   main_board, search_manager, game_file    main
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "frontend/options.h"

class Board;
class GameHistory;
class GameLog;
class OpeningBook;
class SearchManager;

// ---------------------------------------------------------------------------
// Globals

extern std::string program_path;  // argv[0]: base of the data-file path rule
extern int tb_men;                // men of the largest registered tablebases; 0 = none

extern OpeningBook* opening_book;  // null until delayed_init opened a book
extern GameHistory* game_moves;
extern GameLog* game_log;

// The input line buffer. Holds at most CmdBufSize - 1 characters of a line
// plus its terminator; collect_input_char applies that rule for every reader.
constexpr int CmdBufSize = 16384;
extern char cmd_buf[CmdBufSize];
extern int cmd_buf_count;

extern Board* main_board;
extern SearchManager* search_manager;
extern std::ofstream* game_file;   // PGN output; null when games are not stored
extern std::string game_file_name;

// Commands that arrived during a search and wait for the main loop.
constexpr int MaxPending = 20;
extern std::string pending[MaxPending];
extern int num_pending;

extern unsigned char trace;  // "-t": write "# " trace lines on standard output

// ---------------------------------------------------------------------------
// Data-file path rule: the directory part of `path` (up to and including its
// last "/", nothing when it has none) followed by `fileName`.
std::string derive_path(const char* path, const char* fileName);
std::string derive_path_from_program(const char* fileName);

// The path that the data-file rule starts from: the start path (argv[0]) as
// given when it names a directory (a symbolic link counts as the program,
// so its data files are those beside the link); otherwise, when the program
// was found through $PATH, the program's own file as the system reports it
// (/proc/self/exe), or the start path itself when the system does not say.
std::string program_location(const char* startPath);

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
// Pending-command queue

void add_to_pending(const char* line);

// Runs queued plain commands from the front. 0: the queue is empty;
// 1: a game-end command ("result", "new", "quit", "end", "resign") is first;
// 2: a move is first. The command at the front is left queued.
int check_pending(Board& board);

// The command loop's step after each input line: runs as many queued
// commands as were queued when it began, each taken off the front before it
// runs (commands queued meanwhile line up behind). 0 when one of them ended
// the program; the commands behind it are not run.
int do_pending(Board& board);

// ---------------------------------------------------------------------------
// Lifetime

// Creates the game history and the game log and, when asked, loads the KPK
// bitbases; 0 (after reporting it) when the bitbase files are missing,
// unreadable or damaged.
int init_globals(const char* programPath, int loadBitbases);
void cleanup_globals();

// The error line for a failed bitbase load: the file tried and what was
// wrong with it.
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
