#include "console/stream_printer.h"

#include <cstdint>
#include <cstring>

namespace {

// Whether the bytes hold a CR or an LF, eight bytes at a time: every item
// is scanned, and items seldom hold either.
bool has_line_break(std::string_view bytes) {
  constexpr std::uint64_t ONES = 0x0101010101010101u;
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
  const auto holds = [](std::uint64_t word, std::uint8_t byte) {
    const std::uint64_t matches_are_zero = word ^ (ONES * byte);
    return ((matches_are_zero - ONES) & ~matches_are_zero & HIGH_BITS) != 0;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (holds(word, '\r') || holds(word, '\n')) return true;
  }
  for (; i < bytes.size(); ++i)
    if (bytes[i] == '\r' || bytes[i] == '\n') return true;
  return false;
}

}  // namespace

int StreamPrinter::column_after(std::string_view bytes) const {
  if (!has_line_break(bytes)) return column_ + static_cast<int>(bytes.size());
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
