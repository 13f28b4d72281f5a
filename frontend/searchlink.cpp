// The callbacks through which the search reaches the front end, all
// installed here.
#include "frontend/searchlink.h"

#include "frontend/driver.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/inputline.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "search/manager.h"

namespace {

// The log holds the moves of both sides: ours before the opponent's last.
bool last_own_move(OwnMove& move) {
  // Needs two records, the opponent's last move and ours before it; with fewer, the result is
  // false and move stays untouched.
  if (!game_log || game_log->current <= 1) return false;
  // current is one past the newest record: with current 6, index 5 is the opponent's move and
  // index 4 ours.
  const GameLogEntry& previous = (*game_log)[game_log->current - 2];
  move.score = previous.score;
  // A nonzero hash in the record's book entry is what marks the move as a book move.
  move.fromBook = previous.book.hash != 0;
  return true;
}

}  // namespace

void fill_search_settings(SearchSettings& settings) {
  const Options::Search& o = options.search;
  settings.null_depth_reduction[0] = o.null_depth_reduction[0];
  settings.null_depth_reduction[1] = o.null_depth_reduction[1];
  settings.checks_in_qsearch = o.checks_in_qsearch;
  settings.hash_table_size = o.hash_table_size;
  settings.can_resign = o.can_resign;
  settings.resign_threshold = o.resign_threshold;
  settings.use_tablebases = o.use_tablebases;
  settings.multipv = o.multipv;
  settings.ncpus = o.ncpus;
  settings.tb_men = tb_men;
}

// The pointer is to the shared cmd_buf itself, not a copy, so the line must be used before more
// input is collected there.
char* collect_polled_char(int c) { return collect_input_char(c) ? cmd_buf : nullptr; }

void install_protocol_callbacks(SearchManager& manager) {
  manager.inputCallback = check_command;
  manager.postCallback = post;
}

void connect_search(SearchManager& manager) {
  install_protocol_callbacks(manager);
  manager.settingsCallback = fill_search_settings;
  manager.lastMoveCallback = last_own_move;
  manager.inputCharCallback = collect_polled_char;
  // A static member, unlike the callbacks above: one writer serves every SearchManager.
  SearchManager::outputCallback = out_text;
}
