// The "eval" command: the static evaluation of a position read from a FEN
// file.
#pragma once

// eval FILE. Prints the static evaluation of the first valid FEN position of
// the file.
void evaluate_file(const char* line);
