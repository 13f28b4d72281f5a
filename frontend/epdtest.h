// The EPD test runner ("test": search every position of an EPD suite for a
// fixed time and check the move found against the record's "bm" or "am"
// moves). The "eval" command is in frontend/epdfile.h.
//
// The runner's state is in frontend/globals.h ("EPD run").
#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"
#include "frontend/globals.h"
#include "frontend/history.h"
#include "search/scoring.h"

class Board;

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
Move test_search(const Board& board, int depthLimit, int time, const Move* exclude, int excludeCount);

// The search manager's thinking output and termination test during a run.
void test_post(const Statistics& stats);
int test_terminate(const Statistics& stats);

// Node counts as the reports print them: "1.23M", "45.60K" or "999".
std::string epd_node_text(uint64_t nodes);
