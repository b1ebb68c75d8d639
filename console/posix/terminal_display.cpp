/*
 * Turns the difference between a Screen and front_, the copy of what the terminal shows, into one
 * frame of bytes collected in out_ and sent by send_frame. Cursor movement goes through move_to,
 * which relies on at_row_ and at_column_ matching the bytes appended so far. When a send is cut
 * short neither copy nor position can be relied on, so both are marked unknown and the next
 * present clears and redraws. The cursor's visibility and the lowest drawn row are also reported
 * to the terminal's holder for an end by a signal.
 */
#include "console/posix/terminal_display.h"

#include <sys/ioctl.h>
#include <algorithm>
#include <charconv>

#include "console/code_page_437.h"
#include "console/posix/terminal_hold.h"

namespace {

constexpr const char* HOME_AND_CLEAR = "\x1b[H\x1b[2J";

// Exact from 0 to 999; it only weighs costs, and append_number writes the real digits.
int digit_count(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

}  // namespace

TerminalDisplay::TerminalDisplay(int fd) : fd_(fd) {
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = glyphs_[byte];
    glyph.length = static_cast<unsigned char>(
        encode_utf8(code_page_437_glyph(static_cast<std::uint8_t>(byte)), glyph.bytes));
  }
  out_.reserve(16 * 1024);
}

void TerminalDisplay::query_size() {
  winsize size{};
  // A terminal that does not know its size may report 0 by 0; the full grid is then assumed.
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    set_size(size.ws_row, size.ws_col);
  } else {
    set_size(SCREEN_ROWS, SCREEN_COLUMNS);
  }
}

void TerminalDisplay::set_size(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
}

void TerminalDisplay::invalidate() {
  front_known_ = false;
  cursor_hidden_ = false;
  at_known_ = false;
}

void TerminalDisplay::present(Screen& screen) {
  const ScreenChanges changes = screen.take_changes();
  out_.clear();
  if (!cursor_hidden_) {
    out_ += HIDE_CURSOR;
    cursor_hidden_ = true;
    // Noted before the frame is sent, so a signal during the write already finds it.
    note_cursor_hidden(fd_);  // an end by a signal shows it again
  }
  std::uint32_t rows_to_compare = changes.dirty_rows;
  if (changes.cleared || !front_known_) {
    out_ += HOME_AND_CLEAR;
    // A cleared terminal matches default cells, so blank ones cost no bytes.
    for (auto& row : front_) row.fill(Cell{});
    front_known_ = true;
    drawn_down_to_ = 0;
    note_drawn_down_to(0);
    at_row_ = 1;
    at_column_ = 1;
    at_known_ = true;
    // front_ was just reset, so rows that are not dirty must be compared too.
    rows_to_compare = ~0u;
  }
  const int visible_rows = std::min(rows_, SCREEN_ROWS);
  const int visible_columns = std::min(columns_, SCREEN_COLUMNS);
  for (int row = 1; row <= visible_rows; ++row) {
    if ((rows_to_compare & (1u << (row - 1))) == 0) continue;
    for (int column = 1; column <= visible_columns; ++column) {
      const Cell& cell = screen.cell(row, column);
      if (cell != front_[row - 1][column - 1]) draw_cell(row, column, cell);
    }
  }
  out_.append(changes.bells, '\a');
  send_frame();
}

void TerminalDisplay::send_frame() {
  // An empty frame resets the flag. A hang-up does not count as cut short, only a wake does.
  cut_short_ = !out_.empty() && !write_waking(fd_, out_.data(), out_.size());
  // What the terminal shows now is not known: all of it is sent again.
  if (cut_short_) invalidate();
}

void TerminalDisplay::cursor_back(const Screen& screen) {
  out_.clear();
  const int row = std::min(screen.cursor_row(), rows_);
  // The screen's column may lie beyond the grid or a narrower terminal; it is held at the last
  // usable one.
  const int column = std::min({screen.cursor_column(), SCREEN_COLUMNS, columns_});
  move_to(row, column);
  out_ += SHOW_CURSOR;
  cursor_hidden_ = false;
}

void TerminalDisplay::hand_back(const Screen& screen) {
  cursor_back(screen);
  send_frame();
  // After a cut the cursor may still be hidden, so the holder keeps its note.
  if (!cut_short_) note_cursor_shown();
}

void TerminalDisplay::hand_back_for_stop(const Screen& screen) {
  cursor_back(screen);
  write_before_a_stop(fd_, out_.data(), out_.size());
  note_cursor_shown();
  // What the terminal shows is not known: frames may have been dropped.
  invalidate();
}

void TerminalDisplay::draw_cell(int row, int column, const Cell& cell) {
  move_to(row, column);
  const Glyph& glyph = glyphs_[cell.character];
  out_.append(glyph.bytes, glyph.length);
  front_[row - 1][column - 1] = cell;
  if (row > drawn_down_to_ && cell != Cell{}) {
    drawn_down_to_ = row;
    note_drawn_down_to(row);
  }
  ++at_column_;
  // After the last column terminals differ (a pending wrap or not): move
  // explicitly next time, so the terminal never wraps or scrolls.
  if (at_column_ > columns_) at_known_ = false;
}

TerminalDisplay::Move TerminalDisplay::cheapest_move(int row, int column) const {
  Move best = Move::absolute;
  // Bytes of the full sequence: row 12, column 40 takes 3 + 2 + 1 + 2 = 8, and column 1 is left
  // out.
  int best_cost = 3 + digit_count(row) + (column == 1 ? 0 : 1 + digit_count(column));
  const auto consider = [&](Move move, int cost) {
    if (cost < best_cost) {
      best = move;
      best_cost = cost;
    }
  };
  if (at_known_ && row == at_row_ && column < at_column_) {
    // From column 10 back to 7, three backspaces beat the 4 bytes of a left move.
    const int distance = at_column_ - column;
    consider(Move::backspaces, distance);
    consider(Move::left, 3 + (distance == 1 ? 0 : digit_count(distance)));
  } else if (at_known_ && row == at_row_) {
    const int distance = column - at_column_;
    consider(Move::right, 3 + (distance == 1 ? 0 : digit_count(distance)));
    // Writing again what the terminal already shows moves the cursor too.
    int resend_bytes = 0;
    // Skipping two ASCII cells costs 2 bytes this way, against 4 for a right move.
    for (int c = at_column_; c < column; ++c)
      resend_bytes += glyphs_[front_[row - 1][c - 1].character].length;
    consider(Move::resend, resend_bytes);
  } else if (at_known_ && row == at_row_ + 1 && column == 1) {
    consider(Move::next_line, 2);
  }
  return best;
}

void TerminalDisplay::append_sequence(int parameter, char final_byte) {
  out_ += "\x1b[";
  if (parameter != 1) append_number(parameter);
  out_ += final_byte;
}

void TerminalDisplay::move_to(int row, int column) {
  if (at_known_ && row == at_row_ && column == at_column_) return;
  switch (cheapest_move(row, column)) {
    case Move::absolute:
      out_ += "\x1b[";
      append_number(row);
      if (column != 1) {
        out_ += ';';
        append_number(column);
      }
      out_ += 'H';
      break;
    case Move::backspaces: out_.append(static_cast<std::size_t>(at_column_ - column), '\b'); break;
    case Move::left: append_sequence(at_column_ - column, 'D'); break;
    case Move::right: append_sequence(column - at_column_, 'C'); break;
    case Move::resend:
      for (int c = at_column_; c < column; ++c) {
        const Glyph& glyph = glyphs_[front_[row - 1][c - 1].character];
        out_.append(glyph.bytes, glyph.length);
      }
      break;
    case Move::next_line: out_ += "\r\n"; break;
  }
  // Updated before the bytes are sent; send_frame's invalidate covers a failed send.
  at_row_ = row;
  at_column_ = column;
  at_known_ = true;
}

void TerminalDisplay::append_number(int value) {
  // Room for any 32-bit int with its sign; to_chars adds no terminator, so result.ptr marks the
  // end.
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, result.ptr);
}
