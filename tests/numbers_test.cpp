#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <ostream>

#include "case_name.h"
#include "console/numbers.h"
#include "fake_console.h"

namespace {

int digit_of(float value) { return static_cast<int>(integer_part(10.0 * static_cast<double>(value))); }

// The generator's state is seen as the program sees it, through next():
// its value is the new state scaled by 2^-24, exactly, and as the step is a
// one-to-one map of the states, the value also tells the state before it.
std::uint32_t state_of(float value) { return static_cast<std::uint32_t>(value * 16777216.0f); }

// Draws from the starting state that leave the state's low byte at a given
// value, worked out by hand: the low byte steps on its own, as
// low * 0xFD + 0xC3 modulo 256, from 0x00.
constexpr int DRAWS_TO_LOW_BYTE_56 = 126;
constexpr int DRAWS_TO_LOW_BYTE_AB = 73;
constexpr int DRAWS_TO_LOW_BYTE_EC = 236;

TEST(RandomGenerator, FirstValueWithoutReseed) {
  RandomGenerator generator;
  const float value = generator.next();
  EXPECT_EQ(value, 0.705547511577606201171875f);
  EXPECT_EQ(state_of(value), 11837123u);
  EXPECT_EQ(digit_of(value), 7);
}

struct ReseedCase {
  const char* name;
  int draws_before;  // from the starting state, to set the low byte
  double seed;
  std::uint32_t state_after_next;  // which only the state after the reseed steps to
  int digit;
  friend void PrintTo(const ReseedCase& c, std::ostream* out) { *out << c.name; }
};

class ReseedTest : public testing::TestWithParam<ReseedCase> {};

TEST_P(ReseedTest, MixesTheSeedIntoTheUpperBitsAndKeepsTheLowByte) {
  const ReseedCase& c = GetParam();
  RandomGenerator generator;
  for (int draw = 0; draw < c.draws_before; ++draw) generator.next();
  generator.reseed(c.seed);
  const float value = generator.next();
  EXPECT_EQ(state_of(value), c.state_after_next);
  EXPECT_EQ(digit_of(value), c.digit);
}

// The state after the reseed, which each case's value pins: 0 at midnight,
// 0x58E500 at noon from the starting state, 0x58E556 and 0x58E5AB after
// draws that left those low bytes, 0x58C500 a second after noon.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReseedTest,
    testing::Values(ReseedCase{"midnight", 0, 0.0, 12820163, 7}, ReseedCase{"noon", 0, 43200.0, 9236419, 5},
                    // Same clock reading, different low bits: different digits.
                    ReseedCase{"noon_low_bits_56", DRAWS_TO_LOW_BYTE_56, 43200.0, 10602177, 6},
                    ReseedCase{"noon_low_bits_ab", DRAWS_TO_LOW_BYTE_AB, 43200.0, 12147138, 7},
                    // 43201.0 is 0x40E5182000000000: its two words share bit 5, and
                    // 0x1820 XOR 0x40E5 is 0x58C5 where OR would give 0x58E5.
                    ReseedCase{"words_sharing_bits", 0, 43201.0, 872387, 0},
                    // Bits 0-31 of the seed play no part: 0x40E51800FFFFFFFF is noon too.
                    ReseedCase{"low_seed_bits_ignored", 0, std::bit_cast<double>(0x40E51800FFFFFFFFull),
                               9236419, 5}),
    case_name);

TEST(RandomGenerator, LargestValueStillGivesDigitNine) {
  RandomGenerator generator;
  for (int draw = 0; draw < DRAWS_TO_LOW_BYTE_EC; ++draw) generator.next();
  // 0x4000 XOR 0x84C4 is 0xC4C4: the state 0xC4C4EC, which steps to 0xFFFFFF.
  generator.reseed(std::bit_cast<double>(0x400084C400000000ull));
  const float value = generator.next();
  EXPECT_EQ(value, 16777215.0f / 16777216.0f);
  EXPECT_EQ(digit_of(value), 9);
}

TEST(IntegerPart, RoundsTowardsMinusInfinity) {
  EXPECT_EQ(integer_part(3.7), 3.0);
  EXPECT_EQ(integer_part(3.0), 3.0);
  EXPECT_EQ(integer_part(-0.5), -1.0);
  EXPECT_EQ(integer_part(-2.5), -3.0);
  EXPECT_EQ(integer_part(-3.0), -3.0);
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
    case_name);

}  // namespace
