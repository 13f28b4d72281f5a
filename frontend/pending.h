// The pending-command queue (pending, num_pending in frontend/globals.h).
#pragma once

#include <string>

class Board;

// Queues a line that arrived during a search, behind those already queued.
void add_to_pending(const char* line);

// Results of run_pending.
constexpr int PendingEmpty = 0;    // every queued command ran (or a ping waits for the move)
constexpr int PendingGameEnd = 1;  // a game-end command is first
constexpr int PendingMove = 2;     // a move is first
constexpr int PendingStop = 3;     // a command that changes the board or searches is first

// Runs the queued plain commands from the front, as far as it is safe:
// game-end commands, moves and the commands that change the board or start
// a search ("undo", "remove", "setboard", "edit", "go", "analyze", "test") stay
// queued for the command loop, so that no move is sent for a board that
// changed meanwhile and no search starts inside another command. With
// analysis set the analysis loop runs the board-changing ones itself and
// goes on on the new board. With beforeMove set a "ping" also waits (it is
// answered after the move that is about to be sent), and the first command
// behind the pings gives the result as if it stood first.
int run_pending(Board& board, int analysis, int beforeMove);

// Removes the command at the front of the queue and returns it.
std::string take_pending_front();

// Removes every queued command.
void clear_pending();

// The command loop's step after each input line: runs as many queued
// commands as were queued when it began, each taken off the front before it
// runs (commands queued meanwhile line up behind). 0 when one of them ended
// the program; the commands behind it are not run.
int do_pending(Board& board);
