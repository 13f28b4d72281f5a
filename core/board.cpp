// Board lifetime, derived state, position codes, FEN reading and writing, and
// the board transformations.
#include "core/board.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/attacks.h"
#include "core/notation.h"

namespace {

// The fields before the repetition list form one plain block.
static_assert(offsetof(Board, contents) == 0, "contents must open the plain block");
constexpr size_t PlainBlockSize = offsetof(Board, repList);

const uint64_t* const CastleCodes[2] = {WhiteCastleCodes, BlackCastleCodes};

// Home squares of the kings and of the rooks on the a- and h-files.
constexpr int KingHome[2] = {4, 60};
constexpr int RookHomeA[2] = {0, 56};
constexpr int RookHomeH[2] = {7, 63};

// Castling bits of one side: 1 king side, 2 queen side.
constexpr int CastleBits[6] = {3, 1, 2, 0, 0, 0};

// The most men and pawns of one side that a game can have.
constexpr int MaxMen = 16;
constexpr int MaxPawns = 8;

// Whether side `by` attacks sq, read from the square contents alone: FEN
// validation must not depend on the sliding-attack stores being built.
bool attacked_by(const int* contents, int sq, int by) {
  const int pawn = MakePiece(Pawn, by), knight = MakePiece(Knight, by);
  const int bishop = MakePiece(Bishop, by), rook = MakePiece(Rook, by);
  const int queen = MakePiece(Queen, by), king = MakePiece(King, by);
  for (int from = 0; from < 64; ++from) {
    const int p = contents[from];
    if ((p == pawn && PawnAttacks[sq][by].isSet(from)) || (p == knight && KnightAttacks[sq].isSet(from)) ||
        (p == king && KingAttacks[sq].isSet(from)))
      return true;
  }
  static const int Dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (int d = 0; d < 8; ++d) {
    const bool straight = d < 4;
    int f = File(sq) + Dirs[d][0], r = Rank(sq) + Dirs[d][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      const int p = contents[MakeSquare(f, r)];
      if (p != 0) {
        if (p == queen || p == (straight ? rook : bishop)) return true;
        break;
      }
      f += Dirs[d][0];
      r += Dirs[d][1];
    }
  }
  return false;
}

// Castling rights (statuses 0..2) whose king or rook has left its home square
// are dropped; statuses 3 and 4 record a castling already made and stay.
void drop_unfit_castling(Board& b) {
  for (int s = White; s <= Black; ++s) {
    int& status = b.state.castleStatus[s];
    if (status >= CastledKSide) continue;
    int bits = CastleBits[status];
    if (b.contents[KingHome[s]] != MakePiece(King, s)) bits = 0;
    if (b.contents[RookHomeH[s]] != MakePiece(Rook, s)) bits &= ~1;
    if (b.contents[RookHomeA[s]] != MakePiece(Rook, s)) bits &= ~2;
    status = CastleStatusFromFen[bits];
  }
}

const char* skip_space(const char* p) {
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// PieceCode of a FEN piece letter: upper case White, lower case Black; 0 for
// any other character.
int piece_code_of_letter(char c) {
  const bool black = c >= 'a' && c <= 'z';
  return MakePiece(piece_from_letter(black ? char(c - 'a' + 'A') : c), black ? Black : White);
}

}  // namespace

Board::Board() : repList(nullptr), repListTop(nullptr) {
  std::memset(contents, 0, PlainBlockSize);
  reset();
}

Board::Board(const Board& other) : repList(new HashCode[RepListSize]), repListTop(nullptr) {
  copyPlainFields(other);
  const int n = other.repListCount();
  std::memcpy(repList, other.repList, size_t(n) * sizeof(HashCode));
  repListTop = repList + n;
}

Board& Board::operator=(const Board& other) {
  if (this == &other) return *this;
  copyPlainFields(other);
  // Our own block has the same capacity; reuse it.
  if (repList == nullptr) repList = new HashCode[RepListSize];
  const int n = other.repListCount();
  std::memcpy(repList, other.repList, size_t(n) * sizeof(HashCode));
  repListTop = repList + n;
  return *this;
}

Board::~Board() { delete[] repList; }

void Board::copyPlainFields(const Board& other) { std::memcpy(contents, other.contents, PlainBlockSize); }

void Board::reset() {
  state.checkStatus = CheckUnknown;
  side = White;
  for (int sq = 0; sq < 64; ++sq) contents[sq] = 0;
  for (int f = 0; f < 8; ++f) {
    contents[MakeSquare(f, 0)] = MakePiece(BackRank[f], White);
    contents[MakeSquare(f, 1)] = MakePiece(Pawn, White);
    contents[MakeSquare(f, 6)] = MakePiece(Pawn, Black);
    contents[MakeSquare(f, 7)] = MakePiece(BackRank[f], Black);
  }
  state.epSquare = InvalidSquare;
  state.castleStatus[White] = state.castleStatus[Black] = CanCastleEitherSide;
  if (repList == nullptr) repList = new HashCode[RepListSize];
  state.reversiblePlies = 0;
  repListTop = repList;
  rebuildDerivedState();
  pushHashCode(state.hashCode);
}

void Board::rebuildDerivedState() {
  for (int s = White; s <= Black; ++s) {
    pawns[s] = knights[s] = bishops[s] = rooks[s] = queens[s] = occupied[s] = Bitboard();
    material[s] = Material{0, 0, 0, 0};
  }
  allOccupied = Bitboard();
  for (int sq = 0; sq < 64; ++sq) {
    const int p = contents[sq];
    if (p == 0) continue;
    const int s = PieceColor(p), type = TypeOfPiece(p);
    occupied[s].set(sq);
    allOccupied.set(sq);
    material[s].counts += MaterialCountCode[type];
    material[s].value += PieceValues[type];
    material[s].level += PieceLevel[type];
    material[s].men += 1;
    switch (type) {
      case Pawn:
        pawns[s].set(sq);
        break;
      case Knight:
        knights[s].set(sq);
        break;
      case Bishop:
        bishops[s].set(sq);
        break;
      case Rook:
        rooks[s].set(sq);
        break;
      case Queen:
        queens[s].set(sq);
        break;
      case King:
        kingSquare[s] = sq;
        break;
      default:
        break;
    }
  }
  state.hashCode = computeHashCode();
  pawnHash[White] = computePawnHash(White);
  pawnHash[Black] = computePawnHash(Black);
}

HashCode Board::computeHashCode() const {
  HashCode h = 0;
  for (Bitboard b = allOccupied; !b.isClear();) {
    const int sq = first_square(b);
    b.clear(sq);
    h ^= HashCodes[sq][contents[sq]];
  }
  h ^= EpCodes[state.epSquare == InvalidSquare ? 0 : state.epSquare];
  h ^= WhiteCastleCodes[state.castleStatus[White]];
  h ^= BlackCastleCodes[state.castleStatus[Black]];
  return side == Black ? (h | 1) : (h & ~HashCode(1));
}

HashCode Board::computePawnHash(int s) const {
  const int code = MakePiece(Pawn, s);
  HashCode h = 0;
  for (Bitboard b = pawns[s]; !b.isClear();) {
    const int sq = first_square(b);
    b.clear(sq);
    h ^= HashCodes[sq][code];
  }
  return h;
}

// Beyond the plain reading of the four fields, a position is accepted only
// when it is one the rest of the engine can play from: eight ranks of exactly
// eight files, one king per side, at most sixteen men and eight pawns per
// side, no pawn on the first or last rank, the side not to move not in check,
// castling letters each at most once. Castling
// rights that the kings and rooks no longer support are dropped, and an
// en-passant target without the pawn that just moved is ignored. Parsing works
// on a scratch board, so a rejected text leaves the target untouched.
int read_fen(Board& target, const char* text) {
  if (text == nullptr) return 0;
  Board b;
  for (int sq = 0; sq < 64; ++sq) b.contents[sq] = 0;

  // Placement, rank 8 first.
  const char* p = skip_space(text);
  int rank = 7, file = 0;
  for (;;) {
    const char c = *p++;
    if (c == '/' || c == ' ') {
      if (file != 8) return 0;  // rank under- or overrun
      if (rank == 0) break;     // the terminator of rank 1 ends it
      if (c == ' ') return 0;   // fewer than eight ranks
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return 0;
    } else {
      const int piece = piece_code_of_letter(c);
      if (piece == 0 || file >= 8) return 0;
      b.contents[MakeSquare(file, rank)] = piece;
      ++file;
    }
  }

  // Side to move: one letter in either case.
  p = skip_space(p);
  switch (*p++) {
    case 'w':
    case 'W':
      b.side = White;
      break;
    case 'b':
    case 'B':
      b.side = Black;
      break;
    default:
      return 0;
  }

  // Castling: "-" or a run of distinct letters from KQkq ended by white space.
  p = skip_space(p);
  if (*p == '-') {
    b.state.castleStatus[White] = b.state.castleStatus[Black] = CantCastleEitherSide;
    ++p;
  } else {
    int sum = 0;
    do {
      int bit = 0;
      switch (*p) {
        case 'K':
          bit = 1;
          break;
        case 'Q':
          bit = 2;
          break;
        case 'k':
          bit = 4;
          break;
        case 'q':
          bit = 8;
          break;
        default:
          return 0;
      }
      if (sum & bit) return 0;
      sum |= bit;
      ++p;
    } while (*p == '\0' || !std::isspace(static_cast<unsigned char>(*p)));
    b.state.castleStatus[White] = CastleStatusFromFen[sum & 3];
    b.state.castleStatus[Black] = CastleStatusFromFen[sum >> 2];
  }

  // The position itself must be playable. No game gives a side more than
  // sixteen men or eight pawns; beyond that the four-bit piece counts of
  // Material would overflow into each other.
  int kings[2] = {0, 0}, men[2] = {0, 0}, pawnCount[2] = {0, 0};
  for (int sq = 0; sq < 64; ++sq) {
    const int piece = b.contents[sq];
    if (piece == 0) continue;
    ++men[PieceColor(piece)];
    if (TypeOfPiece(piece) == King) ++kings[PieceColor(piece)];
    if (TypeOfPiece(piece) == Pawn) {
      if (Rank(sq) == 0 || Rank(sq) == 7) return 0;
      ++pawnCount[PieceColor(piece)];
    }
  }
  if (kings[White] != 1 || kings[Black] != 1) return 0;
  for (int s = White; s <= Black; ++s)
    if (men[s] > MaxMen || pawnCount[s] > MaxPawns) return 0;
  drop_unfit_castling(b);
  b.state.epSquare = InvalidSquare;
  b.rebuildDerivedState();
  if (attacked_by(b.contents, b.kingSquare[1 - b.side], b.side)) return 0;

  // En passant: "-" or the target square, on the sixth rank with White to
  // move and on the third with Black to move.
  p = skip_space(p);
  if (*p != '-') {
    if (!std::isalpha(static_cast<unsigned char>(*p))) return 0;
    const int targetSq = parse_square(p);
    if (targetSq == InvalidSquare) return 0;
    if (Rank(targetSq) != (b.side == White ? 5 : 2)) return 0;
    const int mover = 1 - b.side;
    const int pawnSq = targetSq - 8 * PawnRankStep[b.side];
    const int fromSq = targetSq + 8 * PawnRankStep[b.side];
    const bool pawnJustMoved =
        b.contents[pawnSq] == MakePiece(Pawn, mover) && b.contents[targetSq] == 0 && b.contents[fromSq] == 0;
    if (pawnJustMoved && !(b.pawns[b.side] & EpCaptureSquares[File(pawnSq)][mover]).isClear()) {
      b.state.epSquare = pawnSq;
      b.state.hashCode = b.computeHashCode();
    }
  }

  b.state.reversiblePlies = 0;
  b.state.checkStatus = CheckUnknown;
  b.pushHashCode(b.state.hashCode);
  target = b;
  return 1;
}

void write_fen(const Board& board, std::ostream& out, int addCounters) {
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int piece = board.contents[MakeSquare(file, rank)];
      if (piece == 0) {
        ++empty;
        continue;
      }
      if (empty > 0) out << char('0' + empty);
      empty = 0;
      const char letter = piece_letter(TypeOfPiece(piece));
      out << (PieceColor(piece) == White ? letter : char(std::tolower(static_cast<unsigned char>(letter))));
    }
    if (empty > 0) out << char('0' + empty);
    if (rank > 0) out << '/';
  }
  out << (board.side == White ? " w" : " b") << ' ';
  const int ws = board.state.castleStatus[White], bs = board.state.castleStatus[Black];
  if (!KingSideAllowed[ws] && !QueenSideAllowed[ws] && !KingSideAllowed[bs] && !QueenSideAllowed[bs]) {
    out << '-';
  } else {
    if (KingSideAllowed[ws]) out << 'K';
    if (QueenSideAllowed[ws]) out << 'Q';
    if (KingSideAllowed[bs]) out << 'k';
    if (QueenSideAllowed[bs]) out << 'q';
  }
  out << ' ';
  const int ep = board.state.epSquare;
  if (ep == InvalidSquare) {
    out << '-';
  } else {
    const int targetSq = board.side == White ? ep + 8 : ep - 8;
    out << file_letter(targetSq) << rank_digit(targetSq);
  }
  if (addCounters) out << " 0 1";
}

std::ostream& operator<<(std::ostream& out, const Board& board) {
  write_fen(board, out, 1);
  return out;
}

// Reads the placement, side, castling and en-passant fields and the blank
// after them; the counters (or an EPD record's operations) stay in the stream.
std::istream& operator>>(std::istream& in, Board& board) {
  char text[128];
  int n = 0;
  if (in.good()) {
    int blanks = 0;
    for (;;) {
      const int c = in.get();
      if (c == std::char_traits<char>::eof() || c == '\n') break;
      if (n == 127) break;  // overlong line: the character read is dropped
      text[n++] = char(c);
      if (std::isspace(c) && ++blanks == 4) break;
    }
  }
  text[n] = '\0';
  if (!in.fail() && !in.bad()) {
    if (!read_fen(board, text)) in.setstate(std::ios::badbit);
  } else if (in.eof() && !in.bad() && n > 0 && read_fen(board, text)) {
    // A complete record on the last line of a file without a final newline
    // is still a record; only the end-of-input mark stays.
    in.clear(std::ios::eofbit);
  }
  return in;
}

std::ostream& operator<<(std::ostream& out, const Bitboard& b) {
  out << std::hex << b.hi() << b.lo() << std::dec;
  return out;
}

void Board::mirror() {
  for (int rank = 0; rank < 8; ++rank)
    for (int file = 0; file < 4; ++file) {
      const int a = MakeSquare(file, rank), h = MakeSquare(7 - file, rank);
      const int t = contents[a];
      contents[a] = contents[h];
      contents[h] = t;
    }
  // Keep the en-passant pawn and the castling rights consistent with the
  // mirrored squares (kings start on the d-file now, so no right survives).
  if (state.epSquare != InvalidSquare) state.epSquare ^= 7;
  drop_unfit_castling(*this);
  rebuildDerivedState();
  repListTop[-1] = state.hashCode;  // the current position's entry follows its code
}

void Board::flip() {
  for (int sq = 0; sq < 32; ++sq) {
    const int other = sq ^ 56;
    const int a = contents[sq], b = contents[other];
    contents[sq] = b ? PieceCodeTable[TypeOfPiece(b)][1 - PieceColor(b)] : 0;
    contents[other] = a ? PieceCodeTable[TypeOfPiece(a)][1 - PieceColor(a)] : 0;
  }
  side = 1 - side;
  const int t = state.castleStatus[White];
  state.castleStatus[White] = state.castleStatus[Black];
  state.castleStatus[Black] = t;
  // The pawn that may be taken en passant moves with the flipped squares.
  if (state.epSquare != InvalidSquare) state.epSquare ^= 56;
  rebuildDerivedState();
  repListTop[-1] = state.hashCode;
}

void Board::clearSquares() {
  for (int sq = 0; sq < 64; ++sq) contents[sq] = 0;
  state.castleStatus[White] = state.castleStatus[Black] = CantCastleEitherSide;
}
