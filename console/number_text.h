#pragma once
// The text a number prints as: a sign place, up to seven significant digits
// in fixed or exponent form, and one trailing space.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "console/fixed_text.h"

inline constexpr int NUMBER_DIGITS = 7;

// Printing a number allocates nothing.
using NumberText = FixedText<24>;

// Every number the general way: rounding to seven digits, exponent form.
NumberText general_number_text(float value);

// Whole numbers below ten million print as their plain digits, and the
// game's countdown prints one at every poll: they skip the general rounding
// and are formed in one machine word, ready to be stored straight into
// place, as the redirected poll's budget asks (bench/README.md).
struct WholeNumberItem {
  std::uint64_t head;  // the sign and the digits, first byte lowest; then filler
  std::size_t length;  // the sign, the digits and the trailing space: 3 to 9

  // The most place() stores: the item's 9 bytes at most, CR LF and filler.
  static constexpr std::size_t PLACE_SIZE = 12;
  // Stores the item at `at` followed by CR LF, as two words: the head (8
  // bytes, filler included), and from the item's last byte on the trailing
  // space, CR, LF and a filler byte. Up to PLACE_SIZE bytes are written; the
  // item is the first `length` of them, or `length` + 2 with its new line.
  void place(char* at) const {
    static constexpr char SPACE_CR_LF[4] = {' ', '\r', '\n', '\0'};
    std::uint64_t in_memory_order = head;
    if constexpr (std::endian::native == std::endian::big) in_memory_order = __builtin_bswap64(head);
    __builtin_memcpy(at, &in_memory_order, sizeof in_memory_order);
    __builtin_memcpy(at + length - 1, SPACE_CR_LF, sizeof SPACE_CR_LF);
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

// A whole number from ten thousand up to ten million (out of line: the
// countdown never gets here); a length of 0 for any other value. Returned,
// not written through a pointer, so that the caller's item can stay in
// registers.
WholeNumberItem large_whole_number_item(float value);

}  // namespace number_text_detail

// The item of a whole number below ten million; false, leaving the item
// alone, for any other value (NaN included). Below ten thousand, as the
// countdown at every poll, it is formed inline.
inline bool whole_number_item(float value, WholeNumberItem& item) {
  std::int32_t whole;
  if (!number_text_detail::as_whole_number(value, 10000.0f, whole)) [[unlikely]] {
    const WholeNumberItem large = number_text_detail::large_whole_number_item(value);
    if (large.length == 0) return false;
    item = large;
    return true;
  }
  // A negative zero converts to the whole number 0 and prints as zero. Each
  // sign has a call of its own, in which the sign is a constant: merged,
  // the sign is worked out at every poll.
  using number_text_detail::four_digits, number_text_detail::whole_number_item_of;
  if (whole < 0) [[unlikely]] {
    item = whole_number_item_of('-', four_digits(static_cast<std::uint32_t>(-whole)), 3);
  } else {
    item = whole_number_item_of(' ', four_digits(static_cast<std::uint32_t>(whole)), 3);
  }
  return true;
}

// The text a number prints as.
inline NumberText number_text(float value) {
  WholeNumberItem whole;
  if (!whole_number_item(value, whole)) return general_number_text(value);
  static_assert(WholeNumberItem::PLACE_SIZE <= NumberText::CAPACITY);
  NumberText text;
  whole.place(text.bytes);
  text.length = whole.length;
  return text;
}
