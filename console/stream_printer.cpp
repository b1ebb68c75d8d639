#include "console/stream_printer.h"

void StreamPrinter::write_item(std::string_view bytes, PrintEnd end) {
  if (item_needs_new_line(bytes.size(), column_)) new_line();
  sink_->write(bytes);
  for (const char byte : bytes) column_ = (byte == '\r' || byte == '\n') ? 1 : column_ + 1;
  if (end == PrintEnd::new_line) new_line();
}

void StreamPrinter::new_line() {
  sink_->write("\r\n");
  column_ = 1;
}
