/*
 * Finds, weighs and picks opening moves from a memory-mapped book file, and writes learned values
 * back into it. A position's hash selects a page and a slot; the slot holds the index of the first
 * entry in a run, and entries of other positions are skipped by comparing hashes. A pick goes from
 * lookup to the weights to a weighted random draw, and the BookInfo it fills carries the location
 * by which later learning updates find the record again. The reader keeps a single page mapped, so
 * an entry address is good only until getPage maps another page. Entries name moves by index,
 * which ties the file to the move generator's order.
 */
#include "frontend/book.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "core/board.h"
#include "core/movegen.h"
#include "frontend/datafiles.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/protocol.h"

namespace {

// No learning produces a factor anywhere near this; beyond it the value is
// taken for damage.
constexpr float MaxLearnFactor = 1.0e6f;

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters: bytes 01 02 00 00 give 513.
uint32_t read_u32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void write_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The bits are copied unchanged, so a damaged file can yield a NaN or an infinity here; users of
// the factor pass it through neutral_learn_factor first.
float read_float(const unsigned char* p) {
  const uint32_t bits = read_u32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void write_float(unsigned char* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  write_u32(p, bits);
}

// The position's moves in the order that move_index refers to, and which of
// them are legal (the generator's moves may leave the king attacked, and a
// damaged entry may name such a move).
int generate_book_moves(const Board& board, Move* moves, bool* legal) {
  // Trying the moves changes a board, so this runs on a copy. Both arrays need room for every
  // generated move, as illegal ones keep their place: dropping them would shift the indexes stored
  // in the book.
  Board copy(board);
  const int n = generate_all_moves(copy, moves, 1);
  for (int i = 0; i < n; ++i) {
    const PositionState saved = copy.state;
    copy.doMove(moves[i]);
    legal[i] = copy.isLegalAfterMove(moves[i]) != 0;
    copy.undoMove(moves[i], saved);
  }
  return n;
}

// Compares in 64 bits and narrows only afterwards, so a large v cannot wrap into the range.
int clamp_int(int64_t v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : int(v); }

// The total of the weight formula: the sum of the counts of the entries that
// have a win percentage; *withWin receives how many of them there are.
int entry_total(const BookEntry* entries, int count, int* withWin = nullptr) {
  int total = 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (entries[i].winPercent() == 0) continue;
    total += entries[i].count();
    ++n;
  }
  if (withWin) *withWin = n;
  return total;
}

}  // namespace

// ---------------------------------------------------------------------------
// BookEntry

void BookEntry::setCount(int n) {
  // Keeps one byte of magnitude plus a scale flag, so larger counts lose their remainder: 300 is
  // stored as 9 with the 32 flag (12 dropped), 5000 as 19 with the 256 flag (136 dropped). From
  // 65536 on the byte stays at 255. The old scale flags must go first, or a small count would be
  // read with the former scale.
  flags &= uint8_t(~(BookScale256 | BookScale32));
  if (n < 0) n = 0;
  if (n >= 65536) {
    countMantissa = 255;
    flags |= BookScale256;
  } else if (n >= 4096) {
    countMantissa = uint8_t(n / 256);
    flags |= BookScale256;
  } else if (n >= 256) {
    countMantissa = uint8_t(n / 32);
    flags |= BookScale32;
  } else {
    countMantissa = uint8_t(n);
  }
}

// A step that would leave -63..63 is dropped whole, not clamped: 60 plus 5 stays 60. The value
// takes the low seven bits in two's complement (-3 is 0x7D), and the top bit of the byte is
// preserved.
void BookEntry::addLearnValue(int delta) {
  const int v = learnValue() + delta;
  if (v < -63 || v > 63) return;
  learnByte = uint8_t((learnByte & 0x80) | (v & 0x7F));
}

// The neutral value is 0 because weight() multiplies by (f + 10) / 10, which then changes nothing.
// The finite test also catches NaN, for which the size comparison would be false.
float neutral_learn_factor(float factor) {
  if (!std::isfinite(factor) || std::fabs(factor) >= MaxLearnFactor) return 0.0f;
  return factor;
}

// Returns the entry's share in the draw, 0 meaning not playable. Example with no learning and
// selectivity 100: win 50, learnedResult 0, count 40 of total 100 gives base 50, frequency 40 and
// 40 * 50 / 40 = 50.
int BookEntry::weight(int total) const {
  // Settings are unchecked user values, so the sums run in 64 bits.
  const int64_t random = options.book.random;
  const int64_t selectivity = options.book.selectivity;
  const int win = winPercent();
  // A nonzero random setting lets entries without a win percentage, or with the worst learned
  // result, go on to the selectivity term below, which may still give them a weight.
  if (win == 0 && random == 0) return 0;
  if (learnedResult == -100 && random == 0) return 0;

  int64_t base = (int(learnedResult) + 100) / 2;
  // Each learned step moves base by 8, so base 50 with v = -3 becomes 26. Below -19 the 160 taken
  // off exceeds the largest possible base, 113, so the clamp leaves 0; upward the gain stops at 20
  // steps.
  if (options.learning.result_learning) {
    const int v = learnValue();
    if (v < -19)
      base -= 160;
    else if (v < 0)
      base += 8 * v;
    else if (v > 0)
      base += 8 * (v < 20 ? v : 20);
  }
  base = clamp_int(base, 0, 100);

  int64_t w;
  // Only this branch uses base and total; for other percentages the percentage itself is the
  // starting weight.
  if (win == 50) {
    // Selection by frequency; a position whose counts are all 0 gives no
    // frequency to go by.
    w = total > 0 ? int64_t(uint32_t(100 * count()) / uint32_t(total)) * base / 40 : 0;
  } else {
    w = win;
  }
  if (w == 0 && random == 0) return 0;

  // Selectivity 100 adds nothing, 60 adds 10 to each entry and so evens out the shares, 140 takes
  // 10 away.
  w += (100 - selectivity) / 4;
  if (w > 99) w = 100;
  if (w == 0) return 0;

  if (options.learning.score_learning) {
    // The factor is cut to a whole number, so 0.9 has no effect yet. A factor of 5 turns 40 into
    // 60, -4 turns 40 into 24, and -10 brings any weight to 0.
    const int64_t f = int64_t(neutral_learn_factor(learnFactor));
    w = (f + 10) * w / 10;
    if (f < 0) {
      if (w < 0) w = 0;
    } else if (w > 100) {
      w = 100;
    }
  }
  // A selectivity above 100 can drive w below 0; such an entry is not
  // playable rather than playable with a negative share.
  return w < 0 ? 0 : int(w);
}

// Reads the 17 bytes of a record at fixed offsets. encode() must mirror them, and updateFactor and
// setLearnValue write offsets 12 and 16 directly, so a layout change has to reach all four.
BookEntry BookEntry::decode(const unsigned char* p) {
  BookEntry e;
  uint64_t h = 0;
  for (int i = 7; i >= 0; --i) h = (h << 8) | p[i];
  e.hash = h;
  e.countMantissa = p[8];
  e.move_index = p[9];
  e.flags = p[10];
  e.learnedResult = int8_t(p[11]);
  e.learnFactor = read_float(p + 12);
  e.learnByte = p[16];
  return e;
}

void BookEntry::encode(unsigned char* p) const {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(hash >> (8 * i));
  p[8] = countMantissa;
  p[9] = move_index;
  p[10] = flags;
  p[11] = uint8_t(learnedResult);
  write_float(p + 12, learnFactor);
  p[16] = learnByte;
}

BookEntry book_entry_of(const BookInfo& info) { return info; }

// Assigns only the BookEntry part of info; its location, move and candidate count keep their
// values.
void copy_entry_fields(const BookEntry& e, BookInfo& info) { static_cast<BookEntry&>(info) = e; }

// ---------------------------------------------------------------------------
// BookReader

namespace {

// Whether a game of this run may change the book: score learning, or result
// learning, which runs when a game is saved (under xboard, with games stored).
bool book_learning_on() {
  const Options::Learning& learning = options.learning;
  return learning.score_learning || (learning.result_learning && options.store_games && !uci);
}

}  // namespace

BookReader::BookReader(const char* fileName) {
  const std::string path = find_data_file(fileName);
  // Cleared so that a failed open that sets no errno is not explained by an older error.
  errno = 0;
  file = mapping.open(path.c_str(), false);
  if (file) {
    writable = true;
  } else {
    // Taken before the second open, which may overwrite errno.
    const int error = errno;
    file = mapping.open(path.c_str(), true);
    if (!file) {
      std::cerr << "Warning: could not open book file" << std::endl;
      return;
    }
    // Said only where it costs something: while book learning is on.
    if (book_learning_on())
      file_note(path, "Warning: book file " + shown_path(path) + " cannot be written (" +
                          write_failure_reason(error) + "); using it read-only, book learning is off");
  }
  mapHandle = mapping.createMap(file, !writable);

  // The header is read through a mapping of the first memory page; a file
  // too short to hold it is never touched through the mapping.
  const int64_t size = mapping.fileSize(file);
  const uint64_t headerLength = MappedFile::pageGranularity();
  void* header = nullptr;
  if (size >= BookHeaderSize) {
    header = mapping.map(mapHandle, 0, headerLength, !writable);
    if (!header) {
      std::cerr << "warning: file mapping failed for opening book" << std::endl;
      close();
      return;
    }
  }
  open = true;
  out_printf("Using book file %s\n", fileName);

  if (header) {
    const unsigned char* h = static_cast<const unsigned char*>(header);
    // Header layout: byte 0 version, byte 1 page count, bytes 2 to 5 page size, bytes 6 to 9 slots
    // per page. With one byte for the count, a book has at most 255 pages.
    version = h[0];
    pageCount = h[1];
    pageSize = read_u32(h + 2);
    slotsPerPage = read_u32(h + 6);
    mapping.unmap(header, headerLength);
  }

  char text[160];
  const char* fault = nullptr;
  if (!header) {
    fault = "the file is too short for a book header";
  } else if (version != BookVersion) {
    std::snprintf(text, sizeof text, "Expected book version %d, got %d instead", BookVersion, int(version));
    std::cerr << "Warning: " << text << std::endl;
  } else {
    // Checked only once the version matches, since the other header fields have a known meaning
    // only for that version.
    fault = headerFault(size);
  }
  if (fault) {
    std::cerr << "Warning: book file " << fileName << " is damaged (" << fault << "); playing without a book"
              << std::endl;
  }
  if (!header || version != BookVersion || fault) {
    close();
    return;
  }
  // What a page has left after its header and its two-byte slot heads. headerFault has already
  // ruled out a page smaller than those, so the unsigned subtraction cannot wrap.
  const uint64_t room = uint64_t(pageSize) - BookHeaderSize - 2 * uint64_t(slotsPerPage);
  const uint64_t entries = room / BookEntrySize;
  // Capped so that the highest usable index stays below BookNoIndex, the marker for "no entry".
  entriesPerPage = uint32_t(entries < BookNoIndex ? entries : BookNoIndex);
}

// Returns the first fault found, or null. The zero tests protect the later remainders by pageCount
// and slotsPerPage.
const char* BookReader::headerFault(int64_t fileSize) const {
  if (pageCount == 0) return "page count 0";
  if (slotsPerPage == 0) return "slot count 0";
  // Widened to 64 bits because twice a damaged slot count could wrap in 32 bits and pass the test.
  if (uint64_t(pageSize) < BookHeaderSize + 2 * uint64_t(slotsPerPage))
    return "pages too small for their slot heads";
  // Every page is mapped at its own offset, which must lie on a memory page.
  if (pageCount > 1 && pageSize % MappedFile::pageGranularity() != 0)
    return "page size not a multiple of the memory page size";
  if (fileSize < 0 || uint64_t(pageCount) * pageSize > uint64_t(fileSize))
    return "pages run past the end of the file";
  return nullptr;
}

// Releases the view, then the mapping, then the file. Each handle is nulled, so the destructor may
// run after the constructor has already closed a faulty book.
void BookReader::close() {
  if (mappedPage) mapping.unmap(mappedPage, pageSize);
  mappedPage = nullptr;
  pPage = nullptr;
  if (mapHandle) mapping.closeMap(mapHandle);
  mapHandle = nullptr;
  if (file) mapping.close(file);
  file = nullptr;
  open = false;
}

BookReader::~BookReader() { close(); }

bool BookReader::getPage(int page) {
  // On success pPage points at the start of the page. On failure after the old page was unmapped,
  // no page is mapped at all.
  if (!open || page < 0 || page >= pageCount) return false;
  // currentPage alone is not enough: after a failed map it still names the page that was unmapped.
  if (page == currentPage && pPage) return true;
  if (mappedPage) mapping.unmap(mappedPage, pageSize);
  mappedPage = nullptr;
  pPage = nullptr;
  void* address = mapping.map(mapHandle, uint64_t(page) * pageSize, pageSize, !writable);
  if (!address) return false;
  mappedPage = address;
  pPage = static_cast<unsigned char*>(address);
  currentPage = page;
  return true;
}

uint16_t BookReader::slotHead(uint64_t hash) const {
  // The page comes from the whole hash, the slot from its upper half: an upper half of 7 with 5
  // slots gives slot 2, whose head lies 4 bytes past the page header. A page must be mapped
  // already.
  const uint32_t slot = uint32_t(hash >> 32) % slotsPerPage;
  const unsigned char* p = pPage + BookHeaderSize + 2 * uint64_t(slot);
  const uint16_t head = uint16_t(p[0] | (p[1] << 8));
  // A head past the page's entries is as good as an empty slot.
  return validIndex(head) ? head : BookNoIndex;
}

// Reports failure through loc.index alone; loc.page is filled in either way. On success the page
// stays mapped for the reads that follow.
void BookReader::locate(uint64_t hash, BookLocation& loc) {
  loc.page = open ? int(hash % pageCount) : 0;
  loc.index = BookNoIndex;
  if (!open || !getPage(loc.page)) return;
  loc.index = slotHead(hash);
}

void BookReader::lookup(const Board& board, BookLocation& loc) {
  loc.page = open ? int(board.hashCode() % pageCount) : 0;
  loc.index = BookNoIndex;
  // A position that has occurred before gets no book move.
  if (board.repetitionCount() > 0) return;
  locate(board.hashCode(), loc);
}

// Never maps a page itself: callers must have brought in loc.page with getPage, or this returns
// false.
bool BookReader::fetch(const BookLocation& loc, BookInfo& info) {
  if (!pPage || loc.page != currentPage || !validIndex(loc.index)) return false;
  copy_entry_fields(BookEntry::decode(entryAddress(loc.index)), info);
  info.location = loc;
  return true;
}

// Collects the entries of one position from the mapped page, with their locations. Passing null
// moves skips the legality filter, for callers that have a hash but no board.
int BookReader::positionEntries(uint64_t hash, uint16_t head, const Move* moves, const bool* legal, int n,
                                BookEntry* out, BookLocation* where, int max) {
  int count = 0;
  if (!pPage) return 0;
  // The walk ends at the last-flag, at the end of the page's entries, or
  // after max entries of the position.
  for (uint32_t i = head; validIndex(i) && count < max; ++i) {
    const BookEntry e = BookEntry::decode(entryAddress(i));
    // The range test must come before legal[] is read, since a damaged move_index may lie beyond
    // the n generated moves.
    if (e.hash == hash && (!moves || (e.move_index < n && legal[e.move_index]))) {
      out[count] = e;
      where[count].page = currentPage;
      where[count].index = uint16_t(i);
      ++count;
    }
    // Tested after the entry has been considered, so the flagged entry itself still counts.
    if (e.isLast()) break;
  }
  return count;
}

Move BookReader::choose(const Board& board, const BookLocation& head, BookInfo& info) {
  // A hash of 0 marks info as holding no book entry; OpeningBook::updateFactor ignores such a
  // record.
  info.hash = 0;
  if (head.index == BookNoIndex || !getPage(head.page)) return NullMove;

  Move moves[MaxMoves];
  bool legal[MaxMoves];
  const int n = generate_book_moves(board, moves, legal);

  BookEntry entries[MaxBookCandidates];
  BookLocation where[MaxBookCandidates];
  const int count =
      positionEntries(board.hashCode(), head.index, moves, legal, n, entries, where, MaxBookCandidates);
  // Summed before any candidate is dropped, so frequencies relate to all of the position's listed
  // entries.
  const int total = entry_total(entries, count);

  BookEntry candidates[MaxBookCandidates];
  BookLocation locations[MaxBookCandidates];
  int weights[MaxBookCandidates];
  int found = 0;
  int best = 0;
  for (int i = 0; i < count; ++i) {
    const int w = entries[i].weight(total);
    if (w > best) best = w;
    if (w > 0) {
      candidates[found] = entries[i];
      locations[found] = where[i];
      weights[found] = w;
      ++found;
    }
  }

  // Only the strong candidates stay, in chain order.
  const int64_t threshold = int64_t(best) * options.book.selectivity / 125;
  // With best weight 80 and selectivity 100 the threshold is 64, so an entry of 60 goes and one of
  // 64 stays. Above 125 the threshold can exceed even the best weight; then nothing is kept and
  // pickRandom returns NullMove.
  int kept = 0;
  int keptTotal = 0;
  // Compacts the arrays in place, which works because kept never runs ahead of i.
  for (int i = 0; i < found; ++i) {
    if (weights[i] < threshold) continue;
    candidates[kept] = candidates[i];
    locations[kept] = locations[i];
    weights[kept] = weights[i];
    keptTotal += weights[i];
    ++kept;
  }
  return pickRandom(board, candidates, weights, kept, keptTotal, locations, info);
}

Move BookReader::pickRandom(const Board& board, BookEntry* candidates, int* weights, int count, int total,
                            BookLocation* locations, BookInfo& info) {
  // Also keeps the remainder below from dividing by zero.
  if (total <= 0 || count <= 0) return NullMove;
  const int r = std::rand() % total;
  // The candidate whose share of 0..total-1 holds r: each one is chosen
  // with probability weight / total.
  int chosen = count - 1;
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    // With weights 30, 50, 20 and r = 45 the running sums are 30 and 80, so the second candidate
    // is taken.
    sum += weights[i];
    if (sum > r) {
      chosen = i;
      break;
    }
  }

  Move moves[MaxMoves];
  bool legal[MaxMoves];
  const int n = generate_book_moves(board, moves, legal);
  const BookEntry& c = candidates[chosen];
  if (c.move_index >= n || !legal[c.move_index]) return NullMove;

  copy_entry_fields(c, info);
  info.candidates = count;
  info.location = locations[chosen];
  info.move = moves[c.move_index];
  return info.move;
}

// Works from a hash without a board, so legality is not checked and the count can exceed what
// book_moves lists for the position.
int BookReader::countMoves(uint64_t hash) {
  BookLocation loc;
  locate(hash, loc);
  if (loc.index == BookNoIndex) return 0;
  BookEntry entries[MaxBookCandidates];
  BookLocation where[MaxBookCandidates];
  const int count = positionEntries(hash, loc.index, nullptr, nullptr, 0, entries, where, MaxBookCandidates);
  int withWin = 0;
  const int total = entry_total(entries, count, &withWin);
  // A position whose entries all lack a win percentage counts as having no moves, even when the
  // random setting would give them weights.
  if (withWin == 0) return 0;
  int result = 0;
  for (int i = 0; i < count; ++i)
    if (entries[i].weight(total) != 0) ++result;
  return result;
}

int BookReader::book_moves(const Board& board, Move* moves, int* weights, unsigned maxCount) {
  BookLocation loc;
  lookup(board, loc);
  if (loc.index == BookNoIndex) return 0;

  Move all[MaxMoves];
  bool legal[MaxMoves];
  const int n = generate_book_moves(board, all, legal);
  BookEntry entries[MaxBookCandidates];
  BookLocation where[MaxBookCandidates];
  const int count =
      positionEntries(board.hashCode(), loc.index, all, legal, n, entries, where, MaxBookCandidates);
  int withWin = 0;
  const int total = entry_total(entries, count, &withWin);
  if (withWin == 0) return 0;

  Move listed[MaxBookCandidates];
  int listedWeights[MaxBookCandidates];
  int k = 0;
  for (int i = 0; i < count; ++i) {
    const int w = entries[i].weight(total);
    if (w == 0) continue;
    listed[k] = all[entries[i].move_index];
    listedWeights[k] = w;
    ++k;
  }
  // Sorting comes before the cut to maxCount, so the cut follows the sorted order and not the
  // chain order.
  sort_moves(listed, listedWeights, k);
  const int result = unsigned(k) < maxCount ? k : int(maxCount);
  for (int i = 0; i < result; ++i) {
    moves[i] = listed[i];
    weights[i] = listedWeights[i];
  }
  return result;
}

void BookReader::updateFactor(const BookLocation& loc, float delta) {
  // The page is mapped before the entry address is taken, because getPage may replace the view
  // that address points into.
  if (!writable || !getPage(loc.page) || !validIndex(loc.index)) return;
  unsigned char* p = entryAddress(loc.index);
  // A damaged stored factor counts as 0, so learning restarts from delta alone instead of carrying
  // the damage on.
  float factor = neutral_learn_factor(read_float(p + 12)) + delta;
  if (!std::isfinite(factor)) factor = 0.0f;
  write_float(p + 12, factor);
  syncPage();
}

void BookReader::setLearnValue(const BookLocation& loc, const BookInfo& info) {
  if (!writable || !getPage(loc.page) || !validIndex(loc.index)) return;
  unsigned char* p = entryAddress(loc.index);
  // The record must still describe the entry it was read from.
  if (BookEntry::decode(p).hash != info.hash) return;
  // Only the learn byte is written; the other fields of info do not reach the file.
  p[16] = info.learnByte;
  syncPage();
}

void BookReader::syncPage() {
  // Flushes the whole page view, not just the changed bytes.
  if (writable && mappedPage) mapping.sync(mappedPage, pageSize);
}

// ---------------------------------------------------------------------------
// OpeningBook

OpeningBook::OpeningBook(const char* fileName) {
  // Seeds the process-wide generator that pickRandom draws from, so constructing a book also
  // restarts std::rand for any other user.
  std::srand(unsigned(std::time(nullptr)));
  // The reader exists even when the file could not be used; the methods below ask isOpen() before
  // they rely on it.
  reader = new BookReader(fileName);
}

OpeningBook::~OpeningBook() { delete reader; }

Move OpeningBook::pick(const Board& board, BookInfo& info) {
  info.hash = 0;
  if (!isOpen()) return NullMove;
  BookLocation head;
  // Leaves head without an index for a repeated or unknown position, which choose turns into
  // NullMove.
  reader->lookup(board, head);
  return reader->choose(board, head, info);
}

int OpeningBook::book_moves(const Board& board, Move* moves, int* weights, unsigned maxCount) {
  if (!isOpen()) return 0;
  return reader->book_moves(board, moves, weights, maxCount);
}

void OpeningBook::updateFactor(const BookInfo& info, float delta) {
  if (!isOpen() || !reader->isWritable() || info.hash == 0) return;
  // Only an entry that still holds the record's position is changed.
  BookInfo current;
  // getPage has to run first, as fetch reads only from the mapped page. The hash comparison then
  // rejects a location that now holds another position.
  if (!reader->getPage(info.location.page) || !reader->fetch(info.location, current) ||
      current.hash != info.hash)
    return;
  if (game_log) {
    char text[96];
    std::snprintf(text, sizeof text, "page = %d index = %d factor = %7.2f\n", info.location.page,
                  int(info.location.index), double(delta));
    game_log->write(text);
  }
  reader->updateFactor(info.location, delta);
}
