#include "console/stream_printer.h"

int StreamPrinter::column_after(std::string_view bytes) const {
  // Items seldom hold a line break: look for one without branching first.
  bool has_break = false;
  for (const char byte : bytes) has_break |= (byte == '\r') | (byte == '\n');
  if (!has_break) return column_ + static_cast<int>(bytes.size());
  // A CR or LF byte in the item starts a new line of the stream.
  const std::size_t last_break = bytes.find_last_of("\r\n");
  return static_cast<int>(bytes.size() - last_break);
}

void StreamPrinter::write_item(std::string_view bytes, PrintEnd end) {
  if (item_needs_new_line(bytes.size(), column_)) new_line();
  sink_->write(bytes);
  column_ = column_after(bytes);
  if (end == PrintEnd::new_line) new_line();
}

void StreamPrinter::new_line() {
  sink_->write("\r\n");
  column_ = 1;
}
