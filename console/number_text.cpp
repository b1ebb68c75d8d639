#include "console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

class Builder {
 public:
  explicit Builder(NumberText& out) : out_(out) {}
  void put(char c) { out_.bytes[out_.length++] = c; }
  void put(const char* digits, int count) {
    for (int i = 0; i < count; ++i) put(digits[i]);
  }
  void put_zeros(int count) {
    for (int i = 0; i < count; ++i) put('0');
  }

 private:
  NumberText& out_;
};

// The value's significant digits rounded to seven: D (n of them, no
// trailing zeros) and the power e with magnitude = D x 10^e.
struct Digits {
  char d[NUMBER_DIGITS + 1];
  int n;
  int e;
};

Digits seven_digits(float magnitude) {
  // 16 significant digits: d.ddddddddddddddde+XX
  char scientific[40];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific,
                                     static_cast<double>(magnitude), std::chars_format::scientific, 15);
  // The buffer holds no NUL: the exponent is parsed within what was written.
  const char* exponent = scientific + 18;  // after the 16 digits, the point and the 'e'
  if (*exponent == '+') ++exponent;
  int first_digit_power = 0;
  std::from_chars(exponent, written.ptr, first_digit_power);

  Digits digits{};
  digits.d[0] = scientific[0];
  for (int i = 1; i <= NUMBER_DIGITS; ++i) digits.d[i] = scientific[i + 1];  // skip the point
  // Round to seven digits on the eighth alone, halves away from zero.
  if (digits.d[NUMBER_DIGITS] >= '5') {
    int i = NUMBER_DIGITS - 1;
    while (i >= 0 && digits.d[i] == '9') digits.d[i--] = '0';
    if (i >= 0) {
      ++digits.d[i];
    } else {
      digits.d[0] = '1';  // 9999999.5 and the like carry into a new digit
      ++first_digit_power;
    }
  }
  digits.n = NUMBER_DIGITS;
  while (digits.n > 1 && digits.d[digits.n - 1] == '0') --digits.n;
  digits.e = first_digit_power - (digits.n - 1);
  return digits;
}

// d.dddE+xx
void put_exponent_form(Builder& out, const Digits& digits) {
  out.put(digits.d[0]);
  if (digits.n > 1) {
    out.put('.');
    out.put(digits.d + 1, digits.n - 1);
  }
  const int x = digits.e + digits.n - 1;
  out.put('E');
  out.put(x < 0 ? '-' : '+');
  const int ax = std::abs(x);
  if (ax >= 100) out.put(static_cast<char>('0' + ax / 100));
  out.put(static_cast<char>('0' + ax / 10 % 10));
  out.put(static_cast<char>('0' + ax % 10));
}

// ddd000, ddd.ddd or .000ddd: no 0 before the point.
void put_fixed_form(Builder& out, const Digits& digits) {
  const int n = digits.n;
  const int before_point = digits.e + n;
  if (before_point >= n) {
    out.put(digits.d, n);
    out.put_zeros(before_point - n);
  } else if (before_point > 0) {
    out.put(digits.d, before_point);
    out.put('.');
    out.put(digits.d + before_point, n - before_point);
  } else {
    out.put('.');
    out.put_zeros(-before_point);
    out.put(digits.d, n);
  }
}

void put_general(Builder& out, float magnitude) {
  const Digits digits = seven_digits(magnitude);
  if (digits.e > NUMBER_DIGITS || digits.e < -NUMBER_DIGITS || digits.e + digits.n > NUMBER_DIGITS) {
    put_exponent_form(out, digits);
  } else {
    put_fixed_form(out, digits);
  }
}

}  // namespace

WholeNumberItem number_text_detail::large_whole_number_item(float value) {
  using number_text_detail::four_digits;
  std::int32_t whole;
  if (!number_text_detail::as_whole_number(value, 1e7f, whole)) return {0, 0};
  const auto magnitude = static_cast<std::uint32_t>(whole < 0 ? -whole : whole);
  // Eight digits: below ten million the first is always 0.
  const std::uint64_t digits = four_digits(magnitude / 10000) | std::uint64_t{four_digits(magnitude % 10000)}
                                                                    << 32;
  return number_text_detail::whole_number_item_of(whole < 0 ? '-' : ' ', digits, 7);
}

NumberText general_number_text(float value) {
  NumberText text;
  Builder out(text);
  if (std::isnan(value)) {
    for (const char c : {' ', 'N', 'a', 'N', ' '}) out.put(c);
    return text;
  }
  out.put(value < 0 ? '-' : ' ');
  const float magnitude = std::fabs(value);
  if (std::isinf(magnitude)) {
    out.put("Inf", 3);
  } else {
    put_general(out, magnitude);
  }
  out.put(' ');
  return text;
}
