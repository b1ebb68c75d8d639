#pragma once
// Draws the grid on a terminal. It keeps what the terminal is known to show
// beside the grid and sends only the cells that changed, in one write, with
// the shortest cursor movement it knows. Only ECMA-48 / VT100 sequences that
// every current terminal understands are used, and never the alternate
// screen, so the last screen stays on view after the program. Every cell has
// the text attribute (light grey on black), shown in the terminal's default
// colours, so no colour is ever sent.

#include <array>
#include <string>

#include "console/backends.h"

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(int fd);

  void present(Screen& screen) override;
  void hand_back(const Screen& screen) override;
  // The same before a stop, written at once (terminal_hold.h); the next
  // present repaints everything.
  void hand_back_for_stop(const Screen& screen);

  // Repaints everything (and hides the cursor mark again) at the next present.
  void invalidate();
  // The last frame (or hand-back) was cut short by a signal or a stop that
  // came while the terminal took no more: it is to be serviced, and the
  // next present repaints everything.
  bool cut_short() const { return cut_short_; }
  // Reads the terminal's size; what does not fit is not drawn.
  void query_size();
  void set_size(int rows, int columns);

 private:
  struct Glyph {
    char bytes[4];
    unsigned char length;
  };

  // The ways to bring the terminal's cursor to a cell, cheapest chosen.
  enum class Move { absolute, backspaces, left, right, resend, next_line };

  void draw_cell(int row, int column, const Cell& cell);
  void send_frame();
  // The bytes that put the cursor where the screen has it, and show it.
  void cursor_back(const Screen& screen);
  Move cheapest_move(int row, int column) const;
  void move_to(int row, int column);
  // CSI, the parameter (left out when it is 1) and the final byte.
  void append_sequence(int parameter, char final_byte);
  void append_number(int value);

  int fd_;
  std::array<Glyph, 256> glyphs_{};
  std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> front_{};  // what the terminal shows
  bool front_known_ = false;
  bool cursor_hidden_ = false;
  bool cut_short_ = false;
  int drawn_down_to_ = 0;  // the lowest row drawn on since the last clear
  int rows_ = SCREEN_ROWS;
  int columns_ = SCREEN_COLUMNS;
  // Where the terminal's own cursor stands, when that is known.
  int at_row_ = 1;
  int at_column_ = 1;
  bool at_known_ = false;
  std::string out_;  // one frame's bytes, reused
};
