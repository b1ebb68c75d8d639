#include "console/stream_printer.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;

// Whether a byte of the word is below 14, as CR (13) and LF (10) are: only
// then need its bytes be looked at one by one.
bool may_hold_line_break(std::uint64_t word) { return ((word - ONES * 14) & ~word & HIGH_BITS) != 0; }

bool holds_line_break(const char* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (from[i] == '\r' || from[i] == '\n') return true;
  return false;
}

// Whether the bytes hold a CR or an LF, eight bytes at a time: every item
// is scanned, and items seldom hold either.
bool has_line_break(std::string_view bytes) {
  const std::size_t size = bytes.size();
  if (size < 8) return holds_line_break(bytes.data(), size);
  std::uint64_t word;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (may_hold_line_break(word) && holds_line_break(bytes.data() + i, 8)) return true;
  }
  // The last bytes, as one word that may overlap the one before.
  std::memcpy(&word, bytes.data() + size - 8, sizeof word);
  return may_hold_line_break(word) && holds_line_break(bytes.data() + size - 8, 8);
}

}  // namespace

int StreamPrinter::column_after(std::string_view bytes) const {
  if (!has_line_break(bytes)) return column_ + static_cast<int>(bytes.size());
  // A CR or LF byte in the item starts a new line of the stream.
  const std::size_t last_break = bytes.find_last_of("\r\n");
  return static_cast<int>(bytes.size() - last_break);
}

void StreamPrinter::write_item(std::string_view bytes, PrintEnd end) {
  const std::size_t size = bytes.size();
  if (item_needs_new_line(size, column_)) new_line();
  char* place = size >= 8 && size <= 16 ? sink_->place_for(size) : nullptr;
  if (place != nullptr) {
    // Most items: two words that may overlap are copied and scanned at once.
    std::uint64_t head, tail;
    std::memcpy(&head, bytes.data(), 8);
    std::memcpy(&tail, bytes.data() + size - 8, 8);
    std::memcpy(place, &head, 8);
    std::memcpy(place + size - 8, &tail, 8);
    sink_->placed(size);
    const bool plain = !may_hold_line_break(head) && !may_hold_line_break(tail);
    column_ = plain ? column_ + static_cast<int>(size) : column_after(bytes);
  } else {
    sink_->write(bytes);
    column_ = column_after(bytes);
  }
  if (end == PrintEnd::new_line) new_line();
}

void StreamPrinter::write_number(const NumberText& text, PrintEnd end) {
  if (item_needs_new_line(text.length, column_)) new_line();
  // A number's text holds no line break; its fixed-size buffer is copied whole
  // where there is room, without a call.
  if (char* place = sink_->place_for(sizeof text.bytes)) {
    std::memcpy(place, text.bytes, sizeof text.bytes);
    sink_->placed(text.length);
  } else {
    sink_->write(text.view());
  }
  column_ += static_cast<int>(text.length);
  if (end == PrintEnd::new_line) new_line();
}
