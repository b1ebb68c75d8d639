#pragma once
// Print items written as bytes to a standard output that is not the console,
// by the print rules (print_rules.h) counted on the stream's current line;
// a new line is CR LF.
//
// One path for every item: the fit rule, then the item's bytes, then its
// end. The bytes go straight into the sink's buffer (its write window) when
// the item is short, the buffer has room for it and its new line, and the
// item holds no line break; everything else goes through ByteSink::write
// and has its column counted from its last line break. The in-place case is
// on the redirected poll's budget (bench/README.md), so it is inline here;
// every poll prints "Time left" and a whole number.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/backends.h"
#include "console/number_text.h"
#include "console/print_rules.h"

class StreamPrinter {
 public:
  explicit StreamPrinter(ByteSink* sink) : sink_(sink) {}

  void write_item(std::string_view bytes, PrintEnd end) {
    const std::size_t size = bytes.size();
    if (item_needs_new_line(size, column_)) new_line();
    // In place: 8 to 16 bytes, copied and looked at as two words that may overlap.
    if (size < 8 || size > 16 || !sink_->window().has_free(size + NEW_LINE_SIZE))
      return write_through_sink(bytes, end);
    std::uint64_t head, tail;
    std::memcpy(&head, bytes.data(), 8);
    std::memcpy(&tail, bytes.data() + size - 8, 8);
    if (may_hold_line_break(head) || may_hold_line_break(tail)) return write_through_sink(bytes, end);
    char* at = sink_->window().at();
    store_word(at, head);
    store_word(at + size - 8, tail);
    column_ += size;
    if (end == PrintEnd::new_line) {
      put_new_line(at + size);
      finish_line(size + NEW_LINE_SIZE);
    } else {
      sink_->window().commit(size);
    }
  }

  // A whole number below ten million goes in place as its item (see
  // WholeNumberItem::place); any other number is written as its text.
  void write_number(float value, PrintEnd end) {
    WholeNumberItem whole;
    if (!whole_number_item(value, whole)) return write_item(number_text(value).view(), end);
    if (item_needs_new_line(whole.length, column_)) new_line();
    // Room for the number's stores after a new line too: it takes 2 of the
    // short space, which is larger than both together.
    static_assert(WholeNumberItem::PLACE_SIZE + NEW_LINE_SIZE <= WriteWindow::SHORT_SPACE);
    if (!sink_->window().has_free(WholeNumberItem::PLACE_SIZE)) return write_through_sink(whole, end);
    whole.place(sink_->window().at());
    column_ += whole.length;
    if (end == PrintEnd::new_line) {
      finish_line(whole.length + NEW_LINE_SIZE);  // place() stored the CR LF
    } else {
      sink_->window().commit(whole.length);
    }
  }

  // CR LF, in place when the sink has room.
  void new_line() {
    if (sink_->window().has_free(NEW_LINE_SIZE)) {
      put_new_line(sink_->window().at());
      finish_line(NEW_LINE_SIZE);
    } else {
      sink_->write("\r\n");
      column_ = 1;
    }
  }
  int column() const { return static_cast<int>(column_); }

 private:
  static constexpr std::size_t NEW_LINE_SIZE = 2;

  // Whether a byte of the word is below 14, as CR (13) and LF (10) are: only
  // then may the item hold a line break, and it goes the general way.
  static bool may_hold_line_break(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
    return ((word - ONES * 14) & ~word & HIGH_BITS) != 0;
  }
  // Stores a word where the room was checked. The builtin, not std::memcpy:
  // with _FORTIFY_SOURCE, as distributions build, the library's memcpy
  // checks the destination's size at each store, which costs a redirected
  // poll instructions it has no room for.
  static void store_word(char* at, std::uint64_t word) { __builtin_memcpy(at, &word, sizeof word); }
  static void put_new_line(char* at) {
    at[0] = '\r';
    at[1] = '\n';
  }
  // The size bytes stored in place end the line.
  void finish_line(std::size_t size) {
    sink_->window().commit(size);
    column_ = 1;
  }
  // The general way: any item, after the fit rule.
  void write_through_sink(std::string_view bytes, PrintEnd end);
  void write_through_sink(const WholeNumberItem& whole, PrintEnd end);

  ByteSink* sink_;
  std::size_t column_ = 1;  // the column on the stream's current line
};
