// The input-line handler that the search manager calls, on whichever search
// thread polls standard input, for every line that arrives during a search.
#pragma once

// Answers, applies or queues one line (without its newline) and sets *stop
// to non-zero when the running search must end.
void check_command(char* line, int* stop);

// Lines of an xboard edit mode that arrived during a search and were queued
// behind "edit"; edit_position takes them from the queue before it reads
// standard input.
extern int edit_lines_queued;
