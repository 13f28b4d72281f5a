// Static evaluation: material plus a positional score blended between middle
// game and endgame by the material left, with a pawn-structure cache, a
// king-cover cache and a king/pawn endgame cache owned by each search thread,
// and the shared position cache of search/poscache.h.
//
// Every score is in centipawns from the side to move's view.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/types.h"
#include "search/poscache.h"

class Board;

// One side's terms: the midgame part is weighted by the other side's material,
// the endgame part by what is missing of it, the unscaled part is added as is.
struct EvalTerms {
  int midgame;
  int endgame;
  int unscaled;
};

// Pawn structure of one side; a function of the pawns of both sides only.
// Narrow fields keep a whole entry (key and both sides) in one 64-byte cache
// line; every sum fits easily (at most 16 pawns a side).
struct PawnData {
  Bitboard passed;          // passed pawns
  uint8_t weakFiles;        // bit f: a weak pawn on file f (a-file = bit 0)
  uint8_t weakOnOpenFiles;  // weak pawns on files without an enemy pawn
  uint8_t pawnFiles;        // bit f: a pawn on file f
  uint8_t passedFiles;      // bit f: a passed pawn on file f
  int16_t passedScore;      // passed, candidate and connected bonuses
  int16_t centreScore;
  int16_t passedExtra;    // endgame bonus of the passed pawns, 0 without any
  int16_t doubledScore;   // 0 or negative
  int16_t isolatedScore;  // 0 or negative
  uint8_t darkPawns;
  uint8_t lightPawns : 5;     // at most 16
  uint8_t outsidePassed : 1;  // 1 with an outside passed pawn
};

// Pawn cache entry; key = pawnHash[White] ^ pawnHash[Black]. Both sides'
// data fit in 48 bytes beside the key, whatever the alignment of a Bitboard.
struct alignas(64) PawnEntry {
  uint64_t key;
  PawnData data[2];  // by Side
};
// In the cache (aligned to its page) every entry fills exactly one line.
static_assert(sizeof(PawnEntry) == 64, "a pawn entry fills one cache line");

// King cover cache entry; key = HashCodes[king square][king code] ^ the side's
// pawn hash.
struct KingCoverEntry {
  uint64_t key;
  int cover;  // 0 or negative
};

// King/pawn endgame cache entry; key = both pawn hashes ^ both king codes,
// bit 0 = side to move. Arrays by Side; 16 bytes, so that no entry straddles
// two cache lines.
struct KingPawnEntry {
  uint64_t key;
  int8_t kingPlace[2];  // centralisation of the king, by the pawns' wing
  int8_t kingWing[2];   // nearness to the pawns when all stand on one wing
  uint8_t kpkWins[2];   // passed pawns the KPK bitbase scores as wins
  // King beside its advanced passed pawns: at most two of them (one passed
  // pawn a file) at 76 each.
  uint8_t kingSupport[2];
};
static_assert(sizeof(KingPawnEntry) == 16, "king/pawn entries are 16 bytes");

class Evaluator {
 public:
  static constexpr uint32_t PawnCacheSize = 16384;
  static constexpr uint32_t KingCoverCacheSize = 16384;
  static constexpr uint32_t KingPawnCacheSize = 32768;

  // Allocates the three caches (zero-filled, see allocate_table). When the
  // memory is not available a message goes to the error stream, valid() is
  // false and the evaluator still works, computing everything afresh.
  Evaluator();
  ~Evaluator();
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  bool valid() const { return pawnCache && kingCoverCache && kingPawnCache; }

  // Builds the tables and, once, the shared position cache. Returns false when
  // the cache cannot be allocated (reported on the error stream).
  static bool init();
  static void cleanup();
  static void initTables();

  // Pawn cache to 0xFF bytes, king/pawn cache to zero, the shared position
  // cache to empty entries; the king-cover cache is kept.
  void clearHashTables();
  // The same without the shared position cache: for clearing every thread's
  // evaluator, where the shared cache is emptied once.
  void clearOwnCaches();

  Move getCachedMove(const Board& board) const;
  void storeCachedMove(const Board& board, Move move);

  int evaluate(const Board& board, int alpha, int beta);
  int evaluateFull(const Board& board);
  // Starts loading every cache entry the evaluation of this position reads
  // (position cache, pawn, king-cover and king/pawn entries), so that their
  // misses overlap with each other and with the work before the evaluation.
  void prefetch(const Board& board) const;
  int positionalScore(const Board& board, int alpha, int beta);
  static int materialScore(const Board& board);

  void pieceScore(const Board& board, int side, const PawnData& own, const PawnData& other, int otherCover,
                  EvalTerms& terms, bool lowMaterial) const;
  static void calcKingCover(const Board& board, int side, KingCoverEntry& entry);
  static void calcPawnData(const Board& board, int side, PawnData& data);
  PawnEntry& getPawnEntry(const Board& board);
  static void calcPawnEntry(const Board& board, PawnEntry& entry);
  static void setOutsidePassedFlags(PawnEntry& entry);
  static int outpostValue(const Board& board, int side, int square, int index, const int* values,
                          const Bitboard& ownPawnAttacks);
  static void passedPawnScore(const Board& board, int side, const PawnData& data, EvalTerms& terms);
  static void kingPawnEndgame(const Board& board, const PawnEntry& pawns, KingPawnEntry& entry);
  static void endgameKingScore(const Board& board, const KingPawnEntry& entry, const PawnData& data, int side,
                               EvalTerms& terms);

  // Evaluation masks, built by initTables ("ahead" is toward the other side).
  static Bitboard ShieldBeside[2][64];   // files f-1, f+1 of the same rank
  static Bitboard ShieldFront[2][64];    // files f-1..f+1 one rank ahead
  static Bitboard ShieldFar[2][64];      // two ranks ahead
  static Bitboard SupportMask[2][64];    // files f-1, f+1 from the second rank up to this one
  static Bitboard PassedMask[2][64];     // files f-1..f+1 ahead, up to the seventh rank
  static Bitboard ConnectedMask[2][64];  // file f+1 beside, files f-1, f+1 diagonally behind
  static Bitboard AdjacentFiles[64];     // files f-1 and f+1
  static Bitboard OutpostMask[2][64];    // neighbouring files ahead, up to the seventh rank
  static Bitboard KingZone[2][64];
  static Bitboard ExtendedZone[2][64];  // KingZone widened toward the attacker
  static Bitboard CentreSquares;
  static Bitboard LightSquares;
  static Bitboard DarkSquares;
  static Bitboard QueenSideFiles;
  static Bitboard KingSideFiles;
  static const Bitboard RookFiles;
  static int Distance[64][64];  // king distance
  // [passed-pawn files][pawn files]: 1 when a passed pawn is an outside one.
  static uint8_t OutsidePassed[256][256];

  // Passed-pawn bonus by rank counted from the pawn's side (1..8).
  static const int PassedBonus[9];

 private:
  // pieceScore with the squares each side's pawns attack (by Side) given.
  void pieceTerms(const Board& board, int side, const PawnData& own, const PawnData& other,
                  const Bitboard* pawnAttacks, int otherCover, EvalTerms& terms, bool lowMaterial) const;
  // Bodies of calcPawnData and passedPawnScore, one copy per side so that the
  // side's constants fold.
  template <int Side>
  static void pawnDataOf(const Board& board, PawnData& data);
  template <int Side>
  static void passedPawnTermsOf(const Board& board, const PawnData& data, EvalTerms& terms);

  char* cacheBlock;  // holds the three caches
  PawnEntry* pawnCache;
  KingCoverEntry* kingCoverCache;
  KingPawnEntry* kingPawnCache;
  PawnEntry spareEntry;  // getPawnEntry's answer when there is no pawn cache
};

// Gives every evaluation table its zero value and sets RookFiles; run by the
// static initialiser before the program starts.
void evaluation_static_init();
