// Computes the KPK bitbase files "kpk-w.bit" and "kpk-b.bit" by retrograde
// fixed-point iteration, and writes them into the directory given as the
// only argument.
//
// Positions are seen with the pawn's side as White (pawn moving up): White
// king S, pawn P on ranks 2..7, Black king K. A position is a win when White
// wins with best play, whatever the move count (the fifty-move rule is left
// out). Starting from "nothing is won", we mark as won every White-to-move
// position with a move to a won Black-to-move position, and every
// Black-to-move position all of whose moves lead to won White-to-move
// positions, until nothing changes. Everything else is a draw, and so is
// every impossible position.
//
// Rules covered: king moves, single and double pawn steps, promotion. A
// promotion is decided on the spot: king and queen (or rook) against king
// wins unless the defender, to move, takes the new piece or is stalemated.
// Where a queen stalemates we try a rook; minor pieces never win.
//
// Self-contained on purpose: the build runs it before the engine's own
// libraries are needed, and it shares no code with the probe it feeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Positions = 48 * 64 * 64;
constexpr int TableBytes = Positions / 8;

int file_of(int sq) { return sq & 7; }
int rank_of(int sq) { return sq >> 3; }

int distance(int a, int b) {
  int df = std::abs(file_of(a) - file_of(b));
  int dr = std::abs(rank_of(a) - rank_of(b));
  return df > dr ? df : dr;
}

bool adjacent(int a, int b) { return a != b && distance(a, b) == 1; }

// Does a White pawn on p attack sq?
bool pawn_attacks(int p, int sq) {
  return rank_of(sq) == rank_of(p) + 1 && std::abs(file_of(sq) - file_of(p)) == 1;
}

int index_of(int s, int p, int k) { return (p - 8) * 4096 + s * 64 + k; }

// Squares a king on sq can step to.
int king_steps(int sq, int* out) {
  int n = 0;
  for (int df = -1; df <= 1; ++df) {
    for (int dr = -1; dr <= 1; ++dr) {
      if (df == 0 && dr == 0) continue;
      int f = file_of(sq) + df, r = rank_of(sq) + dr;
      if (f >= 0 && f < 8 && r >= 0 && r < 8) out[n++] = r * 8 + f;
    }
  }
  return n;
}

// Is sq attacked by a White rook (or queen, when diagonals is set) on q, with
// the White king on s as the only blocker? The Black king never blocks: it
// cannot hide behind itself.
bool slider_attacks(int q, int sq, int s, bool diagonals) {
  if (q == sq) return false;
  int df = file_of(sq) - file_of(q), dr = rank_of(sq) - rank_of(q);
  bool straight = df == 0 || dr == 0;
  bool diagonal = std::abs(df) == std::abs(dr);
  if (!straight && !(diagonals && diagonal)) return false;
  int stepF = (df > 0) - (df < 0), stepR = (dr > 0) - (dr < 0);
  int f = file_of(q) + stepF, r = rank_of(q) + stepR;
  while (r * 8 + f != sq) {
    if (r * 8 + f == s) return false;
    f += stepF;
    r += stepR;
  }
  return true;
}

// Black to move after White promoted on q (queen when diagonals is set, else
// rook), White king on s, Black king on k. White wins unless Black can take
// the piece or has no move while not in check.
bool promotion_wins(int s, int q, int k, bool diagonals) {
  if (adjacent(k, q) && !adjacent(s, q)) return false;  // the piece falls
  int steps[8];
  int n = king_steps(k, steps);
  for (int i = 0; i < n; ++i) {
    int to = steps[i];
    if (to == q) continue;  // defended, checked above
    if (adjacent(to, s)) continue;
    if (slider_attacks(q, to, s, diagonals)) continue;
    return true;  // Black has a move; K+Q or K+R against K then wins
  }
  bool inCheck = slider_attacks(q, k, s, diagonals);
  return inCheck;  // mate is a win, stalemate a draw
}

struct Tables {
  std::vector<unsigned char> whiteToMove = std::vector<unsigned char>(Positions, 0);
  std::vector<unsigned char> blackToMove = std::vector<unsigned char>(Positions, 0);
};

// Men on distinct squares, kings apart.
bool placement_ok(int s, int p, int k) { return s != p && s != k && p != k && !adjacent(s, k); }

// White to move: Black must not be in check.
bool legal_white_to_move(int s, int p, int k) { return placement_ok(s, p, k) && !pawn_attacks(p, k); }

bool legal_black_to_move(int s, int p, int k) { return placement_ok(s, p, k); }

bool white_wins(const Tables& t, int s, int p, int k) {
  // King moves.
  int steps[8];
  int n = king_steps(s, steps);
  for (int i = 0; i < n; ++i) {
    int to = steps[i];
    if (to == p || to == k || adjacent(to, k)) continue;
    if (t.blackToMove[index_of(to, p, k)]) return true;
  }
  // Pawn steps.
  int one = p + 8;
  if (one == s || one == k) return false;
  if (one >= 56) {
    return promotion_wins(s, one, k, true) || promotion_wins(s, one, k, false);
  }
  if (t.blackToMove[index_of(s, one, k)]) return true;
  if (rank_of(p) == 1) {
    int two = p + 16;
    if (two != s && two != k && t.blackToMove[index_of(s, two, k)]) return true;
  }
  return false;
}

bool black_loses(const Tables& t, int s, int p, int k) {
  int steps[8];
  int n = king_steps(k, steps);
  bool hasMove = false;
  for (int i = 0; i < n; ++i) {
    int to = steps[i];
    if (adjacent(to, s)) continue;
    if (to == p) return false;  // the pawn is not defended here: a draw
    if (pawn_attacks(p, to)) continue;
    hasMove = true;
    if (!t.whiteToMove[index_of(s, p, to)]) return false;
  }
  if (!hasMove) return pawn_attacks(p, k);  // mate, or a stalemate draw
  return true;
}

void solve(Tables& t) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int p = 8; p < 56; ++p) {
      for (int s = 0; s < 64; ++s) {
        for (int k = 0; k < 64; ++k) {
          int i = index_of(s, p, k);
          if (!t.whiteToMove[i] && legal_white_to_move(s, p, k) && white_wins(t, s, p, k)) {
            t.whiteToMove[i] = 1;
            changed = true;
          }
          if (!t.blackToMove[i] && legal_black_to_move(s, p, k) && black_loses(t, s, p, k)) {
            t.blackToMove[i] = 1;
            changed = true;
          }
        }
      }
    }
  }
}

bool write_table(const std::string& path, const std::vector<unsigned char>& wins) {
  std::vector<unsigned char> bytes(TableBytes, 0);
  for (int i = 0; i < Positions; ++i) {
    if (wins[i]) bytes[i >> 3] |= (unsigned char)(1u << (i & 7));
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "%s: write failed\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output-directory\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  Tables tables;
  solve(tables);
  bool ok = write_table(dir + "kpk-w.bit", tables.whiteToMove) &&
            write_table(dir + "kpk-b.bit", tables.blackToMove);
  return ok ? 0 : 1;
}
