#pragma once
// Print items written as bytes to a standard output that is not the console:
// the same fit rule as on the screen, counted on the stream's current line,
// and a new line as CR LF.
//
// Inline where every poll of a redirected game passes: short items and whole
// numbers go straight into the sink's buffer, their new line with them.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/backends.h"
#include "console/number_text.h"
#include "console/screen.h"

class StreamPrinter {
 public:
  explicit StreamPrinter(ByteSink* sink) : sink_(sink) {}

  void write_item(std::string_view bytes, PrintEnd end) {
    const std::size_t size = bytes.size();
    if (item_needs_new_line(size, column_)) new_line();
    if (size < 8 || size > 16 || !sink_->cursor().has_free(size + NEW_LINE_SIZE)) return write_fitted(bytes, end);
    // Two words that may overlap are copied and scanned for line breaks at once.
    std::uint64_t head, tail;
    std::memcpy(&head, bytes.data(), 8);
    std::memcpy(&tail, bytes.data() + size - 8, 8);
    if (may_hold_line_break(head) || may_hold_line_break(tail)) return write_fitted(bytes, end);
    char* place = sink_->cursor().at();
    store_word(place, head);
    store_word(place + size - 8, tail);
    column_ += size;
    finish_in_place(place, size, end);
  }

  void write_number(float value, PrintEnd end) {
    WholeNumberItem whole;
    if (!small_whole_number_item(value, whole)) return write_other_number(value, end);
    if (item_needs_new_line(whole.length, column_)) new_line();
    if (!sink_->cursor().has_free(NUMBER_PLACE_SIZE)) return write_fitted(whole, end);
    char* place = sink_->cursor().at();
    whole.put_head(place);
    std::memcpy(place + whole.length - 1, SPACE_CR_LF, sizeof SPACE_CR_LF);
    if (end == PrintEnd::new_line) {
      sink_->cursor().commit(whole.length + NEW_LINE_SIZE);
      column_ = 1;
    } else {
      sink_->cursor().commit(whole.length);
      column_ += whole.length;
    }
  }

  // CR LF, in place when the sink has room.
  void new_line() {
    if (sink_->cursor().has_free(NEW_LINE_SIZE)) {
      put_new_line(sink_->cursor().at());
      sink_->cursor().commit(NEW_LINE_SIZE);
    } else {
      sink_->write("\r\n");
    }
    column_ = 1;
  }
  int column() const { return static_cast<int>(column_); }

 private:
  static constexpr std::size_t NEW_LINE_SIZE = 2;

  // Whether a byte of the word is below 14, as CR (13) and LF (10) are: only
  // then need its bytes be looked at one by one.
  static bool may_hold_line_break(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    return ((word - ONES * 14) & ~word & HIGH_BITS) != 0;
  }
  // A number's trailing space and a new line after it, stored as one word.
  static constexpr char SPACE_CR_LF[4] = {' ', '\r', '\n', '\0'};
  // A whole number is stored as its head's word of 8 bytes, then SPACE_CR_LF
  // from the item's last byte on: 12 bytes at most, for 9 in the item.
  static constexpr std::size_t NUMBER_PLACE_SIZE = 9 - 1 + sizeof SPACE_CR_LF;
  // Stores a word where the room was checked. The builtin, not std::memcpy:
  // with _FORTIFY_SOURCE, as distributions build, the library's memcpy
  // checks the destination's size at each store, which measured 3
  // instructions a redirected poll.
  static void store_word(char* place, std::uint64_t word) { __builtin_memcpy(place, &word, sizeof word); }
  static void put_new_line(char* place) {
    place[0] = '\r';
    place[1] = '\n';
  }

  // The item's size bytes are in place; its end goes right behind them.
  void finish_in_place(char* place, std::size_t size, PrintEnd end) {
    if (end == PrintEnd::new_line) {
      put_new_line(place + size);
      size += NEW_LINE_SIZE;
      column_ = 1;
    }
    sink_->cursor().commit(size);
  }
  // An item the fit rule has placed, written the general way.
  void write_fitted(std::string_view bytes, PrintEnd end);
  void write_fitted(const WholeNumberItem& whole, PrintEnd end);
  // Any number but a whole one below ten thousand.
  void write_other_number(float value, PrintEnd end);
  std::size_t column_after(std::string_view bytes) const;

  ByteSink* sink_;
  std::size_t column_ = 1;  // column of the next byte on the stream's current line
};
