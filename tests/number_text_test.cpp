#include <gtest/gtest.h>

#include <limits>

#include "console/number_text.h"

namespace {

struct NumberCase {
  float value;
  const char* expected;
};

class NumberTextTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, PrintsSignDigitsAndTrailingSpace) {
  EXPECT_EQ(number_text(GetParam().value).view(), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    testing::Values(
        NumberCase{9999, " 9999 "}, NumberCase{80, " 80 "}, NumberCase{10, " 10 "}, NumberCase{0, " 0 "},
        NumberCase{-5, "-5 "}, NumberCase{12.5f, " 12.5 "}, NumberCase{0.25f, " .25 "},
        NumberCase{2.0f / 3.0f, " .6666667 "}, NumberCase{1234567, " 1234567 "},
        NumberCase{12345678, " 1.234568E+07 "}, NumberCase{10000000, " 1E+07 "},
        NumberCase{0.00001f, " .00001 "}, NumberCase{0.00000001f, " 1E-08 "},
        // The eighth digit alone decides the rounding.
        NumberCase{1234567.5f, " 1234568 "}, NumberCase{-0.0f, " 0 "}, NumberCase{100, " 100 "},
        NumberCase{0.1f, " .1 "}, NumberCase{-0.5f, "-.5 "}, NumberCase{1e-7f, " .0000001 "},
        NumberCase{1.5e-7f, " 1.5E-07 "}, NumberCase{9999999, " 9999999 "},
        NumberCase{-12345678, "-1.234568E+07 "}, NumberCase{86399.9921875f, " 86399.99 "},
        NumberCase{std::numeric_limits<float>::max(), " 3.402823E+38 "}));

}  // namespace
