/*
 * Wraps libvterm so that tests can feed it output bytes and read back the cells and the cursor.
 * Cells and cursor position are asked of libvterm on demand, while cursor visibility and the
 * scroll count are gathered by callbacks during feed. Rows and columns count from 1 here and from
 * 0 in libvterm.
 */
#include "virtual_terminal.h"

#include "console/code_page_437.h"

VirtualTerminal::VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  callbacks_.settermprop = &VirtualTerminal::on_settermprop;
  callbacks_.sb_pushline = &VirtualTerminal::on_sb_pushline;
  // libvterm keeps both pointers, so the callback table is a member and the object must not be
  // copied or moved.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
}

// This also frees the screen, which belongs to the terminal.
VirtualTerminal::~VirtualTerminal() { vterm_free(vterm_); }

int VirtualTerminal::on_settermprop(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<VirtualTerminal*>(self)->cursor_visible_ = value->boolean != 0;
  return 1;
}

// Called for a line pushed off the top of the screen.
int VirtualTerminal::on_sb_pushline(int, const VTermScreenCell*, void* self) {
  ++static_cast<VirtualTerminal*>(self)->scrolled_lines_;
  return 1;
}

void VirtualTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

void VirtualTerminal::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  // Delivers changes that libvterm may still be holding back.
  vterm_screen_flush_damage(screen_);
}

char32_t VirtualTerminal::glyph(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // A cell without a character reads as a space, so that it matches a blank grid cell.
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VirtualTerminal::row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    char bytes[4];
    text.append(bytes, encode_utf8(glyph(row, column), bytes));
  }
  // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int VirtualTerminal::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int VirtualTerminal::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}
