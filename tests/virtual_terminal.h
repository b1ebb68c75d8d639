#pragma once
// A terminal emulator (libvterm) to read back what the program drew.

#include <string>
#include <string_view>

#include <vterm.h>

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  // Row from 1, as UTF-8, trailing spaces cut off.
  std::string row(int row) const;
  char32_t glyph(int row, int column) const;
  int cursor_row() const;     // from 1
  int cursor_column() const;  // from 1
  bool cursor_visible() const { return cursor_visible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int scrolled_lines() const { return scrolled_lines_; }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* self);
  static int on_sb_pushline(int columns, const VTermScreenCell* cells, void* self);

  VTermScreenCallbacks callbacks_{};
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_, columns_;
  bool cursor_visible_ = true;
  int scrolled_lines_ = 0;
};
