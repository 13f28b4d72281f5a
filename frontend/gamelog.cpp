// The game log: per-move records and the log file.
#include "frontend/gamelog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "frontend/datafiles.h"
#include "frontend/globals.h"
#include "frontend/options.h"

namespace {

// Minimum width of the move number and SAN together. Shorter text is padded with blanks; longer
// text is kept whole and pushes the following columns to the right.
const int MoveColumnWidth = 15;
const size_t PredictedColumnWidth = 40;

}  // namespace

void write_time(int centiseconds, std::ostream& out) {
  // Negative durations count as zero. Hundredths are cut off, not rounded: 372599 becomes 3725
  // seconds and prints as 01:02:05.
  if (centiseconds < 0) centiseconds = 0;
  const int seconds = centiseconds / 100;
  const int hours = seconds / 3600;
  const int minutes = (seconds % 3600) / 60;
  char text[32];
  snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds % 60);
  out << text;
}

GameLog::GameLog() {
  // With logging switched off, open stays 0 and the file writes do nothing, but the records are
  // still kept, because take-back and the result depend on them.
  if (!options.log.enabled) return;
  const std::string name =
      options.log.pathName.empty() ? derive_path_from_program("morvek.log") : options.log.pathName;
  // Cleared first, so that a failure message can't report an error left over from some earlier
  // call. The value is copied right after the open, before other library calls can change it.
  errno = 0;
  if (options.log.append)
    file.open(name, std::ios::out | std::ios::app);
  else
    file.open(name, std::ios::in | std::ios::out | std::ios::trunc);
  const int error = errno;
  if (file.is_open() && file.good())
    open = 1;
  else
    file_note(name, "Warning: Can't open log file : " + shown_path(name) + " (" +
                        write_failure_reason(error) + "); playing on without a game log");
}

GameLog::~GameLog() {
  if (open && file.good()) {
    file << '\n';
    file.close();
  }
}

void GameLog::writeLocked(const std::string& text) {
  if (!open) return;
  std::lock_guard<std::mutex> guard(fileLock);
  file << text;
  file.flush();
}

void GameLog::write(const char* text) { writeLocked(text); }

void GameLog::flush() { writeLocked("\n"); }

void GameLog::clear() {
  flush();
  current = 0;
  count = 0;
}

void GameLog::writeHeader() {
  writeLocked(std::string("Morvek version ") + MORVEK_VERSION + " game log\n" +
              "   move          time     depth\tnodes\tvalue\tpredicted\n");
}

void GameLog::setResult(const char* text) {
  if (count > 0) items[count - 1].result = text;
}

// Looks for the score anywhere in the text, since a stored result may carry more around it, for
// example "1-0 {White mates}". An empty log or a last record without a score gives 3.
int GameLog::getResult() const {
  if (count <= 0) return 3;
  const std::string& r = items[count - 1].result;
  if (r.find("1/2-1/2") != std::string::npos) return 2;
  if (r.find("1-0") != std::string::npos) return 0;
  if (r.find("0-1") != std::string::npos) return 1;
  return 3;
}

int GameLog::back() {
  if (current <= 0) return 0;
  --current;
  return 1;
}

int GameLog::forward() {
  if (current >= count) return 0;
  ++current;
  return 1;
}

void GameLog::reserve(int n) {
  // add() grows when count reaches capacity - 1; growing now, with nothing
  // reading the records, keeps the next n stores in place.
  while (count + n >= capacity - 1) grow();
}

// Storing after a step back overwrites the next record and cuts off the rest: with count 10 and
// current 6, items[6] is replaced and both become 7. Afterwards the new record is the last one,
// which addMove relies on when it uses count - 1.
void GameLog::store(const GameLogEntry& entry) {
  if (current < count) {
    items[current] = entry;
  } else {
    add(entry);
  }
  ++current;
  if (current < count) count = current;
}

void GameLog::addMove(const Board& board, const Move& move, const char* san, const Statistics* stats,
                      const BookInfo* book, int writeLine) {
  // The game goes on, so a result set on the last record no longer holds.
  if (count > 0) items[count - 1].result.clear();

  GameLogEntry entry;
  entry.stateBefore = board.state;
  entry.move = move;
  entry.san = san ? san : "";
  if (stats) {
    entry.rootMoves = stats->rootMoves;
    entry.score = stats->displayValue;
    entry.depth = stats->depth;
  }
  if (book) entry.book = *book;
  store(entry);

  std::ostringstream line;
  // The record is already stored, so counts 1 and 2 both give move 1, and counts 3 and 4 give move
  // 2.
  line << (count - 1) / 2 + 1 << ". " << entry.san;
  const int length = int(line.tellp());
  for (int i = length; i < MoveColumnWidth; ++i) line << ' ';

  if (stats) {
    if (stats->rootMoves != 0) {
      line << '\t';
      write_time(stats->elapsedTime, line);
      line << "     " << stats->depth << '\t' << stats->nodes << '\t';
      print_score(stats->displayValue, line);
      const char* text = stats->bestLineText;
      const char* blank = strchr(text, ' ');
      // A best line of one move ends in its blank: nothing is predicted.
      if (blank && blank[1]) {
        // The expected continuation: the words after the first, while each
        // ends within the column.
        line << '\t';
        const char* start = blank + 1;
        const char* p = start;
        while (*p) {
          const char* end = strchr(p, ' ');
          const char* wordEnd = end ? end : p + strlen(p);
          // The length is measured from the first predicted word, blanks included, so a word that
          // would end beyond column 40 is left out whole. With four-letter words the ends fall at
          // 4, 9, 14 and so on up to 39, which makes eight words.
          if (size_t(wordEnd - start) > PredictedColumnWidth) break;
          line.write(p, wordEnd - p);
          if (end) {
            line << ' ';
            p = end + 1;
          } else {
            p = wordEnd;
          }
        }
      }
    } else {
      line << " (book)";
    }

    // The board still shows the position before the move, so its side to move is the player of
    // this move: the winner on mate, the loser on resignation.
    const int mover = board.side;
    if (stats->value == MateInOneScore) {
      line << " mate";
      setResult(mover == White ? "1-0" : "0-1");
    } else if (stats->state == Stalemate) {
      line << " stalemate";
      setResult("1/2-1/2");
    } else if (stats->state == Resigns) {
      setResult(mover == White ? "0-1" : "1-0");
      line << " resigns";
    } else if (stats->state == Draw) {
      line << " draw";
      setResult("1/2-1/2");
    }
  }

  // The line goes out in one locked write, so text from another thread can't land inside it. The
  // record and its result are kept even when no line is written.
  if (writeLine && open) {
    line << '\n';
    writeLocked(line.str());
  }
}
