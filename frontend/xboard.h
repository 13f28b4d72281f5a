// The xboard command set of the command interpreter, with the game flow that
// a move of the opponent sets off: reply search, reply, pondering cycle.
#pragma once

class Board;

// Runs one line through the xboard commands (the UCI commands, when UCI is
// on, have been tested before). Unknown lines are taken as move text.
// Returns 0 when the program is to end.
int xboard_command(const char* line, Board& board);

// The help text (printed only when standard output is a terminal).
void print_help();

// What the command interpreter and the input-line handler do alike, at once:
// the clock commands ("level", "st", "sd", "time", "otim") and "post" /
// "nopost" (true when the line was one of them), the ratings of a "rating"
// line, and the answer to a draw offer on the board.
bool clock_or_post_command(const char* line);
void set_ratings(const char* line);
void answer_draw_offer(Board& board);

// The answer to ".": the "stat01: " line of the search running or, in
// analysis mode, of the analysis last finished (elapsed time, nodes, depth,
// root moves left and in all, from current_stats).
void print_search_status();
