// Endgame table access through the Gaviota probing library.
//
// Registration scans the directories for table files ("kqk.gtb.cp4": the
// material, then the compression scheme), uses the scheme that most tables
// come in, hands those directories to the library and keeps every material
// whose file the library can actually read. Table numbers index that list.
//
// The library takes a mutex of its own around file access, but concurrent
// probes through a shared cache still gave wrong answers now and then in our
// tests, so every library call of a probe is serialised here. A probe may read
// and decompress a block from disk, hence a sleeping lock, not a spin lock.
// Everything else this file keeps is written only by registration, before any
// search.
#include "search/tbaccess.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#ifdef MORVEK_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

// Slots of a square list by piece type: pawns, knights, bishops, rooks,
// queens (3 each), then the king.
constexpr int TypeSlot[5] = {0, 3, 6, 9, 12};
constexpr int KingSlot = 15;
constexpr int SlotsPerType = 3;

// Index layout: six bits per man from bit 0 (the first side's men by type,
// then its king, then the same for the second side), the en-passant square
// in bits 40-46, the exchange flag in bit 47.
constexpr int EpShift = 40;
constexpr int ExchangedBit = 47;
constexpr uint64_t IndexMask = (uint64_t(1) << 48) - 1;
constexpr int NoEpSquare = 127;

struct TableInfo {
  int counts[10];  // White's P N B R Q, Black's P N B R Q as the file names them
  int men;
};

// The registered tables; table t is tables[t - 1].
constexpr int MaxTables = 256;
TableInfo tables[MaxTables];
int tableCount = 0;

bool valid_table(int t) { return t >= 1 && t <= tableCount; }

std::vector<TbDirectory> report;

bool same_counts(const int* a, const int* b) {
  for (int i = 0; i < 5; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The men of one side, decoded from an index: squares and piece types
// (1 pawn ... 5 queen, 6 king), king last.
struct SideMen {
  int count = 0;
  int square[16];
  int type[16];
};

#ifdef MORVEK_HAVE_GAVIOTA

// Splits a directory list at ",", ";" and ":"; empty entries and repeats
// are dropped.
std::vector<std::string> split_directories(const char* list) {
  std::vector<std::string> out;
  std::string current;
  auto add = [&out](const std::string& dir) {
    if (dir.empty()) return;
    for (const std::string& d : out)
      if (d == dir) return;
    out.push_back(dir);
  };
  for (const char* p = list; *p; ++p) {
    if (*p == ',' || *p == ';' || *p == ':') {
      add(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  add(current);
  return out;
}

// "krpkq.gtb.cp4": fills the counts and the scheme (0 to 4); false for any
// other file name and for tables of more men than we register.
bool parse_table_name(const std::string& name, int counts[10], int& men, int& scheme) {
  static const char Suffix[] = ".gtb.cp";
  const size_t at = name.find(Suffix);
  if (at == std::string::npos || at + sizeof(Suffix) != name.size()) return false;
  const char digit = name.back();
  if (digit < '0' || digit > '4') return false;
  scheme = digit - '0';
  const std::string material = name.substr(0, at);
  if (material.size() < 2 || material[0] != 'k') return false;
  for (int i = 0; i < 10; ++i) counts[i] = 0;
  int side = 0;
  men = 1;
  for (size_t i = 1; i < material.size(); ++i) {
    const char c = material[i];
    if (c == 'k') {
      if (side == 1) return false;
      side = 1;
      ++men;
      continue;
    }
    int type;
    switch (c) {
      case 'p':
        type = 0;
        break;
      case 'n':
        type = 1;
        break;
      case 'b':
        type = 2;
        break;
      case 'r':
        type = 3;
        break;
      case 'q':
        type = 4;
        break;
      default:
        return false;
    }
    if (++counts[side * 5 + type] > SlotsPerType) return false;
    ++men;
  }
  return side == 1 && men <= TbMaxMen;
}

// The library reads a table file's header without checking it, and an
// empty, truncated or foreign file makes it read through null or wild
// pointers. We register only files whose header has the shape every table
// file has: the block size at byte 8, the end of the offset table at byte 32,
// then from byte 40 the table of block offsets, which begins with its own
// end, never decreases and stays within the file. A damaged block behind a sound header is refused by the
// library itself (the trial probe of registration fails).
bool sound_table_file(const std::string& path) {
  constexpr size_t OffsetTable = 40;
  constexpr uint64_t MaxBlockSize = uint64_t(1) << 24;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < std::streamoff(OffsetTable + 8)) return false;
  in.seekg(0);
  unsigned char head[OffsetTable + 4];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  auto u32 = [](const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  const uint64_t blockSize = uint64_t(u32(head + 8)) | uint64_t(u32(head + 12)) << 32;
  if (blockSize == 0 || blockSize > MaxBlockSize) return false;
  // The offset table's end stands at byte 32 as well.
  const uint32_t tableEnd = u32(head + OffsetTable);
  if (tableEnd != u32(head + 32) || tableEnd < OffsetTable + 8 || (tableEnd - OffsetTable) % 4 != 0 ||
      std::streamoff(tableEnd) > size)
    return false;
  std::vector<unsigned char> table(tableEnd - OffsetTable);
  in.seekg(std::streamoff(OffsetTable));
  if (!in.read(reinterpret_cast<char*>(table.data()), std::streamsize(table.size()))) return false;
  uint32_t previous = tableEnd;
  for (size_t i = 0; i < table.size(); i += 4) {
    const uint32_t offset = u32(&table[i]);
    if (offset < previous || std::streamoff(offset) > size) return false;
    previous = offset;
  }
  return true;
}

const char** libraryPaths = nullptr;
bool libraryOpen = false;
bool libraryCacheOn = false;  // the library answers nothing without its cache
std::mutex libraryLock;

// One side's men in the library's form: king first, then the others, each
// list closed by its end mark. Our square numbering is the library's.
void library_lists(const SideMen& men, unsigned* sq, unsigned char* pc) {
  int n = 0;
  sq[n] = unsigned(men.square[men.count - 1]);
  pc[n++] = tb_KING;
  for (int i = 0; i < men.count - 1; ++i, ++n) {
    sq[n] = unsigned(men.square[i]);
    pc[n] = static_cast<unsigned char>(men.type[i]);
  }
  sq[n] = tb_NOSQUARE;
  pc[n] = tb_NOPIECE;
}

// Distance-to-mate probe; false when the library could not read the table.
bool library_call(const SideMen& white, const SideMen& black, int sideToMove, int epSquare, unsigned& info,
                  unsigned& plies) {
  unsigned ws[17], bs[17];
  unsigned char wp[17], bp[17];
  library_lists(white, ws, wp);
  library_lists(black, bs, bp);
  info = tb_UNKNOWN;
  plies = 0;
  const unsigned stm = sideToMove == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  const unsigned ep = epSquare == NoEpSquare ? unsigned(tb_NOSQUARE) : unsigned(epSquare);
  std::lock_guard<std::mutex> guard(libraryLock);
  return tb_probe_hard(stm, ep, tb_NOCASTLE, ws, bs, wp, bp, &info, &plies) != 0;
}

// The probe value of a position; TbNoValue when the library has no answer.
int library_probe(const SideMen& white, const SideMen& black, int sideToMove, int epSquare) {
  unsigned info, plies;
  if (!library_call(white, black, sideToMove, epSquare, info, plies)) return TbNoValue;
  if (info == tb_DRAW) return TbDraw;
  if (info != tb_WMATE && info != tb_BMATE) return TbNoValue;  // forbidden or unknown
  const bool moverWins = (info == tb_WMATE) == (sideToMove == 0);
  if (moverWins) {
    // Mate in n moves takes 2n - 1 plies.
    unsigned n = (plies + 1) / 2;
    if (n < 1) n = 1;
    if (n > unsigned(TbMaxDistance)) n = TbMaxDistance;
    return TbNoValue - int(n);
  }
  // Mated in n moves takes 2n plies; 0 plies: mated already.
  unsigned n = plies / 2;
  if (n > unsigned(TbMaxDistance)) n = TbMaxDistance;
  return TbMatedNow + int(n);
}

// A position of the material whose men stand on distinct squares clear of
// the first and last ranks: the library answers it (even if only "illegal")
// exactly when it can read the table's file.
bool library_reads(const TableInfo& t) {
  static const int Squares[2][4] = {{9, 10, 11, 13}, {49, 50, 51, 53}};  // b2 c2 d2 f2, b7 c7 d7 f7
  SideMen men[2];
  for (int side = 0; side < 2; ++side) {
    SideMen& m = men[side];
    for (int type = 0; type < 5; ++type) {
      for (int k = 0; k < t.counts[side * 5 + type]; ++k) {
        m.square[m.count] = Squares[side][m.count];
        m.type[m.count++] = type + 1;
      }
    }
    m.square[m.count] = side == 0 ? 4 : 60;  // e1, e8
    m.type[m.count++] = 6;
  }
  unsigned info, plies;
  return library_call(men[0], men[1], 0, NoEpSquare, info, plies);
}

void library_close() {
  if (libraryOpen) {
    tbcache_done();
    tb_done();
    libraryOpen = false;
  }
  libraryCacheOn = false;
  if (libraryPaths) libraryPaths = tbpaths_done(libraryPaths);
  libraryPaths = nullptr;
}

#endif  // MORVEK_HAVE_GAVIOTA

}  // namespace

int tb_access_available() {
#ifdef MORVEK_HAVE_GAVIOTA
  return 1;
#else
  return 0;
#endif
}

const std::vector<TbDirectory>& tb_access_report() { return report; }

void tb_access_done() {
  tableCount = 0;
  report.clear();
#ifdef MORVEK_HAVE_GAVIOTA
  library_close();
#endif
}

int tb_access_init(const char* directories) {
  tb_access_done();
#ifndef MORVEK_HAVE_GAVIOTA
  (void)directories;
  return 0;
#else
  const std::vector<std::string> dirs = split_directories(directories ? directories : "");

  // The table files of every directory, and how many tables each scheme has.
  struct Found {
    size_t dir;
    int counts[10];
    int men;
    int scheme;
  };
  std::vector<Found> found;
  std::vector<bool> exists(dirs.size(), false);
  // The library opens every table file of its scheme in the directories it
  // is given, whatever we register: a directory that holds a damaged file of
  // a scheme is not handed to it for that scheme.
  std::vector<std::vector<bool> > damaged(dirs.size(), std::vector<bool>(5, false));
  // The damaged files of each directory and scheme.
  std::vector<std::vector<std::vector<std::string> > > damagedFiles(
      dirs.size(), std::vector<std::vector<std::string> >(5));
  int perScheme[5] = {0, 0, 0, 0, 0};
  for (size_t d = 0; d < dirs.size(); ++d) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dirs[d], ec)) continue;
    exists[d] = true;
    std::filesystem::directory_iterator it(dirs[d], ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const size_t at = name.find(".gtb.cp");
      if (at == std::string::npos || at + 8 != name.size() || name.back() < '0' || name.back() > '4' ||
          !it->is_regular_file(ec))
        continue;
      const int fileScheme = name.back() - '0';
      if (!sound_table_file(it->path().string())) {
        damaged[d][fileScheme] = true;
        damagedFiles[d][fileScheme].push_back(it->path().string());
        continue;
      }
      Found f;
      f.dir = d;
      if (!parse_table_name(name, f.counts, f.men, f.scheme)) continue;
      found.push_back(f);
    }
  }
  // Every scheme with a file in the directory, damaged or not.
  std::vector<std::vector<bool> > hasScheme(dirs.size(), std::vector<bool>(5, false));
  for (const Found& f : found) hasScheme[f.dir][f.scheme] = true;
  for (size_t d = 0; d < dirs.size(); ++d)
    for (int sc = 0; sc < 5; ++sc)
      if (damaged[d][sc]) hasScheme[d][sc] = true;
  {
    std::vector<Found> usable;
    for (const Found& f : found) {
      if (damaged[f.dir][f.scheme]) continue;
      usable.push_back(f);
      ++perScheme[f.scheme];
    }
    found.swap(usable);
  }
  // The library reads one scheme at a time; on a tie we prefer scheme 4, the
  // usual one, then the higher numbers.
  int scheme = 4;
  for (int s = 3; s >= 0; --s) {
    if (perScheme[s] > perScheme[scheme]) scheme = s;
  }

  int largest = 0;
  std::vector<int> usedPerDir(dirs.size(), 0);
  std::vector<int> menPerDir(dirs.size(), 0);
  if (perScheme[scheme] > 0) {
    libraryPaths = tbpaths_init();
    std::vector<bool> added(dirs.size(), false);
    for (const Found& f : found) {
      if (f.scheme != scheme || added[f.dir]) continue;
      added[f.dir] = true;
      libraryPaths = tbpaths_add(libraryPaths, dirs[f.dir].c_str());
    }
    tb_init(0, scheme, libraryPaths);
    libraryOpen = true;
    // The library answers nothing without a cache: start with its smallest.
    tbcache_init(0, 0);
    libraryCacheOn = tbcache_is_on() != 0;
    if (tb_is_initialized() && libraryCacheOn) {
      for (const Found& f : found) {
        if (f.scheme != scheme) continue;
        bool known = false;
        for (int t = 0; t < tableCount && !known; ++t) {
          known = same_counts(tables[t].counts, f.counts) && same_counts(tables[t].counts + 5, f.counts + 5);
        }
        if (known) {
          // The same table from another directory: this one still serves
          // the library, which reads whichever copy it finds.
          ++usedPerDir[f.dir];
          if (f.men > menPerDir[f.dir]) menPerDir[f.dir] = f.men;
          continue;
        }
        if (tableCount == MaxTables) break;
        TableInfo& t = tables[tableCount];
        for (int i = 0; i < 10; ++i) t.counts[i] = f.counts[i];
        t.men = f.men;
        if (!library_reads(t)) continue;
        ++tableCount;
        ++usedPerDir[f.dir];
        if (t.men > menPerDir[f.dir]) menPerDir[f.dir] = t.men;
        if (t.men > largest) largest = t.men;
      }
    }
  }

  if (tableCount == 0) library_close();
  const bool anyUsed = tableCount > 0;
  for (size_t d = 0; d < dirs.size(); ++d) {
    TbDirectory r;
    r.path = dirs[d];
    r.usedScheme = scheme;
    if (!exists[d]) {
      r.outcome = TbDirectory::Missing;
    } else if (anyUsed && usedPerDir[d] > 0) {
      r.outcome = TbDirectory::Used;
      r.men = menPerDir[d];
      r.scheme = scheme;
    } else if (damaged[d][scheme] ||
               (!anyUsed && std::find(damaged[d].begin(), damaged[d].end(), true) != damaged[d].end())) {
      // The damaged files of the scheme that was chosen, or of any scheme
      // when nothing could be used.
      int sc = scheme;
      if (!damaged[d][sc])
        for (int k = 0; k < 5; ++k)
          if (damaged[d][k]) sc = k;
      r.outcome = TbDirectory::Damaged;
      r.damaged = damagedFiles[d][sc];
      std::sort(r.damaged.begin(), r.damaged.end());
    } else {
      int other = -1;
      for (int k = 0; k < 5; ++k)
        if (hasScheme[d][k] && k != scheme) other = k;
      if (anyUsed && other >= 0) {
        r.outcome = TbDirectory::OtherScheme;
        r.scheme = other;
      } else {
        r.outcome = TbDirectory::NoTables;
      }
    }
    report.push_back(r);
  }
  return largest;
#endif
}

int tb_access_set_cache(void* block, uint32_t size) {
  // The library allocates its cache itself; the block only proved that the
  // memory is there.
  std::free(block);
#ifndef MORVEK_HAVE_GAVIOTA
  (void)size;
  return 1;
#else
  if (!libraryOpen) return 1;
  const bool wanted = block != nullptr && size > 31;
  tbcache_restart(wanted ? size_t(size) : 0, 0);
  libraryCacheOn = tbcache_is_on() != 0;
  if (libraryCacheOn) return 1;
  // Fall back to the smallest cache, without which no probe is answered.
  tbcache_restart(0, 0);
  libraryCacheOn = tbcache_is_on() != 0;
  return wanted ? 0 : 1;
#endif
}

int tb_access_find_material(const int counts[10]) {
  for (int t = 0; t < tableCount; ++t) {
    if (same_counts(tables[t].counts, counts) && same_counts(tables[t].counts + 5, counts + 5)) {
      return t + 1;
    }
  }
  for (int t = 0; t < tableCount; ++t) {
    if (same_counts(tables[t].counts, counts + 5) && same_counts(tables[t].counts + 5, counts)) {
      return -(t + 1);
    }
  }
  return 0;
}

int tb_access_registered(int table, int side) {
#ifdef MORVEK_HAVE_GAVIOTA
  // Each file holds both sides to move.
  return valid_table(table) && (side == 0 || side == 1) && libraryCacheOn ? 1 : 0;
#else
  (void)table;
  (void)side;
  return 0;
#endif
}

uint64_t tb_access_index(int table, int side, const int first[16], const int second[16], int epSquare,
                         int exchanged) {
  if (!valid_table(table) || (side != 0 && side != 1)) return TbBadIndex;
  const TableInfo& t = tables[table - 1];
  uint64_t index = 0;
  int shift = 0;
  for (int s = 0; s < 2; ++s) {
    const int* list = s == 0 ? first : second;
    for (int type = 0; type < 5; ++type) {
      for (int k = 0; k < t.counts[s * 5 + type]; ++k) {
        const int sq = list[TypeSlot[type] + k];
        if (sq < 0 || sq > 63) return TbBadIndex;
        index |= uint64_t(sq) << shift;
        shift += 6;
      }
    }
    const int king = list[KingSlot];
    if (king < 0 || king > 63) return TbBadIndex;
    index |= uint64_t(king) << shift;
    shift += 6;
  }
  const int ep = epSquare >= 0 && epSquare <= 63 ? epSquare : NoEpSquare;
  index |= uint64_t(ep) << EpShift;
  if (exchanged) index |= uint64_t(1) << ExchangedBit;
  return index;
}

int tb_access_probe(int table, int side, uint64_t index) {
  if (!tb_access_registered(table, side) || (index & ~IndexMask) != 0) return TbNoValue;
  const TableInfo& t = tables[table - 1];
  const bool exchanged = (index >> ExchangedBit) & 1;
  int ep = int((index >> EpShift) & 127);

  // The men of the table's two sides, then of the board's White and Black.
  SideMen men[2];
  int shift = 0;
  uint64_t occupied = 0;
  for (int s = 0; s < 2; ++s) {
    for (int type = 0; type <= 5; ++type) {
      const int n = type < 5 ? t.counts[s * 5 + type] : 1;
      for (int k = 0; k < n; ++k) {
        const int sq = int((index >> shift) & 63);
        shift += 6;
        if (occupied & (uint64_t(1) << sq)) return TbNoValue;    // two men on one square
        if (type == 0 && (sq < 8 || sq > 55)) return TbNoValue;  // pawn on the first or last rank
        occupied |= uint64_t(1) << sq;
        men[s].square[men[s].count] = sq;
        men[s].type[men[s].count++] = type + 1;
      }
    }
  }
  const SideMen& white = exchanged ? men[1] : men[0];
  const SideMen& black = exchanged ? men[0] : men[1];
  const int sideToMove = exchanged ? 1 - side : side;

  // Keep the en-passant square only when a pawn has just made the double step
  // past it and one of ours can take it.
  if (ep != NoEpSquare) {
    const SideMen& mover = sideToMove == 0 ? white : black;
    const SideMen& other = sideToMove == 0 ? black : white;
    const int pushed = sideToMove == 0 ? ep - 8 : ep + 8;
    const int origin = sideToMove == 0 ? ep + 8 : ep - 8;
    const bool rightRank = sideToMove == 0 ? (ep >= 40 && ep <= 47) : (ep >= 16 && ep <= 23);
    auto has_pawn = [](const SideMen& m, int sq) {
      for (int i = 0; i < m.count; ++i) {
        if (m.type[i] == 1 && m.square[i] == sq) return true;
      }
      return false;
    };
    bool ok = rightRank && has_pawn(other, pushed) && !(occupied & (uint64_t(1) << ep)) &&
              !(occupied & (uint64_t(1) << origin));
    if (ok) {
      const int file = pushed & 7;
      ok = (file > 0 && has_pawn(mover, pushed - 1)) || (file < 7 && has_pawn(mover, pushed + 1));
    }
    if (!ok) ep = NoEpSquare;
  }

#ifdef MORVEK_HAVE_GAVIOTA
  return library_probe(white, black, sideToMove, ep);
#else
  (void)white;
  (void)black;
  return TbNoValue;
#endif
}
