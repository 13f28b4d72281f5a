// Protocol state of the command interpreter, the search driver and the
// input-line handler, and the one way protocol lines reach standard output.
//
// Writers: the command interpreter and the search driver on the main thread;
// during a search also the input-line handler on whichever search thread polls
// input, and the thinking output on whichever thread reports a root result.
// Everything that both sides touch while a search runs is an atomic; the texts
// are written by the input-line handler only while the main thread is inside
// the search, and read by the main thread after it has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/types.h"
#include "search/scoring.h"

// `trace` is a program-wide global (frontend/globals.h).

class Board;

extern std::atomic<int> uci;                   // "uci" seen: UCI for the rest of the run
extern std::atomic<int> verbose;               // thinking output as UCI "info" lines
extern std::atomic<int> force_mode;            // the engine makes no moves of its own
extern std::atomic<int> analyze_mode;          // xboard analysis mode
extern std::atomic<int> easy;                  // 1 = do not ponder
extern std::atomic<int> post_enabled;          // xboard "post"
extern std::atomic<int> computer_plays_white;  // the engine's colour ("white"/"black")
extern std::atomic<int> game_end;              // the current game is over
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
extern std::atomic<Move> last_move;            // the last move made on the main board
extern std::atomic<Move> predicted_move;       // the reply the ponder search assumes
extern std::atomic<Move> ponder_move;          // result of the ponder search

constexpr int NameLength = 128;
constexpr int FenLength = 128;
constexpr int MoveImageLength = 80;
extern char site_name[NameLength];             // "ics": the Site tag of saved games
extern char opponent_name[NameLength];         // "name"
extern char start_fen[FenLength];              // FEN of a "setboard" start position
extern char last_move_image[MoveImageLength];  // SAN text of last_move

// Result records of the engine's own search, of the ponder search, and a copy
// of the last finished search or of the move last sent.
extern Statistics current_stats;
extern Statistics ponder_stats;
extern Statistics last_stats;

// The heap copy of the main board that the ponder search works on.
extern Board* ponder_board;

// Protocol output. Each call writes whole text with one write under a lock,
// so lines from the main thread, the input-line handler and the thinking
// output never interleave. The text is flushed at once.
void out_text(const char* text);
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Trace output: "# "-style lines printed only when tracing is on.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies src into dst (capacity bytes, NUL included), cutting it at the bound.
void copy_text(char* dst, const char* src, int capacity);

// Command lines as the command interpreter and the input-line handler match
// them: the whole line is the word; the line begins with the prefix; and a
// command's argument, the text after the word and one blank ("" when the
// line ends before it).
inline bool line_is(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
inline bool line_begins(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}
inline const char* command_argument(const char* line, const char* word) {
  const size_t n = std::strlen(word);
  return std::strlen(line) > n ? line + n + 1 : "";
}
