// Attack and geometry tables, the bit scan and the magic sliding-attack
// stores.
//
// The fixed tables are computed at compile time (constexpr), so they are in
// place before any dynamic initialisation and code in other files may read
// them from its own static initialisers.
#include "core/attacks.h"

#include <cstdio>

#include "core/square_tables.h"

namespace {

constexpr bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Off-board coordinates leave the set unchanged, and the test is made on file and rank before a
// square number exists. A knight on h1 (file 7, rank 0) stepping {1, 2} gives file 8 and is
// dropped, where bare square arithmetic would wrap it round to the a-file.
constexpr Bitboard with_square(Bitboard b, int f, int r) {
  if (on_board(f, r)) b.set(MakeSquare(f, r));
  return b;
}

// The squares reached by single steps {df, dr} from sq.
template <int N>
constexpr Bitboard steps_from(int sq, const int (&steps)[N][2]) {
  Bitboard b;
  for (int i = 0; i < N; ++i) b = with_square(b, File(sq) + steps[i][0], Rank(sq) + steps[i][1]);
  return b;
}

constexpr int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int WhitePawnSources[2][2] = {{-1, -1}, {1, -1}};  // rank below
constexpr int BlackPawnSources[2][2] = {{-1, 1}, {1, 1}};    // rank above

// For a1 only {1, 2} and {2, 1} stay on the board, which leaves b3 (17) and c2 (10).
constexpr Bitboard knight_attack(int sq) { return steps_from(sq, KnightSteps); }
constexpr Bitboard king_attack(int sq) { return steps_from(sq, KingSteps); }
// A macro, because each entry is a braced pair and a function cannot return an array. White comes
// first to match the [side] index: for e4 (28) the White entry holds d3 (19) and f3 (21), the
// Black entry d5 (35) and f5 (37).
#define MORVEK_PAWN_ENTRY(sq) \
  { steps_from(sq, WhitePawnSources), steps_from(sq, BlackPawnSources) }

// Ray from sq in direction {df, dr}, start excluded. With trimEdge the last
// square of the ray (on the board edge) is left out, as occupancy masks need.
constexpr Bitboard ray(int sq, int df, int dr, bool trimEdge = false) {
  Bitboard b;
  // Starting one step out excludes sq itself; from an edge square facing outwards the loop never
  // runs and the set stays empty.
  int f = File(sq) + df, r = Rank(sq) + dr;
  while (on_board(f, r)) {
    // Looks one step ahead, so the last square is dropped before it is set. Upwards from a1 the
    // trimmed ray is a2 to a7, six squares, and a8 is missing.
    if (trimEdge && !on_board(f + df, r + dr)) break;
    b.set(MakeSquare(f, r));
    f += df;
    r += dr;
  }
  return b;
}

constexpr Bitboard file_up(int sq) { return ray(sq, 0, 1); }
constexpr Bitboard file_down(int sq) { return ray(sq, 0, -1); }
constexpr Bitboard rank_right(int sq) { return ray(sq, 1, 0); }
constexpr Bitboard rank_left(int sq) { return ray(sq, -1, 0); }
constexpr Bitboard diag_ne(int sq) { return ray(sq, 1, 1); }
constexpr Bitboard diag_nw(int sq) { return ray(sq, -1, 1); }
constexpr Bitboard diag_se(int sq) { return ray(sq, 1, -1); }
constexpr Bitboard diag_sw(int sq) { return ray(sq, -1, -1); }

// An edge square can be left out because the ray ends there whether it is occupied or not. Each
// ray is trimmed on its own, rather than cutting all edge squares from the union, so a rook on a1
// still keeps a2 to a7 and b1 to g1, 12 squares. On d4 the four rays give 3 + 2 + 3 + 2 = 10.
constexpr Bitboard rook_mask(int sq) {
  return ray(sq, 0, 1, true) | ray(sq, 0, -1, true) | ray(sq, 1, 0, true) | ray(sq, -1, 0, true);
}
constexpr Bitboard bishop_mask(int sq) {
  return ray(sq, 1, 1, true) | ray(sq, -1, 1, true) | ray(sq, 1, -1, true) | ray(sq, -1, -1, true);
}

// A plain loop, since bit_count() is not constexpr and the shifts below are needed in constant
// expressions.
constexpr int count_of(Bitboard b) {
  int n = 0;
  for (int sq = 0; sq < 64; ++sq) n += b.isSet(sq) ? 1 : 0;
  return n;
}
// The shift keeps just as many top bits of the 32-bit product as the mask has squares. A rook on
// a1 has 12, so the shift is 20 and the index runs from 0 to 4095.
constexpr int rook_shift(int sq) { return 32 - count_of(rook_mask(sq)); }
constexpr int bishop_shift(int sq) { return 32 - count_of(bishop_mask(sq)); }

constexpr Bitboard file_mask(int f) {
  Bitboard b;
  for (int r = 0; r < 8; ++r) b.set(MakeSquare(f, r));
  return b;
}
constexpr Bitboard rank_mask(int r) {
  Bitboard b;
  for (int f = 0; f < 8; ++f) b.set(MakeSquare(f, r));
  return b;
}

// White's pawn arrives on rank 4, Black's on rank 5.
constexpr Bitboard ep_capture(int f, int side) {
  // The side is the one that made the double step. For White on the e-file the result is d4 (27)
  // and f4 (29); on the a-file only b4 remains, as with_square drops file -1.
  const int r = side == White ? 3 : 4;
  return with_square(with_square(Bitboard(), f - 1, r), f + 1, r);
}
#define MORVEK_EP_ENTRY(f) \
  { ep_capture(f, White), ep_capture(f, Black) }

}  // namespace

// The extern declarations in the header give these constants external linkage; a namespace-scope
// constexpr without one would be local to this file.
constexpr Bitboard KnightAttacks[64] = {MORVEK_SQ64(knight_attack)};
constexpr Bitboard KingAttacks[64] = {MORVEK_SQ64(king_attack)};
constexpr Bitboard PawnAttacks[64][2] = {MORVEK_SQ64(MORVEK_PAWN_ENTRY)};
constexpr Bitboard FileMask[8] = {file_mask(0), file_mask(1), file_mask(2), file_mask(3),
                                  file_mask(4), file_mask(5), file_mask(6), file_mask(7)};
constexpr Bitboard RankMask[8] = {rank_mask(0), rank_mask(1), rank_mask(2), rank_mask(3),
                                  rank_mask(4), rank_mask(5), rank_mask(6), rank_mask(7)};
constexpr Bitboard FileUp[64] = {MORVEK_SQ64(file_up)};
constexpr Bitboard FileDown[64] = {MORVEK_SQ64(file_down)};
constexpr Bitboard RankRight[64] = {MORVEK_SQ64(rank_right)};
constexpr Bitboard RankLeft[64] = {MORVEK_SQ64(rank_left)};
constexpr Bitboard DiagNE[64] = {MORVEK_SQ64(diag_ne)};
constexpr Bitboard DiagNW[64] = {MORVEK_SQ64(diag_nw)};
constexpr Bitboard DiagSE[64] = {MORVEK_SQ64(diag_se)};
constexpr Bitboard DiagSW[64] = {MORVEK_SQ64(diag_sw)};
constexpr Bitboard EpCaptureSquares[8][2] = {MORVEK_EP_ENTRY(0), MORVEK_EP_ENTRY(1), MORVEK_EP_ENTRY(2),
                                             MORVEK_EP_ENTRY(3), MORVEK_EP_ENTRY(4), MORVEK_EP_ENTRY(5),
                                             MORVEK_EP_ENTRY(6), MORVEK_EP_ENTRY(7)};
constexpr Bitboard RookMask[64] = {MORVEK_SQ64(rook_mask)};
constexpr Bitboard BishopMask[64] = {MORVEK_SQ64(bishop_mask)};
// The shifts are counted from the same functions that build the masks, so the two cannot drift
// apart. The multipliers depend on both: a change to a mask or a shift calls for new multipliers.
constexpr int RookShift[64] = {MORVEK_SQ64(rook_shift)};
constexpr int BishopShift[64] = {MORVEK_SQ64(bishop_shift)};

#undef MORVEK_EP_ENTRY
#undef MORVEK_PAWN_ENTRY
#undef MORVEK_SQ64
#undef MORVEK_ROW8

// Magic multipliers {low half, high half}, found by tools/gen_magics.cpp.
constexpr uint32_t RookMagic[64][2] = {
    {0x02001205, 0x00A05880}, {0x01400220, 0x24100040}, {0x004010A0, 0x00418C00}, {0x00100012, 0x48240901},
    {0x10404114, 0x00080002}, {0x02001502, 0x80014811}, {0x42020802, 0x01080284}, {0x00800123, 0x00044080},
    {0x04004020, 0x8000A040}, {0x02004024, 0x10004A00}, {0x00104010, 0x08088242}, {0x01408018, 0x00AC3002},
    {0x11402102, 0x00200418}, {0x88002021, 0x88820400}, {0x20050401, 0x02000204}, {0x28040803, 0x10524108},
    {0x20408080, 0x00506102}, {0x30008101, 0x014A2005}, {0x00221010, 0x05300404}, {0x00002101, 0x80122040},
    {0x00004042, 0x04010004}, {0x28100404, 0x41224019}, {0x08100101, 0x02098204}, {0x10000401, 0xA0080122},
    {0x2002A042, 0x04890250}, {0x41214C21, 0x44804008}, {0x20306005, 0x24134101}, {0x20445A22, 0x02004210},
    {0x0C000801, 0x02450510}, {0x80B40892, 0x01820004}, {0x20410481, 0x0A000310}, {0x000200A1, 0x01000452},
    {0x00922880, 0x20804000}, {0x03304408, 0x00200D29}, {0x00180020, 0x20801090}, {0x00802050, 0x08200800},
    {0x40202A01, 0x01000490}, {0x00000601, 0x01002822}, {0x00018012, 0x04800100}, {0x0A084041, 0x40402080},
    {0x00016848, 0x80004020}, {0x00202010, 0x01504002}, {0x00511A24, 0x70004040}, {0x2000A011, 0x10010008},
    {0x01000804, 0x18808004}, {0x82000401, 0x01030008}, {0x20C11403, 0x081A0200}, {0x22001081, 0x00130080},
    {0x00800020, 0x00400040}, {0x0A402010, 0xC0080820}, {0x0000A012, 0x20018080}, {0x00128110, 0x08100808},
    {0x50800448, 0x02800808}, {0x00009204, 0x20402804}, {0x008A0021, 0x00441010}, {0x80882091, 0x41408040},
    {0x21002153, 0x80800013}, {0x04804142, 0x01208212}, {0x0A021020, 0x11008969}, {0x80608821, 0x00041081},
    {0x08402006, 0x0410020A}, {0x00440009, 0x0302C401}, {0x04020802, 0x28048156}, {0x01080481, 0x40102447},
};
constexpr uint32_t BishopMagic[64][2] = {
    {0x04C2022E, 0x00410840}, {0x60023014, 0x01014101}, {0x10222807, 0x40300003}, {0x00024081, 0x00008208},
    {0x00020610, 0x20200001}, {0x00288802, 0x18400800}, {0x0080C238, 0x0A400104}, {0x04118221, 0x101084A2},
    {0x28080820, 0x08022040}, {0x09603202, 0x52240060}, {0x0A012828, 0x05002104}, {0x8800040C, 0x02800300},
    {0x41000602, 0x8C8010E0}, {0x00000202, 0x02210000}, {0x80800108, 0xA104A104}, {0x21402442, 0x00862800},
    {0x00200110, 0x200208C0}, {0x220401E0, 0x04040040}, {0x00881101, 0xC0410248}, {0x80052408, 0x02002810},
    {0x30310082, 0x022A5022}, {0x84088805, 0x00E03402}, {0x0000A924, 0x0C010840}, {0x00502002, 0x008C9400},
    {0x08180A01, 0x04E00400}, {0x02422108, 0x10011220}, {0xB2280400, 0x08484A40}, {0x00120820, 0x0C004200},
    {0x08068400, 0x02100230}, {0x000D0020, 0x00443020}, {0x40049083, 0x02080404}, {0x0A0500C0, 0x00220102},
    {0x05101091, 0x00881220}, {0x00430808, 0x00200188}, {0x8C46022A, 0x404050C1}, {0x10082A08, 0x01040040},
    {0x00084254, 0x09A01010}, {0x50008802, 0x02004300}, {0x6522A421, 0x000C008C}, {0xA3948106, 0x05010280},
    {0x2C009048, 0x08206000}, {0x2004110C, 0x0A000684}, {0x0A200D04, 0x84204200}, {0x20008886, 0x00900400},
    {0x07800801, 0x00500400}, {0x00028408, 0xA0280888}, {0x82920222, 0x80420468}, {0x70100102, 0x00843024},
    {0x00411C02, 0x92500000}, {0x00116084, 0x50082000}, {0x50024044, 0x04840001}, {0x00100001, 0x248801A0},
    {0x404A0060, 0x12C40004}, {0x10080544, 0x080A0002}, {0x00901011, 0x21042400}, {0x11122408, 0x22204080},
    {0x80020024, 0x04032810}, {0x00000126, 0x010C2008}, {0x00080482, 0x020A0960}, {0x20002000, 0x0084040C},
    {0x01000000, 0x10020200}, {0x00060408, 0x92010200}, {0x00004027, 0x01120210}, {0x01200484, 0x08204230},
};

// Constant-initialised with the values init_bit_scan() computes, so a bit scan
// through the table is valid even before start-up has called it.
int BitScanTable[32] = {31, 0, 9,  1,  10, 20, 13, 2,  7,  11, 21, 23, 17, 14, 3,  25,
                        30, 8, 19, 12, 6,  22, 16, 24, 29, 18, 5,  15, 28, 4,  27, 26};

int8_t Directions[64][64];
Bitboard BishopAttackStore[BishopStoreSize];
Bitboard RookAttackStore[RookStoreSize];
// Both the slice arrays and the MagicEntry arrays point into the stores above and own nothing.
// They are null until fill_slices() has run.
const Bitboard* BishopSlice[64];
const Bitboard* RookSlice[64];
MagicEntry BishopMagics[64];
MagicEntry RookMagics[64];

namespace {

// These directions must cover the same rays as rook_mask() and bishop_mask(), or the index would
// ignore blockers that change the attack set. Their order is free, because the result is a union.
constexpr int RookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
constexpr int BishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Attack set by stepping along the rays until an occupied square (included)
// or the edge.
Bitboard walk_rays(int sq, const Bitboard& occupancy, const int (&dirs)[4][2]) {
  Bitboard attacks;
  for (const auto& d : dirs) {
    int f = File(sq) + d[0], r = Rank(sq) + d[1];
    while (on_board(f, r)) {
      const int to = MakeSquare(f, r);
      attacks.set(to);
      // The blocker is already in the set at this point, so captures count as attacks. Its colour
      // is not known here, so squares holding men of the slider's own side are included too.
      if (occupancy.isSet(to)) break;
      f += d[0];
      r += d[1];
    }
  }
  return attacks;
}

// The formula must stay identical to the one in rook_attacks() and bishop_attacks(), which read
// the slots written through this function. The products wrap modulo 2^32 by intent, and the shift
// bounds the result below the slice size of 2^(32 - shift).
uint32_t magic_index(const Bitboard& occupancy, const Bitboard& mask, const uint32_t (&magic)[2], int shift) {
  const Bitboard relevant = occupancy & mask;
  const uint32_t low = relevant.lo() * magic[0];
  const uint32_t high = relevant.hi() * magic[1];
  return (low ^ high) >> shift;
}

// Gives each square a slice of the store, packed end to end in square order, and fills it with the
// walked attack set of every possible blocker pattern. The sizes use up the store exactly: for
// rooks 4 corners of 4096, 24 other edge squares of 2048 and 36 inner squares of 1024 make 102400.
void fill_slices(const Bitboard (&masks)[64], const uint32_t (&magics)[64][2], const int (&shifts)[64],
                 const int (&dirs)[4][2], Bitboard* store, int storeSize, const Bitboard* (&slices)[64],
                 MagicEntry (&entries)[64]) {
  int used = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const int size = 1 << (32 - shifts[sq]);
    if (used + size > storeSize) {
      // Cannot happen with the masks above; never write past the store.
      std::puts("error");
      return;
    }
    Bitboard* slice = store + used;
    slices[sq] = slice;
    entries[sq] = MagicEntry{masks[sq], {magics[sq][0], magics[sq][1]}, slice, shifts[sq]};
    // Every subset of the mask, the empty set first (carry-rippler).
    const uint64_t mask = masks[sq].value();
    uint64_t subset = 0;
    // The empty set is both the first subset and the sign that the round is complete, so the test
    // has to come after the body.
    do {
      const Bitboard occupancy = Bitboard::from64(subset);
      // Two patterns may share a slot, and the later write replaces the earlier. That is correct
      // only when both have the same attack set, which is the condition a multiplier pair has to
      // meet.
      slice[magic_index(occupancy, masks[sq], magics[sq], shifts[sq])] = walk_rays(sq, occupancy, dirs);
      // Subtracting the mask carries through the bits outside it and so steps to the next subset.
      // With mask 1010 in binary the values run 0, 2, 8, 10 and back to 0.
      subset = (subset - mask) & mask;
    } while (subset != 0);
    used += size;
  }
}

// Constant-initialised, so no later initialiser can reset it after an early fill. It is a plain
// bool without locking: the first fill has to finish before other threads use the tables.
bool magic_tables_ready = false;

}  // namespace

void init_bit_scan() {
  // Shifting the constant left by i brings a different five-bit pattern to the top for each i, so
  // every slot is written once. For i = 1 the product is 0x1D13657C, whose top five bits are 3,
  // and slot 3 receives 1. The unsigned operand makes the overflow wrap.
  for (int i = 0; i < 32; ++i) BitScanTable[((1u << i) * 0x0E89B2BEu) >> 27] = i;
}

void init_attack_tables() {
  for (int from = 0; from < 64; ++from) {
    for (int to = 0; to < 64; ++to) {
      // The order of the tests below matters. The shade test rejects differences that only look
      // diagonal: h1 (7) to a3 (16) differs by 9, but the shades differ. Nine is tried before
      // seven because a1 to h8 differs by 63, a multiple of both, and its step is 9.
      const int diff = to - from;
      const int sign = diff > 0 ? 1 : -1;
      int step = 0;
      if (from == to)
        step = 0;
      else if (FileTable[from] == FileTable[to])
        step = 8 * sign;
      else if (Rank(from) == Rank(to))
        step = sign;
      else if (SquareShade[from] != SquareShade[to])
        step = 0;
      else if (diff % 9 == 0)
        step = 9 * sign;
      else if (diff % 7 == 0)
        step = 7 * sign;
      // The steps are 0 or plus or minus 1, 7, 8 and 9, so they fit the int8_t element. A repeated
      // call writes the same values again; only the magic stores are guarded by a flag.
      Directions[from][to] = step;
    }
  }
  init_magic_tables();
}

void init_magic_tables() {
  if (magic_tables_ready) return;
  fill_slices(BishopMask, BishopMagic, BishopShift, BishopDirs, BishopAttackStore, BishopStoreSize,
              BishopSlice, BishopMagics);
  fill_slices(RookMask, RookMagic, RookShift, RookDirs, RookAttackStore, RookStoreSize, RookSlice,
              RookMagics);
  // Set after both stores have been filled, so the early return above is taken only once the work
  // is done.
  magic_tables_ready = true;
}

Bitboard bishop_attacks_by_rays(int sq, const Bitboard& occupancy) {
  return walk_rays(sq, occupancy, BishopDirs);
}

// The program's start-up fills these tables explicitly, but tools and test
// programs that never do must not meet an empty store (a null slice): they are
// filled once while this file is initialised as well, and the explicit calls
// then find them ready. No static initialiser elsewhere reads them.
namespace {
// The comma expression runs both calls from left to right and yields true for a constant that
// nothing reads. The tables they fill have constant or zero initialisers, so no dynamic
// initialisation in this file can wipe the result.
[[maybe_unused]] const bool tables_filled_at_start = (init_bit_scan(), init_attack_tables(), true);
}  // namespace
