// The EPD test runner ("test": search every position of an EPD suite for a
// fixed time and check the move found against the record's "bm" or "am"
// moves) and the static evaluation of a position from a FEN file ("eval").
//
// The runner's state is written by the main thread between searches and, by
// test_post and test_terminate, by whichever search thread reports a root
// result or makes a time check (under epd_lock); the main thread reads it
// once the search has returned.
#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"
#include "frontend/history.h"
#include "search/scoring.h"

class Board;

// One iteration reported by the search of the current position.
struct EpdIteration {
  Move move = NullMove;  // first move of the best line
  int value = 0;
  int time = 0;          // centiseconds since the search began
  int depth = 0;         // iteration depth minus 1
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

// The "test" command: test FILE SECONDS [-v]... [-x N] [-N N] [OUTFILE].
// Ends with "test complete" on the console whenever the command was
// understood, also after a fault or a run cut short: scripts wait for it.
void run_test(const char* line, Board& board);

// Runs the suite of the file with the settings and callbacks already in
// place. 1 when it ran to its end and printed the summary, 2 when a command
// that arrived meanwhile cut it short (the summary covers what was done), 0
// when the file could not be read.
int do_test(const char* fileName);

// One search of the position with the first excludeCount moves of exclude
// left out; prints the start of its result line. NullMove when there is no
// move to search.
Move test_search(const Board& board, int depthLimit, int time, const Move* exclude,
                 int excludeCount);

// The search manager's thinking output and termination test during a run.
void test_post(const Statistics& stats);
int test_terminate(const Statistics& stats);

// The "eval" command: eval FILE. Prints the static evaluation of the first
// valid FEN position of the file.
void evaluate_file(const char* line);

// Node counts as the reports print them: "1.23M", "45.60K" or "999".
std::string epd_node_text(uint64_t nodes);
