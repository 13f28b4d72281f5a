// The front end's side of the seam to the search: the input-line handler,
// the thinking output, the settings, our last move, the input line buffer and
// the output writer that the search manager reaches through its callbacks.
// The search links nothing of the front end. The EPD runner alone swaps in a
// thinking output and a termination test of its own for the length of a run.
#pragma once

class SearchManager;
struct SearchSettings;

// The search's share of the settings record, with the registered tablebases.
void fill_search_settings(SearchSettings& settings);

// One character read by the search's input poll into the command line
// buffer: the completed line, or null.
char* collect_polled_char(int c);

// Installs the input-line handler (check_command) and the thinking output
// (post); again at every new game, after anything that replaced them.
void install_protocol_callbacks(SearchManager& manager);

// Installs every callback: those above, and the settings, last-move,
// input-character and output callbacks.
void connect_search(SearchManager& manager);
