// Evaluation entry points, the per-thread caches, the material score and the
// positional score with its lazy exit and phase blend.
#include "search/eval.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>

#include "core/board.h"
#include "search/eval_util.h"
#include "search/scoring.h"
#include "search/table_memory.h"

namespace {

// Static scores are kept clear of the mate range, so that no material sum,
// however absurd the position, reads as a mate in the search or the tables.
constexpr int EvalLimit = 9000;

// A first estimate this far outside the window ends the evaluation early.
constexpr int LazyMargin = 350;

constexpr int CastleBonus[6] = {3, -6, -8, 25, 18, -25};  // by CastleStatus
constexpr int TrappedBishopPenalty = 160;
constexpr int KingSecondRankPenalty = 9;
constexpr int KingAdvancedPenalty = 18;
constexpr int KingOpenFilePenalty = 9;  // per pawnless file at the king
constexpr int OutsidePassedMidgame = 12;
constexpr int OutsidePassedEndgame = 25;
// Below this material level of the attacker, king safety is not evaluated.
constexpr int KingSafetyLevel = 7;

constexpr int BishopPairBase = 20;
constexpr int BishopPairLevel = 16;
constexpr int TradeDownThreshold = 200;
constexpr int TradeDownBigThreshold = 500;

// Packed piece counts (Material::counts).
constexpr int PawnCountBits = 0xF;
constexpr int PieceBits = 0x1FFFF0;  // knights, bishops, rooks, queens, king
constexpr int KB = 0x100100;
constexpr int KN = 0x100010;
constexpr int KR = 0x101000;
constexpr int KQ = 0x110000;
constexpr int KBN = 0x100110;
constexpr int KRR = 0x102000;
constexpr int KRB = 0x101100;
constexpr int KRN = 0x101010;
constexpr int KRBN = 0x101110;

// Material imbalances without pawns, from the view of the first side.
struct Imbalance {
  int own;
  int other;
  int score;
};
constexpr Imbalance PawnlessImbalance[] = {
    {KQ, KRR, 75},  {KQ, KRB, -100},  {KQ, KRN, -125},  {KR, KBN, 125},   {KR, KB, -225},
    {KR, KN, -200}, {KRR, KRB, -225}, {KRR, KRN, -200}, {KRR, KRBN, 125},
};

inline int clamp_eval(int v) { return v > EvalLimit ? EvalLimit : (v < -EvalLimit ? -EvalLimit : v); }

// Material phase: 0 at level 8 or less, 32 from level 24 up.
constexpr int phase_of(int level) { return level <= 8 ? 0 : (2 * (level - 8) > 32 ? 32 : 2 * (level - 8)); }
struct PhaseTableType {
  int v[32];
  constexpr PhaseTableType() : v() {
    for (int x = 0; x < 32; ++x) v[x] = phase_of(x);
  }
};
constexpr PhaseTableType PhaseTable;

constexpr int BitsOf3[8] = {0, 1, 1, 2, 1, 2, 2, 3};

inline int capped_level(int level) { return level > 31 ? 31 : level; }

// White's view of two records blended by the material of the other side.
inline int blend(const EvalTerms& w, const EvalTerms& b, int levelW, int levelB) {
  const int phaseW = PhaseTable.v[levelB];  // White's midgame weight: Black's material
  const int phaseB = PhaseTable.v[levelW];
  return w.unscaled - b.unscaled + w.endgame * (32 - phaseW) / 32 - b.endgame * (32 - phaseB) / 32 +
         w.midgame * phaseW / 32 - b.midgame * phaseB / 32;
}

// A bishop on the a7/h7 (a2/h2) corner shut in by an enemy pawn that is
// defended.
int trapped_bishops(const Board& b, int s) {
  const int o = 1 - s;
  const int bishop = MakePiece(Bishop, s), pawn = MakePiece(Pawn, o);
  const int base = s == White ? 48 : 8;  // a7 / a2
  const int step = s == White ? -8 : 8;  // toward the bishop's own side
  int n = 0;
  for (int corner : {base, base + 7}) {
    const int blocker = corner + step + (corner == base ? 1 : -1);  // b6/g6, b3/g3
    if (b.contents[corner] == bishop && b.contents[blocker] == pawn && b.isAttacked(blocker, o)) ++n;
  }
  return n;
}

inline uint64_t king_cover_key(const Board& b, int s) {
  return HashCodes[b.kingSquare[s]][MakePiece(King, s)] ^ b.pawnHash[s];
}

// Bit 0 holds the side to move.
inline uint64_t king_pawn_key(const Board& b, uint64_t pawnKey) {
  const uint64_t k = pawnKey ^ HashCodes[b.kingSquare[White]][MakePiece(King, White)] ^
                     HashCodes[b.kingSquare[Black]][MakePiece(King, Black)];
  return (k & ~uint64_t(1)) | uint64_t(b.side == Black);
}

// The three per-thread caches share one block (1.75 MiB, a single huge page).
constexpr size_t PawnCacheBytes = sizeof(PawnEntry) * Evaluator::PawnCacheSize;
constexpr size_t KingCoverCacheBytes = sizeof(KingCoverEntry) * Evaluator::KingCoverCacheSize;
constexpr size_t KingPawnCacheBytes = sizeof(KingPawnEntry) * Evaluator::KingPawnCacheSize;

}  // namespace

Evaluator::Evaluator()
    : cacheBlock(
          static_cast<char*>(allocate_table(PawnCacheBytes + KingCoverCacheBytes + KingPawnCacheBytes))),
      pawnCache(nullptr),
      kingCoverCache(nullptr),
      kingPawnCache(nullptr) {
  if (!cacheBlock) {
    std::cerr << "Error: cannot allocate the evaluation caches: " << std::strerror(ENOMEM) << std::endl;
    return;
  }
  pawnCache = reinterpret_cast<PawnEntry*>(cacheBlock);
  kingCoverCache = reinterpret_cast<KingCoverEntry*>(cacheBlock + PawnCacheBytes);
  kingPawnCache = reinterpret_cast<KingPawnEntry*>(cacheBlock + PawnCacheBytes + KingCoverCacheBytes);
}

Evaluator::~Evaluator() { std::free(cacheBlock); }

bool Evaluator::init() {
  initTables();
  return position_cache.allocate();
}

void Evaluator::cleanup() { position_cache.release(); }

void Evaluator::clearHashTables() {
  clearOwnCaches();
  position_cache.clear();
}

void Evaluator::clearOwnCaches() {
  if (pawnCache) std::memset(static_cast<void*>(pawnCache), 0xFF, sizeof(PawnEntry) * PawnCacheSize);
  if (kingPawnCache)
    std::memset(static_cast<void*>(kingPawnCache), 0, sizeof(KingPawnEntry) * KingPawnCacheSize);
}

Move Evaluator::getCachedMove(const Board& board) const {
  return position_cache.probeMove(position_cache_key(board));
}

void Evaluator::storeCachedMove(const Board& board, Move move) {
  position_cache.storeMove(position_cache_key(board), move);
}

int Evaluator::materialScore(const Board& board) {
  const int s = board.side, o = 1 - s;
  const Material& ms = board.material[s];
  const Material& mo = board.material[o];
  const int pawnsS = ms.counts & PawnCountBits, pawnsO = mo.counts & PawnCountBits;
  const int piecesS = ms.counts & PieceBits, piecesO = mo.counts & PieceBits;
  int d = ms.value - mo.value;
  int g = 0;

  if (piecesS == KB && piecesO == KB && pawnsS - pawnsO <= 3 && pawnsO - pawnsS <= 3) {
    // Bishops with pawns on both sides: extra pawns count for less.
    d -= d / 4;
  } else if (piecesS == piecesO) {
    g = 0;
  } else if (pawnsS || pawnsO) {
    const int bishopsS = (ms.counts >> 8) & 0xF, bishopsO = (mo.counts >> 8) & 0xF;
    if (bishopsS >= 2 && bishopsO <= 1) {
      const int extra = BishopPairLevel - capped_level(mo.level);
      g = BishopPairBase + (extra > 0 ? extra : 0);
    } else if (bishopsO >= 2 && bishopsS <= 1) {
      const int extra = BishopPairLevel - capped_level(ms.level);
      g = -(BishopPairBase + (extra > 0 ? extra : 0));
    }
  } else {
    for (const Imbalance& i : PawnlessImbalance) {
      if (piecesS == i.own && piecesO == i.other) {
        g = i.score;
        break;
      }
      if (piecesS == i.other && piecesO == i.own) {
        g = -i.score;
        break;
      }
    }
  }

  // The side ahead in material is glad to trade pieces, and to keep pawns.
  if (d >= TradeDownThreshold) {
    const int p = pawnsS, n = ms.men - p;
    if (p > 0 && n <= 4) {
      int t = 8 * ((p < 4 ? p : 4) + 2 - n);
      if (d >= TradeDownBigThreshold) t += t / 4;
      g += t;
    }
  } else if (d <= -TradeDownThreshold) {
    const int p = pawnsO, n = mo.men - p;
    if (p > 0 && n <= 4) {
      int t = 8 * ((p < 4 ? p : 4) + 2 - n);
      if (-d >= TradeDownBigThreshold) t += t / 4;
      g -= t;
    }
  }
  return clamp_eval(d + g);
}

int Evaluator::evaluate(const Board& board, int alpha, int beta) {
  const int m = materialScore(board);
  return clamp_eval(m + positionalScore(board, alpha - m, beta - m));
}

int Evaluator::evaluateFull(const Board& board) {
  const int m = materialScore(board);
  return clamp_eval(m + positionalScore(board, -MateScore, MateScore));
}

void Evaluator::prefetch(const Board& board) const {
  position_cache.prefetch(position_cache_key(board));
  if (!valid()) return;
  const uint64_t pawnKey = board.pawnHash[White] ^ board.pawnHash[Black];
  __builtin_prefetch(&pawnCache[uint32_t(pawnKey) & (PawnCacheSize - 1)]);
  for (int s = 0; s < 2; ++s) {
    __builtin_prefetch(&kingCoverCache[uint32_t(king_cover_key(board, s)) & (KingCoverCacheSize - 1)]);
  }
  __builtin_prefetch(&kingPawnCache[uint32_t(king_pawn_key(board, pawnKey)) & (KingPawnCacheSize - 1)]);
}

int Evaluator::positionalScore(const Board& board, int alpha, int beta) {
  const int wk = board.kingSquare[White], bk = board.kingSquare[Black];
  // A captured king (only seen below an illegal move): no positional terms.
  if (!valid_square(wk) || !valid_square(bk)) return 0;
  const HashCode code = position_cache_key(board);

  // Cached score, or a lazy bound that still decides this window.
  int cached;
  if (position_cache.probeScore(code, cached)) {
    if (cached <= PositionCache::MaxExactScore) return cached;
    const int bound = cached - PositionCache::LazyOffset;
    if (bound > beta + LazyMargin || bound < alpha - LazyMargin) return bound;
  }

  // Pawn structure (the search prefetched this position's entries when it
  // made the move).
  const uint64_t pawnKey = board.pawnHash[White] ^ board.pawnHash[Black];
  PawnEntry localPawns;
  PawnEntry* pe = &localPawns;
  if (pawnCache) pe = &pawnCache[uint32_t(pawnKey) & (PawnCacheSize - 1)];
  if (!pawnCache || pe->key != pawnKey) calcPawnEntry(board, *pe);
  const PawnData& pw = pe->data[White];
  const PawnData& pb = pe->data[Black];

  const int levelW = capped_level(board.material[White].level);
  const int levelB = capped_level(board.material[Black].level);

  // Pawn terms.
  EvalTerms w = {0, 0, 0}, b = {0, 0, 0};
  passedPawnScore(board, White, pw, w);
  passedPawnScore(board, Black, pb, b);

  // Outside passed pawn.
  if (pw.outsidePassed && !pb.outsidePassed) {
    w.midgame += OutsidePassedMidgame;
    w.endgame += OutsidePassedEndgame;
  } else if (pb.outsidePassed && !pw.outsidePassed) {
    b.midgame += OutsidePassedMidgame;
    b.endgame += OutsidePassedEndgame;
  }

  // Castling.
  const unsigned castleW = unsigned(board.state.castleStatus[White]);
  const unsigned castleB = unsigned(board.state.castleStatus[Black]);
  w.midgame += CastleBonus[castleW <= 5 ? castleW : 5];
  b.midgame += CastleBonus[castleB <= 5 ? castleB : 5];

  // Trapped bishops.
  w.unscaled -= TrappedBishopPenalty * trapped_bishops(board, White);
  b.unscaled -= TrappedBishopPenalty * trapped_bishops(board, Black);

  // King rank.
  EvalTerms* terms[2] = {&w, &b};
  const int kings[2] = {wk, bk};
  for (int s = 0; s < 2; ++s) {
    const int r = side_rank(s, kings[s]);
    if (r == 2)
      terms[s]->midgame -= KingSecondRankPenalty;
    else if (r > 2)
      terms[s]->midgame -= KingAdvancedPenalty;
  }

  // King shelter, only while the other side has the material to attack.
  int cover[2] = {0, 0};
  const int levels[2] = {levelW, levelB};
  for (int s = 0; s < 2; ++s) {
    if (levels[1 - s] <= KingSafetyLevel) continue;
    const uint64_t key = king_cover_key(board, s);
    KingCoverEntry local;
    KingCoverEntry* ke = &local;
    if (kingCoverCache) ke = &kingCoverCache[uint32_t(key) & (KingCoverCacheSize - 1)];
    if (!kingCoverCache || ke->key != key) {
      calcKingCover(board, s, *ke);
      ke->key = key;
    }
    cover[s] = ke->cover;
    terms[s]->midgame += ke->cover;
    // Files f-1..f+1 on the board without an own pawn, counted branch-free.
    const int f = File(kings[s]);
    const unsigned open = ~file_set(board.pawns[s]) & (0x7u << f >> 1) & 0xFFu;
    terms[s]->midgame -= KingOpenFilePenalty * BitsOf3[((open << 1) >> f) & 7];
  }

  // First estimate.
  const int first = blend(w, b, levelW, levelB);
  const int v = board.side == White ? first : -first;

  // Lazy exit; never in king and pawn against pieces, where the pawn's
  // race decides everything.
  if (board.material[White].counts != KingAndPawn && board.material[Black].counts != KingAndPawn &&
      (v > beta + LazyMargin || v < alpha - LazyMargin)) {
    // Only bounds that the offset keeps apart from exact scores are cached.
    if (v + PositionCache::LazyOffset > PositionCache::MaxExactScore) {
      position_cache.storeScore(code, v + PositionCache::LazyOffset);
    }
    return v;
  }

  // Pieces.
  w = {0, 0, 0};
  b = {0, 0, 0};
  const Bitboard pawnAttacks[2] = {pawn_attack_set(board.pawns[White], White),
                                   pawn_attack_set(board.pawns[Black], Black)};
  pieceTerms(board, White, pw, pb, pawnAttacks, cover[Black], w, levelW <= KingSafetyLevel);
  pieceTerms(board, Black, pb, pw, pawnAttacks, cover[White], b, levelB <= KingSafetyLevel);

  // King/pawn endgame entry.
  const uint64_t kpKey = king_pawn_key(board, pawnKey);
  KingPawnEntry localKp;
  KingPawnEntry* kp = &localKp;
  if (kingPawnCache) kp = &kingPawnCache[uint32_t(kpKey) & (KingPawnCacheSize - 1)];
  if (!kingPawnCache || kp->key != kpKey) {
    kingPawnEndgame(board, *pe, *kp);
    kp->key = kpKey;
  }

  // Endgame king terms.
  endgameKingScore(board, *kp, pw, White, w);
  endgameKingScore(board, *kp, pb, Black, b);

  // Second part, then the total rounded toward zero to a multiple of 4.
  int total = first + blend(w, b, levelW, levelB);
  if (board.side == Black) total = -total;
  total = total / 4 * 4;

  // Store.
  if (total <= PositionCache::MaxExactScore) position_cache.storeScore(code, total);
  return total;
}
