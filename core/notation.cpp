// Readers and writers of move text. Candidate moves are tried on board copies,
// which is fine here: this serves protocol and file text, not the search.
#include "core/notation.h"

#include <cctype>
#include <cstring>
#include <ostream>

#include "core/attacks.h"
#include "core/board.h"
#include "core/legal.h"
#include "core/movegen.h"

namespace {

inline bool is_file(char c) { return c >= 'a' && c <= 'h'; }
inline bool is_rank(char c) { return c >= '1' && c <= '8'; }
inline bool is_square_text(const char* p) { return is_file(p[0]) && is_rank(p[1]); }
inline bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
inline bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
inline bool on_board(int sq) { return sq >= 0 && sq < 64; }

// Promotion pieces that text may name: Knight..Queen.
inline bool is_promotion_piece(int type) { return type >= Knight && type <= Queen; }

inline char* put_square(char* p, int sq) {
  *p++ = file_letter(sq);
  *p++ = rank_digit(sq);
  return p;
}

// Does the move leave the mover's king unattacked? Tried on a copy.
bool keeps_king_safe(const Board& board, Move move) {
  Board copy(board);
  const int side = copy.side;
  copy.doMove(move);
  const int k = copy.kingSquare[side];
  return k == InvalidSquare || !copy.isAttacked(k, 1 - side);
}

// Start and destination of coordinate text ("e2e4", "e2-e4", "e2xe4"); the
// text after them, or nullptr when the text does not begin so.
const char* read_coord_squares(const char* p, int& start, int& dest) {
  if (!is_square_text(p)) return nullptr;
  start = parse_square(p);
  p += 2;
  if (*p == '-' || *p == 'x') ++p;
  if (!is_square_text(p)) return nullptr;
  dest = parse_square(p);
  return p + 2;
}

}  // namespace

int piece_from_letter(char letter) {
  switch (letter) {
    case 'P':
      return Pawn;
    case 'N':
      return Knight;
    case 'B':
      return Bishop;
    case 'R':
      return Rook;
    case 'Q':
      return Queen;
    case 'K':
      return King;
    default:
      return Empty;
  }
}

void print_move(Move move, std::ostream& out) {
  if (IsNull(move) || !on_board(StartSquare(move)) || !on_board(DestSquare(move))) {
    out << "(null)";
    return;
  }
  char text[8];
  char* p = put_square(text, StartSquare(move));
  *p++ = Capture(move) ? 'x' : '-';
  p = put_square(p, DestSquare(move));
  if (PromoteTo(move) != 0) {
    *p++ = '=';
    *p++ = piece_letter(PromoteTo(move) & 7);
  }
  *p = '\0';
  out << text;
}

char* uci_image(Move move, char* buffer) {
  if (IsNull(move) || !on_board(StartSquare(move)) || !on_board(DestSquare(move))) {
    std::strcpy(buffer, "0000");
    return buffer;
  }
  char* p = put_square(buffer, StartSquare(move));
  p = put_square(p, DestSquare(move));
  if (TypeOfMove(move) == Promotion && is_promotion_piece(PromoteTo(move)))
    *p++ = char(std::tolower(static_cast<unsigned char>(piece_letter(PromoteTo(move)))));
  *p = '\0';
  return buffer;
}

char* san_image(const Board& board, Move move, char* buffer) {
  const int start = StartSquare(move), dest = DestSquare(move);
  if (IsNull(move) || !on_board(start) || !on_board(dest)) {
    std::strcpy(buffer, "(null)");
    return buffer;
  }
  char* p = buffer;
  const int type = TypeOfMove(move);
  const int piece =
      TypeOfPiece(board.contents[start]) ? TypeOfPiece(board.contents[start]) : PieceMoved(move) & 7;
  const bool capture = Capture(move) != 0;
  if (type == KCastle) {
    std::strcpy(p, "O-O");
    p += 3;
  } else if (type == QCastle) {
    std::strcpy(p, "O-O-O");
    p += 5;
  } else if (piece == Pawn) {
    if (capture) {
      *p++ = file_letter(start);
      *p++ = 'x';
    }
    p = put_square(p, dest);
    if (type == Promotion && is_promotion_piece(PromoteTo(move))) {
      *p++ = '=';
      *p++ = piece_letter(PromoteTo(move));
    }
  } else {
    *p++ = piece_letter(piece);
    // Rivals: other pieces of the same kind that could legally go there.
    const int side = board.side;
    Bitboard rivals = board.attackersOf(dest, side);
    rivals.clear(start);
    bool any = false, sameFile = false, sameRank = false;
    while (rivals) {
      const int sq = first_square(rivals);
      rivals.clear(sq);
      if (board.contents[sq] != PieceCodeTable[piece][side]) continue;
      if (!keeps_king_safe(board, build_move(board, sq, dest, 0))) continue;
      any = true;
      sameFile |= File(sq) == File(start);
      sameRank |= Rank(sq) == Rank(start);
    }
    if (any) {
      if (!sameFile) {
        *p++ = file_letter(start);
      } else if (!sameRank) {
        *p++ = rank_digit(start);
      } else {
        p = put_square(p, start);
      }
    }
    if (capture) *p++ = 'x';
    p = put_square(p, dest);
  }
  *p = '\0';

  // Check or mate. A move that cannot be played here gets no mark (and is
  // never made, so the copy cannot be corrupted).
  Board copy(board);
  if (!is_valid_move(copy, move)) return buffer;
  copy.doMove(move);
  if (copy.getCheckStatus() == InCheck) {
    // Count only replies that are legal: an en-passant evasion may still
    // uncover a line onto the king.
    Move replies[MaxMoves];
    *p++ = generate_legal_moves(copy, replies) > 0 ? '+' : '#';
    *p = '\0';
  }
  return buffer;
}

Move coord_value(const Board& board, const char* text, int side) {
  if (std::strcmp(text, "O-O") == 0)
    return side == White ? CreateMove(4, 6, King, 0, 0, KCastle) : CreateMove(60, 62, King, 0, 0, KCastle);
  if (std::strcmp(text, "O-O-O") == 0)
    return side == White ? CreateMove(4, 2, King, 0, 0, QCastle) : CreateMove(60, 58, King, 0, 0, QCastle);
  const char* p = text;
  while (is_blank(*p)) ++p;
  int start, dest;
  p = read_coord_squares(p, start, dest);
  if (p == nullptr) return NullMove;
  int promo = 0;
  if (*p == '=') {
    promo = piece_from_letter(p[1]);
    if (!is_promotion_piece(promo)) return NullMove;
  }
  return build_move(board, start, dest, promo);
}

Move san_value(const Board& board, int side, const char* text) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  const char first = *p;
  if (!is_letter(first) && first != '0') return NullMove;

  // Castling, in any of O-O, 0-0, o-o with a check mark allowed.
  if (first == 'O' || first == 'o' || first == '0') {
    char buf[10];
    std::strncpy(buf, p, 9);
    buf[9] = '\0';
    for (char* q = buf; *q; ++q)
      if (*q == '0') *q = 'O';
    char* cut = std::strchr(buf, '+');
    if (!cut) cut = std::strchr(buf, '#');
    if (cut) *cut = '\0';
    for (char* q = buf; *q; ++q) *q = char(std::toupper(static_cast<unsigned char>(*q)));
    return coord_value(board, buf, side);
  }

  int piece;
  int start = InvalidSquare, startFile = -1, startRank = -1;
  bool capture = false;
  bool pieceForm = false;  // an upper-case letter named the piece
  if (std::isupper(static_cast<unsigned char>(first))) {
    piece = piece_from_letter(first);
    if (piece == Empty) return NullMove;
    pieceForm = true;
    ++p;
    if (piece != Pawn) {
      if (is_square_text(p) && (is_letter(p[2]) || p[2] == '-')) {
        start = parse_square(p);
        p += 2;
        if (*p == 'x') {
          capture = true;
          ++p;
        } else if (*p == '-') {
          ++p;
        }
      } else if (*p == 'x') {
        capture = true;
        ++p;
      } else if (is_file(*p) && is_letter(p[1])) {
        startFile = *p - 'a';
        ++p;
      } else if (is_rank(*p)) {
        startRank = *p - '1';
        ++p;
      }
    } else if (*p == 'x') {
      capture = true;
      ++p;
    }
  } else {
    piece = Pawn;
    if (!is_file(first)) return NullMove;
    if (p[1] == 'x' || is_letter(p[1])) {
      startFile = first - 'a';
      capture = true;
      ++p;
    } else if (is_rank(p[1]) && (p[2] == '-' || p[2] == 'x')) {
      start = parse_square(p);
      capture = p[2] == 'x';
      p += 3;
    }
  }

  // The destination, and a promotion piece after it.
  if (*p == 'x') {
    capture = true;
    ++p;
  } else if (*p == '-') {
    ++p;
  }
  if (!is_square_text(p)) return NullMove;
  const int dest = parse_square(p);
  p += 2;
  int promo = 0;
  if (*p == '=') {
    promo = piece_from_letter(p[1]);
    if (piece != Pawn || !is_promotion_piece(promo)) return NullMove;
  } else if (is_letter(*p)) {
    promo = piece_from_letter(*p);
    if (piece != Pawn || !is_promotion_piece(promo)) return NullMove;
  }

  const int destCode = board.contents[dest];
  if (destCode != 0) {
    if (PieceColor(destCode) == side) return NullMove;
    capture = true;
  }

  const int own = PieceCodeTable[piece][side];
  const int back = -8 * PawnRankStep[side];  // one rank toward the side's first rank
  if (start == InvalidSquare) {
    if (piece == Pawn && !capture) {
      // The pawn on the destination's file that can step there.
      const int one = dest + back;
      if (on_board(one) && board.contents[one] == own) {
        start = one;
      } else if (on_board(one) && board.contents[one] == 0 && RankTable[Rank(dest)][side] == 4 &&
                 board.contents[one + back] == own) {
        start = one + back;
      } else {
        return NullMove;
      }
    } else if (piece == Pawn && destCode == 0 && !pieceForm) {
      // Onto an empty square: en passant from the given file.
      if (startFile < 0) return NullMove;
      const int from = MakeSquare(startFile, Rank(dest)) + back;
      if (!on_board(from) || board.contents[from] != own) return NullMove;
      start = from;
    } else {
      // Exactly one piece of the kind, on the given file and rank, may go
      // there without leaving its king attacked.
      Bitboard candidates = board.attackersOf(dest, side);
      int found = 0;
      while (candidates) {
        const int sq = first_square(candidates);
        candidates.clear(sq);
        if (board.contents[sq] != own) continue;
        if ((startFile >= 0 && File(sq) != startFile) || (startRank >= 0 && Rank(sq) != startRank)) continue;
        if (!keeps_king_safe(board, build_move(board, sq, dest, promo))) continue;
        start = sq;
        ++found;
      }
      if (found != 1) return NullMove;
    }
  }
  // The named piece must stand on the start square.
  if (board.contents[start] != own) return NullMove;
  return build_move(board, start, dest, promo);
}

Move text_to_legal_move(const Board& board, const char* text) {
  if (text == nullptr) return NullMove;
  // A private, trimmed copy: protocol lines may carry blanks or a line end.
  char buf[64];
  while (is_blank(*text)) ++text;
  std::size_t len = std::strlen(text);
  while (len > 0 && is_blank(text[len - 1])) --len;
  if (len == 0 || len >= sizeof buf) return NullMove;
  std::memcpy(buf, text, len);
  buf[len] = '\0';

  Move legal[MaxMoves];
  const int n = generate_legal_moves(board, legal);
  auto find = [&](Move m) -> Move {
    if (IsNull(m)) return NullMove;
    for (int i = 0; i < n; ++i)
      if (MovesEqual(legal[i], m)) return legal[i];
    return NullMove;
  };

  Move m = find(san_value(board, board.side, buf));
  if (!IsNull(m)) return m;

  // Coordinate text: e2e4, e2-e4, e7e8q, e7e8=Q, e7e8Q; only annotation marks
  // may follow.
  int start, dest;
  const char* p = read_coord_squares(buf, start, dest);
  if (p == nullptr) return NullMove;
  if (*p == '=') ++p;
  int promo = 0;
  if (is_letter(*p)) {
    promo = piece_from_letter(char(std::toupper(static_cast<unsigned char>(*p))));
    if (!is_promotion_piece(promo)) return NullMove;
    ++p;
  }
  while (*p == '+' || *p == '#' || *p == '!' || *p == '?') ++p;
  if (*p != '\0') return NullMove;
  return find(build_move(board, start, dest, promo));
}
