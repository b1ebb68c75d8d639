#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "case_name.h"
#include "console/number_text.h"

namespace {

struct NumberCase {
  const char* name;
  float value;
  const char* expected;
  friend void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.value << " -> \"" << c.expected << '"';
  }
};

// Leaves digit bytes in the stack below the caller, where the next call's
// buffers will lie, as earlier work of a real program does.
[[gnu::noinline]] void fill_stack_with_digits() {
  volatile char junk[8192];
  for (auto& byte : junk) byte = '7';
}

class NumberTextTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, PrintsSignDigitsAndTrailingSpace) {
  fill_stack_with_digits();
  EXPECT_EQ(number_text(GetParam().value).view(), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    testing::Values(
        NumberCase{"count_9999", 9999, " 9999 "}, NumberCase{"score_80", 80, " 80 "},
        NumberCase{"ten", 10, " 10 "}, NumberCase{"zero", 0, " 0 "}, NumberCase{"minus_five", -5, "-5 "},
        NumberCase{"twelve_and_a_half", 12.5f, " 12.5 "}, NumberCase{"a_quarter", 0.25f, " .25 "},
        NumberCase{"two_thirds", 2.0f / 3.0f, " .6666667 "}, NumberCase{"seven_digits", 1234567, " 1234567 "},
        NumberCase{"eight_digits", 12345678, " 1.234568E+07 "},
        NumberCase{"ten_million", 10000000, " 1E+07 "},
        NumberCase{"one_hundred_thousandth", 0.00001f, " .00001 "},
        NumberCase{"one_hundred_millionth", 0.00000001f, " 1E-08 "},
        // The eighth digit alone decides the rounding.
        NumberCase{"eighth_digit_rounds_up", 1234567.5f, " 1234568 "},
        NumberCase{"negative_zero", -0.0f, " 0 "}, NumberCase{"hundred", 100, " 100 "},
        NumberCase{"five_digits", 12345, " 12345 "}, NumberCase{"six_digits", -654321, "-654321 "},
        NumberCase{"countdown_1009", 1009, " 1009 "}, NumberCase{"a_tenth", 0.1f, " .1 "},
        NumberCase{"minus_a_half", -0.5f, "-.5 "}, NumberCase{"ten_millionth", 1e-7f, " .0000001 "},
        NumberCase{"exponent_minus_seven", 1.5e-7f, " 1.5E-07 "},
        NumberCase{"largest_fixed", 9999999, " 9999999 "},
        NumberCase{"negative_exponent_form", -12345678, "-1.234568E+07 "},
        NumberCase{"last_hundredth_of_a_day", 86399.9921875f, " 86399.99 "},
        NumberCase{"largest_single", std::numeric_limits<float>::max(), " 3.402823E+38 "}),
    case_name);

// Whole numbers below ten million print as their decimal digits, as the
// standard library writes them: every number below 100,000 and a stride
// through the rest, with both signs.
TEST(NumberText, WholeNumbersPrintAsTheirDigits) {
  fill_stack_with_digits();
  const auto check = [](std::int32_t whole) {
    const std::string digits = std::to_string(whole);  // whole is never negative here
    const std::string positive = " " + digits + " ", negative = "-" + digits + " ";
    EXPECT_EQ(number_text(static_cast<float>(whole)).view(), positive) << whole;
    if (whole != 0) {
      EXPECT_EQ(number_text(static_cast<float>(-whole)).view(), negative) << whole;
    }
    return !testing::Test::HasFailure();
  };
  for (std::int32_t whole = 0; whole < 100000; ++whole)
    if (!check(whole)) return;  // one fault, not thousands of messages
  for (std::int32_t whole = 100000; whole < 10000000; whole += 997)
    if (!check(whole)) return;
  for (const std::int32_t edge : {9999999, 1000000, 999999, 10000, 100000})
    if (!check(edge)) return;
}

}  // namespace
