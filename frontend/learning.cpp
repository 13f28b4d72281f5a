#include "frontend/learning.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/book.h"
#include "frontend/datafiles.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/text.h"
#include "search/hash.h"
#include "search/scoring.h"

namespace {

// Learn-file lines are short; anything longer is damage.
constexpr int LearnLineSize = 256;
// Malformed lines reported one by one before the rest are passed over quietly.
constexpr int MaxLearnWarnings = 10;
// A stored depth is kept in 10 bits of quarter plies.
constexpr int MaxLearnDepth = 255;

bool has_book(const GameLogEntry& e) { return e.book.hash != 0; }

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Appends text as one write, starting a new line first when the file's last
// line was left unfinished, so that a torn record never swallows a new one.
// Learning is best effort: a file that cannot be written costs its records
// and one word about it.
void append_learn_line(const std::string& text) {
  const int fd = ::open(learn_file_name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  int error = errno;
  if (fd >= 0) {
    std::string line = text;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      char last = '\n';
      if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(0, 1, '\n');
    }
    const ssize_t written = ::write(fd, line.data(), line.size());
    error = written == ssize_t(line.size()) ? 0 : written < 0 ? errno : ENOSPC;
    ::close(fd);
  }
  if (error == 0) return;
  file_note(learn_file_name, "Warning: cannot write learn file " + shown_path(learn_file_name) + " (" +
                                 write_failure_reason(error) + "); learned positions are not kept");
}

void position_learning(const Board& board, int repetitions) {
  const int n = game_log->current;
  const int last = n - 1;
  if (n <= 2 || has_book((*game_log)[last])) return;

  // Engine moves since the book (or the start of the game), this one included.
  int k = 0;
  for (int i = last; i >= 0 && !has_book((*game_log)[i]); i -= 2) ++k;
  if (k < 3 || k > 20) return;

  const GameLogEntry& L = (*game_log)[last];
  const int threshold = options.learning.position_learning_threshold;
  if (L.depth <= options.learning.position_learning_minDepth) return;
  const int64_t change1 = abs64(int64_t(L.score) - (*game_log)[n - 3].score);
  const int64_t change2 = abs64(int64_t(L.score) - (*game_log)[n - 5].score);
  if (change1 <= threshold && change2 <= threshold) return;

  const int r = repetitions < 0 ? 0 : repetitions > 2 ? 2 : repetitions;
  Board copy(board);
  std::ostringstream line;
  line << std::hex << (board.hashCode() ^ RepetitionCodes[r]) << std::dec << ' '
       << (copy.getCheckStatus() == 1 ? 1 : 0) << ' ' << L.score << ' ' << L.depth << ' ';
  print_move(L.move, line);
  line << '\n';
  append_learn_line(line.str());

  std::ostringstream note;
  note << "learning position, score = ";
  print_score(L.score, note);
  note << " depth = " << L.depth << '\n';
  game_log->write(note.str().c_str());
}

void score_learning() {
  const int n = game_log->current;
  const int h = options.learning.score_learning_horizon;
  if (n == 0 || h < 0) return;
  const int last = n - 1;

  // The book move that lies exactly h engine moves before this one.
  int passed = 0;
  int b = last;
  while (b >= 0 && !has_book((*game_log)[b])) {
    if (++passed > h) return;
    b -= 2;
  }
  if (b < 0 || passed != h) return;

  const GameLogEntry& L = (*game_log)[last];
  if (L.depth < options.learning.score_learning_minDepth) return;
  if (abs64(L.score) < options.learning.score_learning_threshold) return;
  if (!opening_book || !opening_book->isOpen() || !opening_book->getReader()->isWritable()) return;

  game_log->write("learning");
  game_log->flush();
  float f = float(L.score) * 0.015625f;
  opening_book->updateFactor((*game_log)[b].book, f);
  // Earlier book moves share the judgement, divided by the choices they had.
  for (int i = b - 2; i >= 0; i -= 2) {
    const BookInfo& info = (*game_log)[i].book;
    if (info.hash == 0) continue;
    f /= float(info.candidates > 0 ? info.candidates : 1);
    opening_book->updateFactor(info, f);
  }
}

bool parse_hex64(const char* text, uint64_t& value) {
  const size_t length = std::strlen(text);
  if (length == 0 || length > 16) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = (v << 4) | uint64_t(d);
  }
  value = v;
  return true;
}

// A decimal int within lo..hi, the whole text; the file writes no plus
// sign, no blanks and at most nine digits.
bool parse_bounded(const char* text, int lo, int hi, int& value) {
  const char* digits = *text == '-' ? text + 1 : text;
  if (!std::isdigit((unsigned char)*digits) || std::strlen(digits) > 9) return false;
  return parse_number_in(text, lo, hi, value);
}

// Long algebraic move text: e2-e4, e4xd5, e7-e8=Q.
bool parse_learn_move(const char* text, LearnRecord& out) {
  const size_t length = std::strlen(text);
  if (length != 5 && length != 7) return false;
  const int from = parse_square(text);
  const int to = parse_square(text + 3);
  if (from == InvalidSquare || to == InvalidSquare || (text[2] != '-' && text[2] != 'x')) return false;
  int promotion = 0;
  if (length == 7) {
    if (text[5] != '=') return false;
    switch (text[6]) {
      case 'N':
        promotion = Knight;
        break;
      case 'B':
        promotion = Bishop;
        break;
      case 'R':
        promotion = Rook;
        break;
      case 'Q':
        promotion = Queen;
        break;
      default:
        return false;
    }
  }
  out.from = from;
  out.to = to;
  out.promotion = promotion;
  return true;
}

enum LineStatus { LineRead, LineEnd, LineTooLong };

// Reads one line of at most LearnLineSize - 1 characters. A last line
// without a line end counts as the end of the file.
LineStatus read_line(std::istream& in, char* buf) {
  if (!in.good()) return LineEnd;
  in.getline(buf, LearnLineSize);
  if (in.bad()) return LineEnd;
  if (in.fail()) {
    if (in.eof()) return LineEnd;  // nothing read, or no line end
    // The line did not fit: skip the rest of it.
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return in.eof() ? LineEnd : LineTooLong;
  }
  return in.eof() ? LineEnd : LineRead;
}

void store_learn_record(const LearnRecord& r) {
  const Move move = r.from == InvalidSquare ? NullMove : CreateMove(r.from, r.to, 0, r.promotion);
  const HashEntry entry(r.key, r.score, r.depth * 4, HashExact, 0,
                        HashPvFlag | (r.inCheck ? HashInCheckFlag : 0), move);
  HashTable::store(entry, nullptr);
}

bool blank_line(const char* text) {
  for (; *text; ++text)
    if (!std::isspace((unsigned char)*text)) return false;
  return true;
}

}  // namespace

bool parse_learn_line(const char* text, LearnRecord& out) {
  char buf[LearnLineSize];
  if (std::strlen(text) >= sizeof buf) return false;
  std::strcpy(buf, text);
  // Fields are separated by blanks; a CR of a CR LF line end is white space.
  char* fields[6];
  int count = 0;
  char* save = nullptr;
  for (char* word = strtok_r(buf, " \t\r", &save); word; word = strtok_r(nullptr, " \t\r", &save)) {
    if (count == 6) return false;
    fields[count++] = word;
  }
  if (count != 4 && count != 5) return false;

  LearnRecord r;
  if (!parse_hex64(fields[0], r.key) || r.key == 0) return false;  // key 0 marks an empty slot
  if (std::strcmp(fields[1], "0") != 0 && std::strcmp(fields[1], "1") != 0) return false;
  r.inCheck = fields[1][0] - '0';
  if (!parse_bounded(fields[2], -IllegalScore, IllegalScore, r.score)) return false;
  if (!parse_bounded(fields[3], 0, MaxLearnDepth, r.depth)) return false;
  if (count == 5 && !parse_learn_move(fields[4], r)) return false;
  out = r;
  return true;
}

int read_learn_record(std::istream& in, LearnRecord& out) {
  char buf[LearnLineSize];
  const LineStatus status = read_line(in, buf);
  if (status == LineEnd) return 0;
  if (status == LineTooLong) return -1;
  return parse_learn_line(buf, out) ? 1 : -1;
}

void HashTable::loadLearnInfo() {
  if (!options.learning.position_learning) return;
  std::ifstream in(learn_file_name);
  if (!in) return;
  char buf[LearnLineSize];
  int lineNumber = 0;
  int warnings = 0;
  for (;;) {
    const LineStatus status = read_line(in, buf);
    if (status == LineEnd) break;
    ++lineNumber;
    LearnRecord r;
    if (status == LineRead && parse_learn_line(buf, r)) {
      store_learn_record(r);
      continue;
    }
    if (status == LineRead && blank_line(buf)) continue;
    if (++warnings <= MaxLearnWarnings) {
      std::cerr << "Warning: bad line " << lineNumber << " in learn file " << learn_file_name << ", skipped"
                << std::endl;
    }
  }
  if (warnings > MaxLearnWarnings) {
    std::cerr << "Warning: " << warnings - MaxLearnWarnings << " more bad lines in learn file skipped"
              << std::endl;
  }
}

void learn_after_move(const Board& board, int repetitions) {
  if (!game_log) return;
  if (options.learning.position_learning) position_learning(board, repetitions);
  if (options.learning.score_learning) score_learning();
}

void learn_result(int engineSide, int result, int ratingDiff) {
  if (!game_log || !opening_book || !opening_book->isOpen()) return;
  BookReader* reader = opening_book->getReader();
  if (!reader->isWritable()) return;

  int g = game_log->current - 1;
  while (g >= 0 && !has_book((*game_log)[g])) --g;
  if (g < 0) return;
  if (ratingDiff < -250) return;  // nothing to learn from a much weaker opponent

  int delta;
  if (result == 0)
    delta = engineSide == White ? 1 : -1;
  else if (result == 1)
    delta = engineSide == Black ? 1 : -1;
  else if (result == 2 && ratingDiff > 100)
    delta = engineSide == White ? 1 : -1;
  else
    return;

  // The last book move and, going back, every book move that was the only
  // one of its position, up to the last position that offered a choice.
  for (; g > 0; g -= 2) {
    BookInfo& info = (*game_log)[g].book;
    if (info.hash == 0) continue;
    BookEntry entry = book_entry_of(info);
    const int v = entry.learnValue();
    entry.addLearnValue(delta);
    info.learnByte = entry.learnByte;
    const int nv = entry.learnValue();
    reader->setLearnValue(info.location, info);

    std::ostringstream note;
    note << "Learning result .. page = " << info.location.page << " index = " << int(info.location.index)
         << " current value = " << v << " new value = " << nv << '\n';
    game_log->write(note.str().c_str());
    if (reader->countMoves(info.hash) > 1) break;
  }
}
