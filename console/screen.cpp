/*
 * A grid of cells and one cursor take print items byte by byte: glyphs are stored, while control
 * bytes move the cursor, clear the screen or count a bell. After a glyph in column 80 the cursor
 * rests at 81, and the next glyph carries out the wrap. Only rows 1-24 scroll. Changes to the
 * cells mark their rows dirty, and take_changes hands the marks over and starts afresh.
 */
#include "console/screen.h"

#include <algorithm>

namespace {

constexpr std::uint32_t ALL_ROWS = (1u << SCREEN_ROWS) - 1;
constexpr std::uint32_t TEXT_WINDOW_ROWS = (1u << TEXT_WINDOW_BOTTOM) - 1;
constexpr int TAB_WIDTH = 8;

// Control bytes that act instead of showing a glyph.
constexpr std::uint8_t BELL = 7, TAB = 9, LINE_FEED = 10, HOME = 11, FORM_FEED = 12, CARRIAGE_RETURN = 13,
                       CURSOR_RIGHT = 28, CURSOR_LEFT = 29, CURSOR_UP = 30, CURSOR_DOWN = 31;

}  // namespace

// Every row starts dirty, so the first display draws the blank grid too.
Screen::Screen() { changes_.dirty_rows = ALL_ROWS; }

void Screen::clear() {
  for (auto& row : cells_) row.fill(Cell{});
  cursor_row_ = 1;
  cursor_column_ = 1;
  changes_.cleared = true;
  changes_.dirty_rows = ALL_ROWS;
}

void Screen::write_item(std::string_view bytes, PrintEnd end) {
  // At column 75 an item of 6 bytes fits (6 + 75 = 81) and one of 7 starts the next line; control
  // bytes count as well.
  if (item_needs_new_line(bytes.size(), static_cast<std::size_t>(cursor_column_))) new_line();
  for (const char character : bytes) {
    const auto byte = static_cast<std::uint8_t>(character);
    if (byte >= 32) {
      put_glyph(byte);  // most bytes
    } else {
      put_control(byte);
    }
  }
  if (end == PrintEnd::new_line) new_line();
}

void Screen::new_line() {
  cursor_column_ = 1;
  // From row 25 the text goes on at row 24, which the scroll has just freed.
  if (cursor_row_ == SCREEN_ROWS) {
    cursor_row_ = TEXT_WINDOW_BOTTOM;
    scroll_text_window();
  } else if (cursor_row_ == TEXT_WINDOW_BOTTOM) {
    scroll_text_window();
  } else {
    ++cursor_row_;
  }
}

std::string Screen::row_text(int row) const {
  std::string text;
  text.reserve(SCREEN_COLUMNS);
  for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

ScreenChanges Screen::take_changes() {
  const ScreenChanges taken = changes_;
  changes_ = ScreenChanges{};
  return taken;
}

// A byte below 32: the controls act, and the other bytes show their glyphs.
void Screen::put_control(std::uint8_t byte) {
  // A pending wrap counts as column 80 here, so cursor left from 81 lands on 79.
  const int column = std::min(cursor_column_, SCREEN_COLUMNS);
  switch (byte) {
    case BELL: ++changes_.bells; return;
    case TAB:
      // From column 1, eight blanks end at 9; from 77, four end at 81 and leave the wrap pending.
      do put_glyph(' ');
      while (cursor_column_ <= SCREEN_COLUMNS && (cursor_column_ - 1) % TAB_WIDTH != 0);
      return;
    case LINE_FEED:
    case CARRIAGE_RETURN: new_line(); return;
    case HOME: move_cursor(1, 1); return;
    case FORM_FEED: clear(); return;
    case CURSOR_RIGHT:
      if (column < SCREEN_COLUMNS)
        move_cursor(cursor_row_, column + 1);
      else if (cursor_row_ < TEXT_WINDOW_BOTTOM)
        move_cursor(cursor_row_ + 1, 1);
      return;
    case CURSOR_LEFT:
      if (column > 1)
        move_cursor(cursor_row_, column - 1);
      else if (cursor_row_ > 1)
        move_cursor(cursor_row_ - 1, SCREEN_COLUMNS);
      return;
    case CURSOR_UP: move_cursor(std::max(1, cursor_row_ - 1), column); return;
    case CURSOR_DOWN:
      move_cursor(cursor_row_ < TEXT_WINDOW_BOTTOM ? cursor_row_ + 1 : cursor_row_, column);
      return;
    default: put_glyph(byte); return;
  }
}

void Screen::put_glyph(std::uint8_t byte) {
  if (cursor_column_ > SCREEN_COLUMNS) new_line();  // the pending wrap
  cells_[cursor_row_ - 1][cursor_column_ - 1] = Cell{byte, TEXT_ATTRIBUTE};
  mark_dirty(cursor_row_);
  ++cursor_column_;
}

void Screen::scroll_text_window() {
  // Copying forward suits the overlap: each of rows 2-24 is read before the row after it is copied
  // over it.
  std::copy(cells_.begin() + 1, cells_.begin() + TEXT_WINDOW_BOTTOM, cells_.begin());
  blank_row(TEXT_WINDOW_BOTTOM);
  changes_.dirty_rows |= TEXT_WINDOW_ROWS;
}

void Screen::blank_row(int row) {
  cells_[row - 1].fill(Cell{});
  mark_dirty(row);
}
