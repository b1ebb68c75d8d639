#pragma once
// The text a number prints as: a sign place, up to seven significant digits
// in fixed or exponent form, and one trailing space.

#include <cstddef>
#include <string_view>

inline constexpr int NUMBER_DIGITS = 7;

// Small and fixed, so that printing a number allocates nothing.
struct NumberText {
  char bytes[24];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

NumberText number_text(float value);
