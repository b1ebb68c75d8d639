#pragma once
// The text a number prints as: a sign place, up to seven significant digits
// in fixed or exponent form, and one trailing space.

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

// Whole numbers below ten million print as their plain digits; the game's
// countdown prints one at every poll, so they skip the general rounding and
// are written from the last digit back, straight into place.
inline bool put_small_whole_number(NumberText& text, float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude < 1e7f)) return false;  // also false for NaN
  std::uint32_t whole = static_cast<std::uint32_t>(magnitude);
  if (static_cast<float>(whole) != magnitude) return false;
  const std::size_t count = whole < 10        ? 1
                            : whole < 100     ? 2
                            : whole < 1000    ? 3
                            : whole < 10000   ? 4
                            : whole < 100000  ? 5
                            : whole < 1000000 ? 6
                                              : 7;
  text.bytes[0] = value < 0 ? '-' : ' ';  // negative zero compares equal to zero
  // Two digits at a time, from a table of "00" to "99".
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* end = text.bytes + count + 1;  // just after the last digit
  while (whole >= 100) {
    const std::uint32_t pair = whole % 100;
    whole /= 100;
    end -= 2;
    std::memcpy(end, PAIRS + 2 * pair, 2);
  }
  if (whole >= 10) {
    std::memcpy(end - 2, PAIRS + 2 * whole, 2);
  } else {
    end[-1] = static_cast<char>('0' + whole);
  }
  text.bytes[count + 1] = ' ';
  text.length = count + 2;
  return true;
}

// Inline, as the countdown prints a number at every poll.
inline NumberText number_text(float value) {
  NumberText text;
  if (put_small_whole_number(text, value)) return text;
  return general_number_text(value);
}
