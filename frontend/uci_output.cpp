// The UCI thinking output: the "info" lines of the search's results, the
// multi-PV table they are gathered in and written from, the lines that go
// with a reply, and the "bestmove" reply line itself. The commands that
// decide when a reply goes out are in uci.cpp; the rules are in uci.h.
#include "frontend/uci.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/uci_internal.h"
#include "search/hash.h"

// ---------------------------------------------------------------------------
// The multi-PV table

MultiPVLine::MultiPVLine(const Statistics& stats)
    : depth(stats.depth),
      score(stats.value),
      time(stats.elapsedTime),
      nodes(stat_load(stats.nodes)),
      tbHits(stat_load(stats.tbHits)),
      hashCount(stat_load(stats.hashInserts)),
      move(stats.bestLine[0]),
      bound(stats.bound) {
  copy_text(pv, stats.bestLineText, int(sizeof(pv)));
}

namespace {

int multipv_line_count() {
  return options.search.multipv > MaxMultiPvLines ? MaxMultiPvLines : options.search.multipv;
}

}  // namespace

MultiPvTable multipv_table;

void MultiPvTable::write(int last) {
  ++tablesWritten;
  firstWritten = multipv_lines[0];
  for (int k = 1; k <= last; ++k) {
    const MultiPVLine& r = multipv_lines[k - 1];
    uci_info(r.depth, r.score, r.time, r.nodes, r.tbHits, r.hashCount, r.pv, k, r.bound);
  }
}

// The lines that go with a reply. One line: the search's result, unless the
// GUI has it already. Several: a table is written when its last line
// arrives. A search that ends before that in its first iterations (a mate
// found at once, "stop", little time) would reply without any score: the
// GUI then gets the lines we have. Their records may come from two
// iterations; a move that an earlier line already shows is left out. When
// tables were written, the first line, whose move is played, is written
// again when it has changed since the last table (a later iteration's first
// line, or a first line cut off): a table stays one iteration's.
void MultiPvTable::write_final_lines(const Statistics& stats) {
  if (multipv_line_count() <= 1) {
    post_uci(stats, true);
    return;
  }
  multipv_lines[0] = MultiPVLine(stats);
  if (tablesWritten != 0) {
    const MultiPVLine& r = multipv_lines[0];
    const MultiPVLine& shown = firstWritten;
    if (!IsNull(r.move) && (r.depth != shown.depth || r.score != shown.score || r.bound != shown.bound ||
                            std::strcmp(r.pv, shown.pv) != 0))
      uci_info(r.depth, r.score, r.time, r.nodes, r.tbHits, r.hashCount, r.pv, 1, r.bound);
    return;
  }
  tablesWritten = 1;
  int written = 0;
  for (int k = 0; k < multipv_line_count() && !IsNull(multipv_lines[k].move); ++k) {
    const MultiPVLine& r = multipv_lines[k];
    bool shown = false;
    for (int j = 0; j < k; ++j) shown = shown || MovesEqual(multipv_lines[j].move, r.move);
    if (!shown) uci_info(r.depth, r.score, r.time, r.nodes, r.tbHits, r.hashCount, r.pv, ++written, r.bound);
  }
}

// ---------------------------------------------------------------------------
// Thinking output

void uci_post_output(const Statistics& stats) {
  if (!uci) return;
  int lines = options.search.multipv;
  if (lines <= 1) {
    if (stats.elapsedTime != 0) post_uci(stats);
    return;
  }
  if (lines > MaxMultiPvLines) lines = MaxMultiPvLines;
  const int i = stats.multiPvIndex;
  if (i < 0 || i >= lines) return;
  const MultiPVLine line(stats);
  // A report without a best line of its own (a fail low) still carries the
  // text of the line searched before it; it must not stand for this line.
  for (int j = 0; j < i; ++j) {
    if (!IsNull(line.move) && multipv_lines[j].depth == line.depth &&
        MovesEqual(multipv_lines[j].move, line.move))
      return;
  }
  // Early results are kept even though they are not written yet, so that the
  // first table written holds no line from before the search.
  multipv_lines[i] = line;
  if (stats.elapsedTime == 0) return;
  // With fewer root moves than lines the last line never comes: the table is
  // complete with the last root move.
  int last = lines;
  if (stats.totalMoves > 0 && stats.totalMoves < last) last = stats.totalMoves;
  if (i + 1 != last) return;
  multipv_table.write(last);
}

void post_uci(const Statistics& stats, bool reply) {
  uci_info(stats.depth, stats.value, stats.elapsedTime, stat_load(stats.nodes), stat_load(stats.tbHits),
           stat_load(stats.hashFilled), stats.bestLineText, 0, stats.bound, reply);
}

namespace {

// Line number, depth, score and best line of the last line written. The
// thinking output runs on whichever search thread reports, and the ponder
// hit's report on the polling thread.
std::mutex written_lock;
std::string last_written;

}  // namespace

void uci_info_reset() {
  std::lock_guard<std::mutex> guard(written_lock);
  last_written.clear();
}

void uci_info(int depth, int score, int time, uint64_t nodes, uint64_t tbHits, uint64_t hashCount,
              const char* pv, int multipv, int bound, bool evenIfRepeated) {
  // The best line ends with a blank; the line we write does not.
  size_t length = pv ? std::strlen(pv) : 0;
  while (length > 0 && pv[length - 1] == ' ') --length;
  std::ostringstream scoreText;
  print_score_uci(score, scoreText);
  if (bound == LowerBound) scoreText << " lowerbound";
  if (bound == UpperBound) scoreText << " upperbound";

  std::ostringstream out;
  out << "info";
  if (multipv != 0) out << " multipv " << multipv;
  out << " depth " << depth << " score " << scoreText.str();
  out << " time " << int64_t(time) * 10 << " nodes " << nodes;
  if (time > 30) out << " nps " << nodes * 100 / uint64_t(time);
  if (tbHits != 0) out << " tbhits " << tbHits;
  out << " hashfull " << HashTable::hashfull(hashCount);
  if (length > 0) out << " pv " << std::string(pv, length);
  const std::string text = out.str();

  const std::string key = std::to_string(multipv) + " " + std::to_string(depth) + " " + scoreText.str() +
                          " " + std::string(pv ? pv : "", length);
  {
    std::lock_guard<std::mutex> guard(written_lock);
    if (last_written == key && !evenIfRepeated) return;
    last_written = key;
  }
  out_text((text + "\n").c_str());
  if (trace && game_log) {
    game_log->write(text.c_str());
    game_log->flush();
  }
}

void uci_send_move(const Board& after, Move move, const Statistics& stats) {
  if (IsNull(move)) {
    out_text("bestmove 0000\n");
    return;
  }
  char text[8], reply[8];
  uci_image(move, text);
  const Move expected = stats.bestLine[1];
  if (MovesEqual(stats.bestLine[0], move) && !IsNull(expected) &&
      !IsNull(find_legal_move(after, StartSquare(expected), DestSquare(expected), PromoteTo(expected)))) {
    uci_image(expected, reply);
    out_printf("bestmove %s ponder %s\n", text, reply);
  } else {
    out_printf("bestmove %s\n", text);
  }
}
