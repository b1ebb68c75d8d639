#pragma once
// The text a number prints as: a sign place, up to seven significant digits
// in fixed or exponent form, and one trailing space.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr int NUMBER_DIGITS = 7;

// Small and fixed, so that printing a number allocates nothing.
struct NumberText {
  char bytes[24];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

// Every number the general way: rounding to seven digits, exponent form.
NumberText general_number_text(float value);

// Whole numbers below ten million print as their plain digits, and the
// game's countdown prints one at every poll: they skip the general rounding
// and are formed in one machine word, ready to be stored straight into place.
struct WholeNumberItem {
  std::uint64_t head;  // the sign and the digits, first byte lowest; then filler
  std::size_t length;  // the sign, the digits and the trailing space: 3 to 9
  // Stores the head at `place` as one word of 8 bytes, filler included,
  // whatever the item's length: the trailing space, at place[length - 1],
  // is the caller's to write.
  void put_head(char* place) const {
    std::uint64_t in_memory_order = head;
    if constexpr (std::endian::native == std::endian::big) in_memory_order = __builtin_bswap64(head);
    std::memcpy(place, &in_memory_order, sizeof in_memory_order);
  }
};

namespace number_text_detail {

// "00" to "99", each as a 16-bit word with the tens digit in its low byte.
inline constexpr std::array<std::uint16_t, 100> DIGIT_PAIRS = [] {
  std::array<std::uint16_t, 100> pairs{};
  for (unsigned i = 0; i < 100; ++i)
    pairs[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return pairs;
}();

// The four digits of a number below 10^4, leading zeros included.
inline std::uint32_t four_digits(std::uint32_t value) {
  return DIGIT_PAIRS[value / 100] | std::uint32_t{DIGIT_PAIRS[value % 100]} << 16;
}

// The item of a whole number from its sign and its digits with leading
// zeros, the first digit in byte 0 and the last in byte `last` (3 or 7).
inline WholeNumberItem whole_number_item_of(std::uint8_t sign, std::uint64_t digits, std::size_t last) {
  // The first digit shown is the first that is not "0", the last digit at
  // the latest (zero prints as 0): the bytes before the last one are made
  // zero where they hold a "0", and the first byte that is not zero is found.
  // (Never all zero, as the last digit's byte is kept, so the count of
  // trailing zero bits needs no case for zero.)
  const std::uint64_t zeros_before_last = 0x30303030303030u >> (8 * (7 - last));
  const std::size_t first = static_cast<unsigned>(__builtin_ctzll(digits ^ zeros_before_last)) / 8;
  // At most seven digits are shown, so the sign goes in front within the word.
  return {digits >> (8 * first) << 8 | sign, last + 3 - first};  // the sign, the digits, a space
}

// The value as a whole number, if it is one and its magnitude is below
// `bound`, which keeps the conversion within a 32-bit integer.
inline bool as_whole_number(float value, float bound, std::int32_t& whole) {
  if (!(std::fabs(value) < bound)) return false;  // also false for NaN
  whole = static_cast<std::int32_t>(value);
  return static_cast<float>(whole) == value;
}

}  // namespace number_text_detail

// A whole number below ten thousand, as the countdown prints at every poll.
// False, leaving the item alone, for any other value (NaN included).
inline bool small_whole_number_item(float value, WholeNumberItem& item) {
  std::int32_t whole;
  if (!number_text_detail::as_whole_number(value, 10000.0f, whole)) return false;
  // A negative zero converts to the whole number 0 and prints as zero. Each
  // sign has a call of its own, in which the sign is a constant.
  using number_text_detail::four_digits, number_text_detail::whole_number_item_of;
  if (whole < 0) [[unlikely]] {
    item = whole_number_item_of('-', four_digits(static_cast<std::uint32_t>(-whole)), 3);
  } else {
    item = whole_number_item_of(' ', four_digits(static_cast<std::uint32_t>(whole)), 3);
  }
  return true;
}

// The same for any whole number below ten million.
bool whole_number_item(float value, WholeNumberItem& item);

// A whole number's item as text.
inline NumberText number_text_of(const WholeNumberItem& whole) {
  NumberText text;
  whole.put_head(text.bytes);
  text.bytes[whole.length - 1] = ' ';
  text.length = whole.length;
  return text;
}

// Inline, as the countdown prints a number at every poll.
inline NumberText number_text(float value) {
  WholeNumberItem whole;
  if (!small_whole_number_item(value, whole) && !whole_number_item(value, whole))
    return general_number_text(value);
  return number_text_of(whole);
}
