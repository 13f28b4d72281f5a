// The input-line handler that the search manager calls, on whichever search
// thread polls standard input, for every line that arrives during a search.
#pragma once

// Answers, applies or queues one line (without its newline) and sets *stop
// to non-zero when the running search must end.
void check_command(char* line, int* stop);

#include <string>

// The lines of an xboard edit mode that arrived during a search behind its
// "edit" (which waits in the pending queue) are kept here in order, however
// many. edit_position takes them before it reads standard input: true and
// the next line, false when none is left (the capture then ends).
bool take_edit_line(std::string& line);

// A search that starts while lines wait in the pending queue was started by
// a queued command ("go", a move), and the lines behind it arrived after that
// command: they are this search's input. Takes them off the queue and hands
// each to check_command, as if the search had just read it; true when one
// of them asks the search to stop.
bool handle_queued_lines();
