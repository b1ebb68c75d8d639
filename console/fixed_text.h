#pragma once
// A text formed in a buffer of its own, of a size fixed when compiled: for
// texts formed where allocating is not wanted, or may fail (a number's text
// at every poll, the report of memory that ran out).

#include <cstddef>
#include <string_view>

template <std::size_t Capacity>
struct FixedText {
  static constexpr std::size_t CAPACITY = Capacity;
  char bytes[Capacity];
  std::size_t length = 0;  // the first `length` bytes are the text
  std::string_view view() const { return {bytes, length}; }
};
