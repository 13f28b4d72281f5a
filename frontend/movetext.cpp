// Move text, xboard options, hint and draw offers.
#include "frontend/movetext.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "frontend/driver.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "search/manager.h"
#include "search/tbprobe.h"

// Works on its own copy of the position, so the caller's board is untouched. The first generated
// move that equals the argument decides: it is made, tested and taken back, and a failed test
// gives NullMove without looking further. The generated move is returned, not the caller's.
Move legal_move_for(const Board& position, Move move) {
  Board board(position);
  Move moves[MaxMoves];
  const int n = generate_all(board, moves, 0);
  for (int i = 0; i < n; ++i) {
    if (!MovesEqual(moves[i], move)) continue;
    // undoMove needs the state from before the move, and isLegalAfterMove must run while the move
    // stands on the board, so the order of these four steps is fixed.
    const PositionState saved = board.state;
    board.doMove(moves[i]);
    const int legal = board.isLegalAfterMove(moves[i]);
    board.undoMove(moves[i], saved);
    return legal ? moves[i] : NullMove;
  }
  return NullMove;
}

int text_is_move(const Board& board, const char* text) {
  // The tests run left to right and stop at the terminator, so a short text is not read past its
  // end: for "e4" text[2] is NUL and the chain ends there. Any letter and digit pass, so "z9z9"
  // counts as a move here and is left for text_to_move to turn down.
  if (isalpha((unsigned char)text[0]) && text[1] >= '0' && text[1] <= '9' &&
      isalpha((unsigned char)text[2]) && text[3] >= '0' && text[3] <= '9')
    return 1;
  // Only the first three characters are compared, so "O-O-O" and "O-O+" pass as well, whether or
  // not castling is possible.
  if (strncmp(text, "o-o", 3) == 0 || strncmp(text, "O-O", 3) == 0) return 1;
  return IsNull(san_value(board, board.side, text)) ? 0 : 1;
}

Move text_to_move(const Board& board, const char* text) {
  // SAN, castling and coordinate text alike, but only a legal move of the
  // position comes back: the board must never see an impossible move.
  return text_to_legal_move(board, text);
}

void move_image(const Board& board, Move move, char* text, int uciForm) {
  (void)board;
  if (uciForm) {
    uci_image(move, text);
    return;
  }
  if (TypeOfMove(move) == KCastle) {
    strcpy(text, "O-O");
    return;
  }
  if (TypeOfMove(move) == QCastle) {
    strcpy(text, "O-O-O");
    return;
  }
  const Square start = StartSquare(move), dest = DestSquare(move);
  int n = 0;
  text[n++] = file_letter(start);
  text[n++] = rank_digit(start);
  text[n++] = file_letter(dest);
  text[n++] = rank_digit(dest);
  if (TypeOfMove(move) == Promotion) text[n++] = char(tolower((unsigned char)piece_letter(PromoteTo(move))));
  text[n] = '\0';
}

void clean_move_text(const char* line, char* out, int capacity) {
  const char* p = line;
  if (isdigit((unsigned char)*p)) {
    const char* letter = p;
    while (*letter && !isalpha((unsigned char)*letter)) ++letter;
    // "12...Nf6 x" yields "Nf6". A text with digits but no letter, such as "0-0", falls through
    // and is copied as it stands.
    if (*letter) {
      const char* end = letter;
      while (*end && !isspace((unsigned char)*end)) ++end;
      int n = int(end - letter);
      // One byte stays free for the terminator: a capacity of 8 keeps at most 7 characters.
      if (n > capacity - 1) n = capacity - 1;
      // out may be line itself: the text moves to the front of it.
      memmove(out, letter, size_t(n));
      out[n] = '\0';
      return;
    }
  }
  copy_text(out, p, capacity);
}

std::string long_move_text(Move move) {
  std::ostringstream out;
  print_move(move, out);
  return out.str();
}

bool line_move_text(const char* line, char* out, int capacity) {
  if (!line_begins(line, "usermove")) {
    clean_move_text(line, out, capacity);
    return false;
  }
  const char* arg = command_argument(line, "usermove");
  char word[MoveImageLength];
  int n = 0;
  while (arg[n] && !isspace((unsigned char)arg[n]) && n < MoveImageLength - 1) ++n;
  // The word is cut out here because clean_move_text stops at white space only when the text
  // begins with a digit; "usermove e4 x" would otherwise keep the "x".
  memcpy(word, arg, size_t(n));
  word[n] = '\0';
  clean_move_text(word, out, capacity);
  return true;
}

void set_xboard_option(const char* text) {
  const char* equals = strchr(text, '=');
  if (!equals) return;
  const std::string name(text, size_t(equals - text));
  const char* v = equals + 1;
  const char* end = v;
  while (*end && !isspace((unsigned char)*end)) ++end;
  const std::string value(v, size_t(end - v));
  const OptionDef* def = find_option_key(name.c_str());
  // Unknown keys, and keys whose table row is not marked for xboard, are dropped without a
  // warning, unlike in Options::set_option.
  if (!def || !def->xboard) return;
  void* field = def->field(options);
  if (def->type == OptionType::Flag) {
    *static_cast<int*>(field) = value == "true" ? 1 : 0;
  } else if (def->type == OptionType::Size) {
    // Unsigned decimal bytes, no suffix; a value that does not fit is refused.
    if (value.empty()) return;
    uint64_t bytes = 0;
    for (char c : value) {
      if (!isdigit((unsigned char)c)) return;
      // Checked before multiplying, so that bytes * 10 + 9 still fits in 64 bits; an unsigned
      // overflow would wrap silently into a small size.
      if (bytes > (UINT64_MAX - 9) / 10) return;
      bytes = bytes * 10 + uint64_t(c - '0');
    }
    *static_cast<uint64_t*>(field) = bytes;
  }
}

void compute_hint() {
  if (options.book.book_enabled && book_available()) {
    Move moves[20];
    int weights[20];
    const int n = book_move_list(*main_board, moves, weights, 20);
    // An empty book list is no answer: control goes on to the best line, and after that to a
    // search.
    if (n > 0) {
      std::string text = n == 1 ? "Book move: " : "Book moves: ";
      for (int i = 0; i < n; ++i) {
        char san[16];
        san_image(*main_board, moves[i], san);
        if (i) text += ' ';
        text += san;
      }
      out_text((text + "\n").c_str());
      return;
    }
  }
  // The reply that the engine's last best line expects, when that line
  // begins with the move that made the board: a line of another board (an
  // analysis, a move played since) holds no hint for this one.
  const Move first = last_stats.bestLine[0];
  if (!IsNull(first) && MovesEqual(first, last_move)) {
    // The stored line is not trusted to fit the board, so its second move is printed only if it is
    // legal in the current position.
    const Move reply = legal_move_for(*main_board, last_stats.bestLine[1]);
    if (!IsNull(reply)) {
      char text[16];
      if (uci)
        uci_image(reply, text);
      else
        san_image(*main_board, reply, text);
      out_printf("Hint: %s\n", text);
      return;
    }
  }
  if (searching > 0 || !search_manager || !main_board) return;
  if (trace) out_text("# computing hint\n");
  Statistics stats;
  const Move m = run_search(*main_board, FixedDepthSearch, 0, 0, 4, 0, stats, trace ? TalkTrace : TalkQuiet);
  if (!IsNull(m)) {
    char san[16];
    san_image(*main_board, m, san);
    out_printf("Hint: %s\n", san);
  }
}

// The tests run in order and the first that applies decides: two refusals, then material, then
// tablebases, and last the score against a threshold that depends on the ratings.
int accept_draw(Board& board) {
  const int engine = computer_plays_white ? White : Black;
  const int opponent = 1 - engine;
  const Material& mine = board.material[engine];
  const Material& theirs = board.material[opponent];
  if (trace) out_text("# in accept_draw\n");
  if (last_score == 10000) return 0;
  if (increment == 0 && opponent_time <= 5999 && opponent_time < time_left) return 0;
  if ((mine.counts & 0xF) == 0 && mine.value <= 3525) {
    if (trace) out_text("# no mating material, accept draw\n");
    return 1;
  }
  const int diff = mine.value - theirs.value;
  if ((mine.counts & 0xF) == 0 && (theirs.counts & 0xF) == 0 && diff <= 49 && diff >= -49 &&
      last_score <= 99) {
    if (trace) out_text("# pawnless ending, accept draw\n");
    return 1;
  }
  if (options.search.use_tablebases && mine.men + theirs.men <= tb_men) {
    if (trace) out_text("# checking tablebases ..\n");
    int score = 0;
    // Only a successful probe with score 0 settles the matter; a failed probe or another score
    // leaves the decision to the tests below.
    if (probe_tb(board, &score, 0) && score == 0) {
      if (trace) out_text("# tablebase score says draw\n");
      return 1;
    }
  }
  if (rating == 0) return 0;
  if (trace) out_text("# checking draw score ..\n");
  const int d = rating - opponent_rating;
  int s = 0;
  if (search_manager) {
    Board view(board);
    view.side = engine;
    s = search_manager->drawScore(view);
  }
  // Equal ratings give 75. With d = 200 the threshold is -25, and d = 400 gives -125, raised to
  // -100; d = -500 gives 325, lowered to 300. A positive d cannot lift t above 75 and a negative
  // one cannot push it below, so each branch checks one bound.
  int t = 75 - d / 2;
  if (d > 0) {
    if (t < -100) t = -100;
  } else {
    if (t > 300) t = 300;
  }
  if (trace) {
    out_printf("# rating_diff = %d\n# draw_score = %d\n# last_score = %d\n# threshold = %d\n", d, s,
               int(last_score), t);
  }
  // The comparison is strict: with s = 0 and t = 75, a last_score of -76 accepts and -75 refuses.
  return s - last_score > t ? 1 : 0;
}
