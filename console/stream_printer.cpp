#include "console/stream_printer.h"

void StreamPrinter::write_through_sink(std::string_view bytes, PrintEnd end) {
  sink_->write(bytes);
  // A CR or LF byte in the item starts a new line of the stream.
  const std::size_t last_break = bytes.find_last_of("\r\n");
  column_ = last_break == std::string_view::npos ? column_ + bytes.size() : bytes.size() - last_break;
  if (end == PrintEnd::new_line) new_line();
}

void StreamPrinter::write_through_sink(const WholeNumberItem& whole, PrintEnd end) {
  NumberText text;
  whole.place(text.bytes);
  text.length = whole.length;
  write_through_sink(text.view(), end);
}
