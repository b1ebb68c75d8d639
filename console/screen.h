#pragma once
// The 80 x 25 text screen as a grid of cells with one output cursor, on
// which print items are placed by the print rules (print_rules.h). Pure:
// drawing the grid somewhere is a display's job.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/print_rules.h"

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int TEXT_WINDOW_BOTTOM = 24;
inline constexpr std::uint8_t TEXT_ATTRIBUTE = 0x07;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = TEXT_ATTRIBUTE;
  bool operator==(const Cell&) const = default;
};

// What changed since a display last looked: the display sends only that.
struct ScreenChanges {
  bool cleared = false;          // the whole screen was cleared
  std::uint32_t dirty_rows = 0;  // bit r-1 set: row r may differ
  unsigned bells = 0;            // bell bytes written
};

class Screen {
 public:
  Screen();

  void clear();
  // The caller has checked the position: row 1-25, column 1-80.
  void move_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  void write_item(std::string_view bytes, PrintEnd end);
  void new_line();

  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int cursor_row() const { return cursor_row_; }
  // The column of print_rules.h: 81 while a wrap is pending.
  int cursor_column() const { return cursor_column_; }
  // The 80 characters of a row, for tests and reports.
  std::string row_text(int row) const;

  ScreenChanges take_changes();

 private:
  void put_control(std::uint8_t byte);
  void put_glyph(std::uint8_t byte);
  void scroll_text_window();
  void blank_row(int row);
  void mark_dirty(int row) { changes_.dirty_rows |= 1u << (row - 1); }

  std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> cells_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  ScreenChanges changes_;
};
