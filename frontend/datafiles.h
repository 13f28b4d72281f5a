// Where the data files are, and how we say that one cannot be written.
//
// A program started by a path with a "/" has its data files in that path's
// directory; one started by a bare name (found through $PATH) has them in the
// working directory (derive_path_from_program). A file that is only read
// (the two bitbase files, the book, the first settings file, the tablebase
// directory) and is not in the working directory is then taken from the
// directory of the program's own file, so that an engine installed on $PATH
// starts from any directory. Files that are written (the game log, the PGN
// file, the learn file) stay where the rule puts them.
#pragma once

#include <string>
#include <vector>

// The directory of the running program's file as the system reports it
// (/proc/self/exe), with its final "/"; empty when the system does not say.
std::string own_directory();

// The places where a file that is only read is looked for, in order, for a
// program started by programPath whose own file lies in ownDirectory.
std::vector<std::string> data_file_places(const char* programPath, const std::string& ownDirectory,
                                          const char* fileName);

// The first of the places of fileName (for program_path) that exists, or the
// first place when none does.
std::string find_data_file(const char* fileName);

// A path as a message names it: one relative to the working directory is
// made absolute.
std::string shown_path(const std::string& path);

// The places of fileName as a message names them, joined by " and ".
std::string data_file_places_text(const char* fileName);

// Why a file could not be written, in words that no GUI takes for a failed
// start: xboard gives up on an engine that prints "No such file" or
// "Permission denied", which are the system's own texts for the usual
// reasons.
std::string write_failure_reason(int error);

// Says text once per key (a file's path) on standard output as a protocol
// comment, "# " under xboard and "info string " under UCI, never on the
// error stream, whose lines a GUI may read as a failed start; play goes on.
// The log and the PGN file are opened at start-up, before "uci" can have
// arrived, so notes wait until release_file_notes.
void file_note(const std::string& key, const std::string& text);

// Sends the waiting notes and lets later ones go at once. delayed_init calls
// it: the hand-shake of either protocol runs it ("isready", "protover",
// "new"), when the protocol is known.
void release_file_notes();
