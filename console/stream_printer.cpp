#include "console/stream_printer.h"

#include <cstdint>
#include <cstring>

namespace {

bool holds_line_break(const char* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (from[i] == '\r' || from[i] == '\n') return true;
  return false;
}

}  // namespace

std::size_t StreamPrinter::column_after(std::string_view bytes) const {
  if (!holds_line_break(bytes.data(), bytes.size())) return column_ + bytes.size();
  // A CR or LF byte in the item starts a new line of the stream.
  const std::size_t last_break = bytes.find_last_of("\r\n");
  return bytes.size() - last_break;
}

void StreamPrinter::write_fitted(std::string_view bytes, PrintEnd end) {
  sink_->write(bytes);
  column_ = column_after(bytes);
  if (end == PrintEnd::new_line) new_line();
}

void StreamPrinter::write_fitted(const WholeNumberItem& whole, PrintEnd end) {
  write_fitted(number_text_of(whole).view(), end);
}

void StreamPrinter::write_other_number(float value, PrintEnd end) {
  write_item(number_text(value).view(), end);
}
