// The front end's side of the seam to the search: the settings, our last
// move, the input line buffer and the output writer that the search manager
// reaches through its callbacks. The search links nothing of the front end.
#pragma once

class SearchManager;
struct SearchSettings;

// The search's share of the settings record, with the registered tablebases.
void fill_search_settings(SearchSettings& settings);

// One character read by the search's input poll into the command line
// buffer: the completed line, or null.
char* collect_polled_char(int c);

// Installs the settings, last-move, input-character and output callbacks.
void connect_search(SearchManager& manager);
