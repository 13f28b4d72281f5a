// Making opening book files: entries from PGN games, their layout, and the
// file written whole.
#include "frontend/bookwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <numeric>
#include <set>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "frontend/book.h"
#include "frontend/pgn.h"

// Turns PGN games into book entries and the entries into a file image that is written whole.
// BookCollector replays each game and tallies results by position hash and move index, and
// entries() turns the tallies into BookEntry values. plan_book_shape then picks pages, page size
// and slots, and book_image lays the entries out by that same shape before write_file_replacing
// stores the bytes. Move indexes come from the generator's repeatable order, so a book fits only a
// generator that still lists moves in that order.
int book_move_index(const Board& board, Move move) {
  Board copy(board);
  Move moves[MaxMoves];
  const int n = generate_all_moves(copy, moves, 1);
  for (int i = 0; i < n; ++i)
    if (MovesEqual(moves[i], move)) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Layout

bool plan_book_shape(const std::vector<BookEntry>& entries, BookShape& shape, std::string& error,
                     int maxPages, uint32_t maxPageEntries) {
  // One hash per position, however many moves it has: entries set the room a page needs, positions
  // set its slot count.
  std::vector<uint64_t> positions;
  positions.reserve(entries.size());
  for (const BookEntry& e : entries) positions.push_back(e.hash);
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  if (maxPages > BookMaxPages) maxPages = BookMaxPages;
  if (maxPageEntries > BookMaxPageEntries) maxPageEntries = BookMaxPageEntries;
  uint32_t fullest = 0;
  // Taking hashes modulo another page count reshuffles them all, so each count is tallied afresh
  // and the first that fits wins.
  for (int pages = 1; pages <= maxPages; ++pages) {
    std::vector<uint32_t> perPage(size_t(pages), 0), positionsPerPage(size_t(pages), 0);
    for (const BookEntry& e : entries) ++perPage[e.hash % uint64_t(pages)];
    for (uint64_t h : positions) ++positionsPerPage[h % uint64_t(pages)];
    fullest = *std::max_element(perPage.begin(), perPage.end());
    if (fullest > maxPageEntries) continue;
    // About one slot per position keeps the chains short.
    const uint32_t slots =
        std::max<uint32_t>(1, *std::max_element(positionsPerPage.begin(), positionsPerPage.end()));
    // Three entries of two positions on one page need 12 + 2 * 2 + 17 * 3 = 67 bytes. An empty
    // list still gets one page with one slot, 14 bytes.
    uint64_t size = 12 + 2 * uint64_t(slots) + uint64_t(BookEntrySize) * fullest;
    // Rounds up to whole memory pages, so 5000 becomes 8192. A single page starts at offset 0 and
    // needs no rounding.
    if (pages > 1) size = (size + BookPageAlignment - 1) / BookPageAlignment * BookPageAlignment;
    // Page offsets are 32-bit numbers.
    if (size * uint64_t(pages) > 0xFFFFFFFFull) continue;
    shape.pages = pages;
    shape.pageSize = uint32_t(size);
    shape.slots = slots;
    return true;
  }
  error = "the book cannot hold all " + std::to_string(entries.size()) + " entries: with " +
          std::to_string(maxPages) + " pages its fullest page would need " + std::to_string(fullest) +
          " entries, more than the " + std::to_string(maxPageEntries) + " a page can hold";
  return false;
}

bool book_image(const std::vector<BookEntry>& entries, const BookShape& shape, std::vector<uint8_t>& bytes,
                std::string& error, int version) {
  bytes.assign(size_t(shape.pages) * shape.pageSize, 0);
  if (shape.pages < 1 || shape.slots < 1 || shape.pageSize < shape.entriesStart()) {
    error = "the page size leaves no room for the slot heads";
    return false;
  }
  for (int p = 0; p < shape.pages; ++p) {
    uint8_t* page = &bytes[size_t(p) * shape.pageSize];
    // Fills the slot heads with 0xFFFF, the empty mark, so a slot that receives no entry reads as
    // having no chain.
    std::fill(page + 12, page + shape.entriesStart(), uint8_t(0xFF));
  }
  // Entries grouped by page and slot, in the order given within a slot.
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t(0));
  auto place = [&](size_t i) {
    return std::make_pair(shape.pageOf(entries[i].hash), shape.slotOf(entries[i].hash));
  };
  // Sorting by page and slot makes each chain contiguous, which the reader needs because it steps
  // from the head to the next index. Stability keeps the caller's order within a slot.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return place(a) < place(b); });

  std::vector<uint32_t> next(size_t(shape.pages), 0);
  for (size_t k = 0; k < order.size(); ++k) {
    const auto [p, s] = place(order[k]);
    uint8_t* page = &bytes[size_t(p) * shape.pageSize];
    // A reference into the page's own counter, so numbering restarts at 0 on each page. If slot 3
    // gets two entries and slot 7 one, their heads are 0 and 2, and entries 1 and 2 end the
    // chains.
    uint32_t& index = next[size_t(p)];
    if (k == 0 || place(order[k - 1]) != place(order[k])) {
      page[12 + 2 * s] = uint8_t(index);
      page[12 + 2 * s + 1] = uint8_t(index >> 8);
    }
    const uint64_t at = shape.entriesStart() + uint64_t(BookEntrySize) * index;
    // Index 0xFFFF is refused even if the bytes would fit, since as a slot head it would mean
    // empty.
    if (index >= BookMaxPageEntries || at + BookEntrySize > shape.pageSize) {
      error = "page " + std::to_string(p) + " cannot hold its entries";
      bytes.clear();
      return false;
    }
    BookEntry e = entries[order[k]];
    // The flag is set from the layout alone; one carried in from the caller's entry would end the
    // chain early and hide the entries behind it.
    e.flags &= uint8_t(~BookLastFlag);
    if (k + 1 == order.size() || place(order[k + 1]) != place(order[k])) e.setLast();
    e.encode(page + at);
    ++index;
  }
  bytes[0] = uint8_t(version);
  bytes[1] = uint8_t(shape.pages);
  for (int i = 0; i < 4; ++i) {
    bytes[2 + i] = uint8_t(shape.pageSize >> (8 * i));
    bytes[6 + i] = uint8_t(shape.slots >> (8 * i));
  }
  return true;
}

bool write_file_replacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::string temp = path + ".tmp-XXXXXX";
  // mkstemp replaces the X's in temp with the name it chose. The file lies in the target's
  // directory, so the later rename stays within one file system.
  const int fd = ::mkstemp(&temp[0]);
  if (fd < 0) {
    error = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  auto fail = [&](const char* what) {
    // The message is built first because close and unlink may change errno.
    error = std::string(what) + " " + temp + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    done += size_t(n);
  }
  // The book is changed in place by learning: its owner must be able to write it.
  if (::fchmod(fd, 0644) != 0) return fail("cannot set the mode of");
  // The data is flushed before the rename, so the new name does not come to stand for contents
  // that never reached the disk.
  if (::fsync(fd) != 0) return fail("cannot write");
  // The descriptor is not to be closed again after a failed close, so this path does not go
  // through fail.
  if (::close(fd) != 0) {
    error = "cannot write " + temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temp + " to " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Entries from games

int BookCollector::addGames(std::istream& in, const std::string& name, std::ostream& warn) {
  PgnGameReader reader(in);
  PgnGame game;
  int used = 0;
  // The number advances for skipped games too, so a warning gives the game's place in the stream.
  for (int number = 1; reader.next(game); ++number) {
    std::string why = game.error;
    Board board;
    std::string fen;
    if (why.empty() && find_pgn_tag(game.tags, "FEN", fen) && !read_fen(board, fen.c_str()))
      why = "its FEN tag is no position";
    // The whole game must replay; the moves of its first plies count.
    std::set<std::pair<uint64_t, int>> seen;
    std::vector<std::pair<std::pair<uint64_t, int>, int>> played;  // (hash, index), mover
    for (size_t i = 0; why.empty() && i < game.moves.size(); ++i) {
      const Move move = text_to_legal_move(board, game.moves[i].c_str());
      if (IsNull(move)) {
        why = "move " + std::to_string(i + 1) + " (" + game.moves[i] + ") is not legal";
        break;
      }
      if (int(i) < plies) {
        // Hash and index are taken before doMove, as both belong to the position the move is
        // played from.
        const std::pair<uint64_t, int> key(board.hashCode(), book_move_index(board, move));
        // A move index must fit its byte; no real position has that many moves.
        if (key.second < 0 || key.second > 255) {
          why = "move " + std::to_string(i + 1) + " (" + game.moves[i] + ") has no book index";
          break;
        }
        // A move repeated in the same position counts once per game, so repetitions do not inflate
        // its tally.
        if (seen.insert(key).second) played.emplace_back(key, board.side);
      }
      board.doMove(move);
    }
    if (!why.empty()) {
      warn << "makebook: " << name << ": game " << number << " skipped: " << why << std::endl;
      ++gamesSkipped;
      continue;
    }
    // Points of each side in half points; an unfinished game counts as a draw.
    int points[2] = {1, 1};
    if (game.result == "1-0") {
      points[White] = 2;
      points[Black] = 0;
    } else if (game.result == "0-1") {
      points[White] = 0;
      points[Black] = 2;
    }
    // Tallies change only after the whole game has replayed, so a skipped game leaves no trace.
    // Each move earns its mover's points: after 1-0, White's moves get 2 and Black's 0.
    for (const auto& p : played) {
      Tally& t = tallies[p.first];
      ++t.games;
      t.halfPoints += uint32_t(points[p.second]);
    }
    ++used;
    ++gamesUsed;
  }
  return used;
}

std::vector<BookEntry> BookCollector::entries() const {
  std::vector<BookEntry> out;
  for (const auto& item : tallies) {
    const Tally& t = item.second;
    if (t.games == 0 || t.games < uint32_t(minGames)) continue;
    // The win percentage in steps of 5, rounded: 10 x half points / games.
    const uint32_t win = (20 * t.halfPoints + t.games) / (2 * t.games);
    // Here win is already in steps of 5 and goes straight into the low flag bits. Three games with
    // 5 half points give (100 + 3) / 6 = 17, read back as 85 percent.
    BookEntry e(item.first.first, 0, int(win), item.first.second);
    e.setCount(int(std::min<uint32_t>(t.games, 65536)));
    out.push_back(e);
  }
  return out;
}
