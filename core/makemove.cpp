// Making and unmaking moves and null moves. These run at every node of the
// search, so every field is updated incrementally: straight-line updates of
// the squares, bitboards, material and hash codes that the move touches, no
// loops and no allocation.
#include <cstring>

#include "core/attacks.h"
#include "core/board.h"

namespace {

const uint64_t* const CastleCodes[2] = {WhiteCastleCodes, BlackCastleCodes};

// Corner squares whose rook carries a castling right, by side.
constexpr int CornerA[2] = {0, 56};  // a1, a8: queen side
constexpr int CornerH[2] = {7, 63};  // h1, h8: king side

// Castle status after the rook of a corner leaves it or is captured there
// (applied only while the status is below 3).
constexpr int AfterLosingA[3] = {CanCastleKSide, CanCastleKSide, CantCastleEitherSide};
constexpr int AfterLosingH[3] = {CanCastleQSide, CantCastleEitherSide, CanCastleQSide};

// A promotion byte outside knight..queen would put an empty square or a king
// on the board; such a move is made (and unmade) as a queen promotion.
inline int promotion_type(Move move) {
  const int t = PromoteTo(move);
  return (t >= Knight && t <= Queen) ? t : Queen;
}

// New castle status of a side whose rook leaves, or is captured on, sq.
inline int status_after_corner(int status, int sq, int s) {
  if (status >= CastledKSide) return status;
  if (sq == CornerA[s]) return AfterLosingA[status];
  if (sq == CornerH[s]) return AfterLosingH[status];
  return status;
}

// The squares a castling move of the king on k changes.
struct CastlingSquares {
  int kingTo, rookFrom, rookTo;
};
inline CastlingSquares castling_squares(int type, int k) {
  return type == KCastle ? CastlingSquares{k + 2, k + 3, k + 1} : CastlingSquares{k - 2, k - 4, k - 1};
}

// The position-code change of a castling move of side us.
inline HashCode castling_code(int us, int k, const CastlingSquares& c) {
  const int king = MakePiece(King, us), rook = MakePiece(Rook, us);
  return HashCodes[k][king] ^ HashCodes[c.kingTo][king] ^ HashCodes[c.rookFrom][rook] ^
         HashCodes[c.rookTo][rook];
}

inline int status_after_king_move(int status) {
  return status >= CastledKSide && status <= CastledQSide ? status : CantCastleEitherSide;
}

inline Bitboard* type_bits(Board& b, int type, int s) {
  switch (type) {
    case Pawn:
      return &b.pawns[s];
    case Knight:
      return &b.knights[s];
    case Bishop:
      return &b.bishops[s];
    case Rook:
      return &b.rooks[s];
    case Queen:
      return &b.queens[s];
    default:
      return nullptr;  // kings are held as squares
  }
}

}  // namespace

// The repetition list never overflows: a move that finds the block full keeps
// only the newest RepListKeep codes. That still reaches back five times the
// fifty-move rule and far below any search depth, so no repetition that
// matters and no pending undo is lost.
void Board::dropOldRepetitions() {
  std::memmove(repList, repListTop - RepListKeep, RepListKeep * sizeof(HashCode));
  repListTop = repList + RepListKeep;
}

void Board::pushHashCode(HashCode code) {
  if (repListTop == repList + RepListSize) dropOldRepetitions();
  *repListTop++ = code;
}

void Board::doMove(Move move) {
  const int us = side, them = 1 - us;
  PositionState& st = state;
  HashCode h = st.hashCode;

  // The move itself is irreversible only in the cases below; any
  // en-passant chance expires.
  ++st.reversiblePlies;
  st.checkStatus = CheckUnknown;
  if (st.epSquare != InvalidSquare) {
    h ^= EpCodes[st.epSquare] ^ EpCodes[0];
    st.epSquare = InvalidSquare;
  }

  const int type = TypeOfMove(move);
  if (type == KCastle || type == QCastle) {
    // Castling, from the king's square (the move's squares are not read).
    const int k = kingSquare[us];
    const CastlingSquares c = castling_squares(type, k);
    contents[k] = 0;
    contents[c.rookFrom] = 0;
    contents[c.kingTo] = MakePiece(King, us);
    contents[c.rookTo] = MakePiece(Rook, us);
    rooks[us] ^= SquareMask[c.rookFrom] | SquareMask[c.rookTo];
    occupied[us] ^= SquareMask[k] | SquareMask[c.kingTo] | SquareMask[c.rookFrom] | SquareMask[c.rookTo];
    kingSquare[us] = c.kingTo;
    h ^= castling_code(us, k, c);
    const int status = type == KCastle ? CastledKSide : CastledQSide;
    h ^= CastleCodes[us][st.castleStatus[us]] ^ CastleCodes[us][status];
    st.castleStatus[us] = status;
    st.reversiblePlies = 0;
  } else {
    // The moving piece.
    const int start = StartSquare(move), dest = DestSquare(move);
    const int piece = contents[start];
    const int moved = TypeOfPiece(piece);
    int captured = contents[dest];
    int captureSq = dest;
    int placed = piece;
    switch (moved) {
      case Pawn:
        st.reversiblePlies = 0;
        pawnHash[us] ^= HashCodes[start][piece];
        if (type == EnPassant) {
          // The captured pawn stands beside the start, behind the destination.
          captureSq = dest + EpVictimOffset[us];
          captured = contents[captureSq];
          contents[captureSq] = 0;
        }
        if (type == Promotion) {
          const int promo = promotion_type(move);
          placed = MakePiece(promo, us);
          Material& m = material[us];
          m.counts += MaterialCountCode[promo] - MaterialCountCode[Pawn];
          m.value += PieceValues[promo] - PieceValues[Pawn];
          m.level += PieceLevel[promo];
          pawns[us] ^= SquareMask[start];
          *type_bits(*this, promo, us) ^= SquareMask[dest];
        } else {
          pawns[us] ^= SquareMask[start] | SquareMask[dest];
          pawnHash[us] ^= HashCodes[dest][piece];
          if ((dest - start == 16 || start - dest == 16) &&
              !(pawns[them] & EpCaptureSquares[File(dest)][us]).isClear()) {
            st.epSquare = dest;
            h ^= EpCodes[dest] ^ EpCodes[0];
          }
        }
        break;
      case King: {
        kingSquare[us] = dest;
        const int status = status_after_king_move(st.castleStatus[us]);
        h ^= CastleCodes[us][st.castleStatus[us]] ^ CastleCodes[us][status];
        st.castleStatus[us] = status;
        break;
      }
      case Rook: {
        const int status = status_after_corner(st.castleStatus[us], start, us);
        h ^= CastleCodes[us][st.castleStatus[us]] ^ CastleCodes[us][status];
        st.castleStatus[us] = status;
        rooks[us] ^= SquareMask[start] | SquareMask[dest];
        break;
      }
      default:  // knight, bishop, queen
        if (Bitboard* bits = type_bits(*this, moved, us)) *bits ^= SquareMask[start] | SquareMask[dest];
        break;
    }
    h ^= HashCodes[start][piece] ^ HashCodes[dest][placed];
    contents[dest] = placed;
    contents[start] = 0;
    occupied[us] ^= SquareMask[start] | SquareMask[dest];

    // The captured piece.
    if (captured != 0) {
      const int ctype = TypeOfPiece(captured);
      h ^= HashCodes[captureSq][captured];
      occupied[them] ^= SquareMask[captureSq];
      st.reversiblePlies = 0;
      Material& m = material[them];
      m.counts -= MaterialCountCode[ctype];
      m.value -= PieceValues[ctype];
      m.level -= PieceLevel[ctype];
      m.men -= 1;
      switch (ctype) {
        case Pawn:
          pawns[them] ^= SquareMask[captureSq];
          pawnHash[them] ^= HashCodes[captureSq][captured];
          break;
        case Rook: {
          rooks[them] ^= SquareMask[captureSq];
          const int status = status_after_corner(st.castleStatus[them], captureSq, them);
          h ^= CastleCodes[them][st.castleStatus[them]] ^ CastleCodes[them][status];
          st.castleStatus[them] = status;
          break;
        }
        case King:
          // Only reachable in searches that allow king captures; the castle
          // code of the previous status stays in the position code.
          kingSquare[them] = InvalidSquare;
          st.castleStatus[them] = CantCastleEitherSide;
          break;
        case Knight:
          knights[them] ^= SquareMask[captureSq];
          break;
        case Bishop:
          bishops[them] ^= SquareMask[captureSq];
          break;
        case Queen:
          queens[them] ^= SquareMask[captureSq];
          break;
        default:
          break;
      }
    }
  }

  // Side bit, repetition list, side to move.
  h = us == White ? (h | 1) : (h & ~HashCode(1));
  st.hashCode = h;
  pushHashCode(h);
  allOccupied = occupied[White] | occupied[Black];
  side = them;
}

void Board::makeNullMove() {
  state.checkStatus = CheckUnknown;
  ++state.reversiblePlies;
  if (state.epSquare != InvalidSquare) {
    state.hashCode ^= EpCodes[state.epSquare] ^ EpCodes[0];
    state.epSquare = InvalidSquare;
  }
  side = 1 - side;
  state.hashCode = side == Black ? (state.hashCode | 1) : (state.hashCode & ~HashCode(1));
  pushHashCode(state.hashCode);
}

void Board::undoCastling(int kingPos, int kingHome, int rookPos, int rookHome) {
  const int us = side;
  contents[kingPos] = 0;
  contents[rookPos] = 0;
  contents[kingHome] = MakePiece(King, us);
  contents[rookHome] = MakePiece(Rook, us);
  rooks[us] ^= SquareMask[rookPos] | SquareMask[rookHome];
  occupied[us] ^= SquareMask[kingPos] | SquareMask[kingHome] | SquareMask[rookPos] | SquareMask[rookHome];
  kingSquare[us] = kingHome;
}

void Board::undoMove(Move move, const PositionState& saved) {
  side = 1 - side;
  const int us = side, them = 1 - us;
  if (!IsNull(move)) {
    const int type = TypeOfMove(move);
    if (type == KCastle) {
      const int k = kingSquare[us];
      undoCastling(k, k - 2, k - 1, k + 1);
    } else if (type == QCastle) {
      const int k = kingSquare[us];
      undoCastling(k, k + 2, k + 1, k - 2);
    } else {
      const int start = StartSquare(move), dest = DestSquare(move);
      const int placed = contents[dest];
      const int ptype = TypeOfPiece(placed);
      if (type == Promotion) {
        const int promo = promotion_type(move);
        Material& m = material[us];
        m.counts -= MaterialCountCode[promo] - MaterialCountCode[Pawn];
        m.value -= PieceValues[promo] - PieceValues[Pawn];
        m.level -= PieceLevel[promo];
        *type_bits(*this, promo, us) ^= SquareMask[dest];
        pawns[us] ^= SquareMask[start];
        pawnHash[us] ^= HashCodes[start][MakePiece(Pawn, us)];
        contents[start] = MakePiece(Pawn, us);
      } else {
        switch (ptype) {
          case Pawn:
            pawns[us] ^= SquareMask[start] | SquareMask[dest];
            pawnHash[us] ^= HashCodes[start][placed] ^ HashCodes[dest][placed];
            break;
          case King:
            kingSquare[us] = start;
            break;
          default:  // knight, bishop, rook, queen
            if (Bitboard* bits = type_bits(*this, ptype, us)) *bits ^= SquareMask[start] | SquareMask[dest];
            break;
        }
        contents[start] = placed;
      }
      occupied[us] ^= SquareMask[start] | SquareMask[dest];
      contents[dest] = 0;

      const int ctype = Capture(move);
      if (ctype != Empty) {
        const int captureSq = type == EnPassant ? dest + EpVictimOffset[us] : dest;
        const int code = PieceCodeTable[ctype][them];
        contents[captureSq] = code;
        occupied[them] ^= SquareMask[captureSq];
        Material& m = material[them];
        m.counts += MaterialCountCode[ctype];
        m.value += PieceValues[ctype];
        m.level += PieceLevel[ctype];
        m.men += 1;
        switch (ctype) {
          case Pawn:
            pawns[them] ^= SquareMask[captureSq];
            pawnHash[them] ^= HashCodes[captureSq][code];
            break;
          case King:
            kingSquare[them] = captureSq;
            break;
          case Knight:
            knights[them] ^= SquareMask[captureSq];
            break;
          case Bishop:
            bishops[them] ^= SquareMask[captureSq];
            break;
          case Rook:
            rooks[them] ^= SquareMask[captureSq];
            break;
          case Queen:
            queens[them] ^= SquareMask[captureSq];
            break;
          default:
            break;
        }
      }
    }
    allOccupied = occupied[White] | occupied[Black];
  }
  state = saved;
  // After the list has dropped old entries a long take-back may reach its
  // start; keep the one entry the invariant needs rather than underflow.
  if (repListTop - repList > 1)
    --repListTop;
  else
    repList[0] = state.hashCode;
}

HashCode Board::hashCodeAfter(Move move) const {
  const int us = side, them = 1 - us;
  HashCode h = state.hashCode;
  if (state.epSquare != InvalidSquare) h ^= EpCodes[state.epSquare] ^ EpCodes[0];
  int ownStatus = state.castleStatus[us], theirStatus = state.castleStatus[them];

  const int type = TypeOfMove(move);
  if (type == KCastle || type == QCastle) {
    const int k = kingSquare[us];
    h ^= castling_code(us, k, castling_squares(type, k));
    ownStatus = type == KCastle ? CastledKSide : CastledQSide;
  } else {
    const int start = StartSquare(move), dest = DestSquare(move);
    const int piece = contents[start];
    int captured = contents[dest];
    int captureSq = dest;
    int placed = piece;
    switch (TypeOfPiece(piece)) {
      case Pawn:
        if (type == EnPassant) {
          captureSq = dest + EpVictimOffset[us];
          captured = contents[captureSq];
        }
        if (type == Promotion) {
          placed = MakePiece(promotion_type(move), us);
        } else if ((dest - start == 16 || start - dest == 16) &&
                   !(pawns[them] & EpCaptureSquares[File(dest)][us]).isClear()) {
          h ^= EpCodes[dest] ^ EpCodes[0];
        }
        break;
      case King:
        ownStatus = status_after_king_move(ownStatus);
        break;
      case Rook:
        ownStatus = status_after_corner(ownStatus, start, us);
        break;
      default:
        break;
    }
    h ^= HashCodes[start][piece] ^ HashCodes[dest][placed];
    if (captured != 0) {
      h ^= HashCodes[captureSq][captured];
      if (TypeOfPiece(captured) == Rook) theirStatus = status_after_corner(theirStatus, captureSq, them);
    }
  }
  h ^= CastleCodes[us][state.castleStatus[us]] ^ CastleCodes[us][ownStatus];
  h ^= CastleCodes[them][state.castleStatus[them]] ^ CastleCodes[them][theirStatus];
  return us == White ? (h | 1) : (h & ~HashCode(1));
}

int Board::repetitionCount() const {
  int n = state.reversiblePlies;
  if (n <= 2) return 0;
  // Never look before the oldest code the list still holds.
  const int older = int(repListTop - repList) - 1;
  if (n > older) n = older;
  const HashCode* current = repListTop - 1;
  int count = 0;
  for (int d = 2; d <= n; d += 2)
    if (current[-d] == *current && ++count == 2) return 2;
  return count;
}
