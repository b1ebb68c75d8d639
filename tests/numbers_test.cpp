#include <gtest/gtest.h>

#include <ostream>

#include "console/numbers.h"
#include "fake_console.h"

namespace {

int digit_of(float value) { return static_cast<int>(integer_part(10.0 * static_cast<double>(value))); }

TEST(RandomGenerator, FirstValueWithoutReseed) {
  RandomGenerator generator;
  const float value = generator.next();
  EXPECT_EQ(generator.state(), 11837123u);
  EXPECT_EQ(value, 0.705547511577606201171875f);
  EXPECT_EQ(digit_of(value), 7);
}

struct ReseedCase {
  const char* name;
  double seed;
  std::uint32_t low_byte;
  std::uint32_t state_after_reseed;
  std::uint32_t state_after_next;
  int digit;
  friend void PrintTo(const ReseedCase& c, std::ostream* out) { *out << c.name; }
};

class ReseedTest : public testing::TestWithParam<ReseedCase> {};

TEST_P(ReseedTest, MixesTheSeedIntoTheUpperBitsAndKeepsTheLowByte) {
  const ReseedCase& c = GetParam();
  RandomGenerator generator;
  generator.set_state((RANDOM_INITIAL_STATE & ~0xFFu) | c.low_byte);
  generator.reseed(c.seed);
  EXPECT_EQ(generator.state(), c.state_after_reseed);
  const float value = generator.next();
  EXPECT_EQ(generator.state(), c.state_after_next);
  EXPECT_EQ(digit_of(value), c.digit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReseedTest,
    testing::Values(ReseedCase{"midnight", 0.0, 0x00, 0, 12820163, 7},
                    ReseedCase{"noon", 43200.0, 0x00, 0x58E500, 9236419, 5},
                    // Same clock reading, different low bits: different digits.
                    ReseedCase{"noon_low_bits_56", 43200.0, 0x56, 0x58E556, 10602177, 6},
                    ReseedCase{"noon_low_bits_ab", 43200.0, 0xAB, 0x58E5AB, 12147138, 7}),
    [](const testing::TestParamInfo<ReseedCase>& case_info) { return std::string(case_info.param.name); });

TEST(RandomGenerator, LargestValueStillGivesDigitNine) {
  RandomGenerator generator;
  generator.set_state(12895468);  // the state that steps to 0xFFFFFF, worked out by hand
  const float value = generator.next();
  EXPECT_EQ(generator.state(), 0xFFFFFFu);
  EXPECT_EQ(value, 16777215.0f / 16777216.0f);
  EXPECT_EQ(digit_of(value), 9);
}

TEST(IntegerPart, RoundsTowardsMinusInfinity) {
  EXPECT_EQ(integer_part(3.7f), 3.0f);
  EXPECT_EQ(integer_part(3.0f), 3.0f);
  EXPECT_EQ(integer_part(-0.5f), -1.0f);
  EXPECT_EQ(integer_part(9.99999940395), 9.0);
}

TEST(RoundToInt, HalvesGoToEven) {
  EXPECT_EQ(round_to_int(2.5), 2);
  EXPECT_EQ(round_to_int(3.5), 4);
  EXPECT_EQ(round_to_int(-2.5), -2);
  EXPECT_EQ(round_to_int(17.0), 17);
  EXPECT_EQ(round_to_int(32767.4), 32767);
  EXPECT_EQ(round_to_int(-32768.5), -32768);
}

TEST(RoundToInt, OutsideSixteenBitsIsOverflow) {
  for (const double value : {32767.5, -32769.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    FakeConsole fake(ConsoleFacts{false, false, false});
    EXPECT_EQ(fake.run([&] { round_to_int(value); }), EXIT_FATAL) << value;
    EXPECT_EQ(fake.output.bytes, "\r\nOverflow in module NUMBERS  at address 0003:0010\r\n");
  }
}

struct ClockCase {
  const char* name;
  TimeOfDay time;
  float seconds;
  friend void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }
};

class ClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockTest, WholeHundredthsToTheNearestSingle) {
  EXPECT_EQ(seconds_since_midnight_at(GetParam().time), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockTest,
    testing::Values(ClockCase{"midnight", {0, 0, 0, 0}, 0.0f},
                    ClockCase{"five_hundredths", {0, 0, 0, 5}, 0.0500000007450580596923828125f},
                    ClockCase{"noon", {12, 0, 0, 0}, 43200.0f},
                    ClockCase{"afternoon", {12, 34, 56, 78}, 45296.78125f},
                    ClockCase{"last_hundredth", {23, 59, 59, 99}, 86399.9921875f}),
    [](const testing::TestParamInfo<ClockCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
