/*
 * Pins down how texts and key texts are compared, stored, joined and assigned. Comparison and key
 * text storage run from tables of cases, where a parameterized test receives one row at a time and
 * checks it against the expected result in that row. Joining and assigning are tested step by
 * step, and one Text often serves as both source and destination, so a step may start from what
 * the step before left behind. The join tests create a FakeConsole first, and the over-limit test
 * also runs the failing join through it to read the exit code and the printed message.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <type_traits>

#include "case_name.h"
#include "console/text.h"
#include "fake_console.h"

namespace {

// The one order of texts and key texts alike: each case is compared as
// texts, and also as key texts where both operands are short enough to be one.
struct OrderCase {
  const char* name;
  std::string_view first;
  std::string_view second;
  TextOrder expected;
  // GoogleTest finds this by argument-dependent lookup, so a failure prints the case name instead
  // of raw bytes, which may be unprintable.
  friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class CompareTextTest : public testing::TestWithParam<OrderCase> {};

TEST_P(CompareTextTest, OrdersBytesAsUnsignedWithPrefixFirst) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(compare_text(Text(c.first), Text(c.second)), c.expected);
  // A key text keeps two bytes at most. Without this guard "abc" would be cut to "ab" and compare
  // equal to "ab", where the table expects greater.
  if (c.first.size() <= KeyText::CAPACITY && c.second.size() <= KeyText::CAPACITY) {
    EXPECT_EQ(compare_text(KeyText(c.first), KeyText(c.second)), c.expected) << "as key texts";
    EXPECT_EQ(compare_text(KeyText(c.first), Text(c.second)), c.expected) << "key text against text";
  }
}

using namespace std::string_view_literals;

// The sv suffix carries the literal's length. Without it "\0H" would end at its first NUL and
// become an empty text. In scan_code_as_unsigned the second bytes decide: 0xFF is 255 and 'H' is
// 72, so the first is greater; as a signed char 0xFF would be -1 and sort below.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTextTest,
    testing::Values(OrderCase{"two_empty", "", "", TextOrder::equal},
                    OrderCase{"empty_below_digit", "", "5", TextOrder::less},
                    OrderCase{"digit_above_empty", "5", "", TextOrder::greater},
                    OrderCase{"nul_above_empty", "\0"sv, "", TextOrder::greater},
                    OrderCase{"lower_digit", "4", "5", TextOrder::less},
                    OrderCase{"higher_digit", "6", "5", TextOrder::greater},
                    OrderCase{"same_digit", "5", "5", TextOrder::equal},
                    OrderCase{"space_below_digit", " ", "0", TextOrder::less},
                    OrderCase{"enter_below_digit", "\r", "0", TextOrder::less},
                    OrderCase{"ctrl_c_below_digit", "\x03", "0", TextOrder::less},
                    OrderCase{"upper_case_letter_above_digit", "A", "9", TextOrder::greater},
                    OrderCase{"letter_above_digit", "a", "9", TextOrder::greater},
                    OrderCase{"byte_200_above_digit", "\xC8", "9", TextOrder::greater},
                    OrderCase{"extended_key_below_digit", "\0H"sv, "0", TextOrder::less},
                    OrderCase{"ctrl_break_below_digit", "\0\0"sv, "0", TextOrder::less},
                    OrderCase{"by_scan_code", "\0H"sv, "\0P"sv, TextOrder::less},
                    OrderCase{"scan_code_as_unsigned", "\0\xFF"sv, "\0H"sv, TextOrder::greater},
                    OrderCase{"nul_prefix_of_extended", "\0"sv, "\0H"sv, TextOrder::less},
                    OrderCase{"longer_with_same_start", "5x", "5", TextOrder::greater},
                    OrderCase{"zero_byte_after_prefix", "5\0"sv, "5", TextOrder::greater},
                    OrderCase{"prefix_of_a_long_text", "ab", "abc", TextOrder::less},
                    OrderCase{"long_text_after_its_prefix", "abc", "ab", TextOrder::greater}),
    case_name);

struct KeyTextCase {
  const char* name;
  KeyText key;
  std::string_view bytes;
  friend void PrintTo(const KeyTextCase& c, std::ostream* out) { *out << c.name; }
};

class KeyTextTest : public testing::TestWithParam<KeyTextCase> {};

TEST_P(KeyTextTest, HoldsItsBytesAndNoMore) {
  const KeyTextCase& c = GetParam();
  EXPECT_EQ(std::string_view(c.key), c.bytes);
  EXPECT_EQ(c.key.size(), c.bytes.size());
  EXPECT_EQ(c.key.empty(), c.bytes.empty());
}

// Parentheses mean count and byte, braces list the bytes: KeyText{'\0', 'H'} holds two bytes,
// while a count of zero would hold none. Input over capacity is cut from the end, so five times
// 'a' gives "aa".
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTextTest,
    testing::Values(KeyTextCase{"none", KeyText(), ""}, KeyTextCase{"digit", KeyText(1, '5'), "5"},
                    KeyTextCase{"byte_255", KeyText(1, '\xFF'), "\xFF"},
                    KeyTextCase{"nul_byte", KeyText(1, '\0'), std::string_view("\0", 1)},
                    KeyTextCase{"extended_up", KeyText{'\0', 'H'}, std::string_view("\0H", 2)},
                    KeyTextCase{"ctrl_break", KeyText(2, '\0'), std::string_view("\0\0", 2)},
                    KeyTextCase{"count_over_capacity", KeyText(5, 'a'), "aa"},
                    KeyTextCase{"text_over_capacity", KeyText("abc"), "ab"},
                    KeyTextCase{"from_empty_text", KeyText(""), ""}),
    case_name);

TEST(KeyText, EqualKeysHaveEqualBytesAndSize) {
  EXPECT_EQ(KeyText("ab"), KeyText("abc"));
  EXPECT_NE(KeyText(1, '\0'), KeyText());         // a NUL byte is a key
  EXPECT_NE(KeyText(1, '\0'), KeyText(2, '\0'));  // and not Ctrl+Break
  EXPECT_NE(KeyText(1, '5'), KeyText(1, '6'));
  KeyText extended{'\0', 'H'};
  extended.resize(1);  // the scan code goes; what is left is the NUL key
  EXPECT_EQ(extended, KeyText(1, '\0'));
  // The size stays 1. Padding with a NUL would turn this key into Ctrl+Break, which is two NUL
  // bytes.
  extended.resize(2);  // growing keeps it as it is
  EXPECT_EQ(extended, KeyText(1, '\0'));
  extended.resize(0);
  EXPECT_EQ(extended, KeyText());
}

// A conversion that would cut bytes off a text is never made without asking.
static_assert(!std::is_convertible_v<const char*, KeyText>);
static_assert(!std::is_convertible_v<std::string_view, KeyText>);
static_assert(!std::is_convertible_v<std::initializer_list<char>, KeyText>);

TEST(JoinText, JoinsIntoAnyOfItsOperands) {
  FakeConsole fake;
  Text line = "ab";
  join_text(line, line, "cd");
  EXPECT_EQ(line, "abcd");
  // The old content must survive until it has been moved behind the "x"; writing "x" first would
  // overwrite the 'a'.
  join_text(line, "x", line);
  EXPECT_EQ(line, "xabcd");
  join_text(line, line, line);
  EXPECT_EQ(line, "xabcdxabcd");
  Text empty;
  join_text(empty, "", "");
  EXPECT_EQ(empty, "");
  join_text(empty, "", "copy");
  EXPECT_EQ(empty, "copy");
}

// A first operand that starts where the destination does but is shorter:
// the destination is not simply appended to.
TEST(JoinText, FirstOperandThatIsAPrefixOfTheDestination) {
  FakeConsole fake;
  Text line = "abcd";
  join_text(line, std::string_view(line).substr(0, 2), "z");
  EXPECT_EQ(line, "abz");
  line = "abcd";
  // Both views point into the destination's own bytes. "bc" starts at offset 1 and has to end up
  // at offset 0, with the old 'a' and 'd' gone.
  join_text(line, std::string_view(line).substr(0, 0), std::string_view(line).substr(1, 2));
  EXPECT_EQ(line, "bc");
}

TEST(JoinText, JoinsUpToTheLimit) {
  FakeConsole fake;
  Text joined;
  // 32766 + 1 bytes is exactly the limit, which is still allowed.
  join_text(joined, Text(32766, 'a'), "b");
  EXPECT_EQ(joined.size(), MAX_TEXT_LENGTH);
}

TEST(JoinText, OneByteOverTheLimitIsAnIllegalFunctionCall) {
  FakeConsole fake(ConsoleFacts{false, false, false});
  Text joined;
  const Text half(16384, 'a');
  // 16384 + 16384 is 32768, one more than the limit. The join ends the run with the fatal exit
  // code and leaves the destination empty, with no partial result.
  EXPECT_EQ(fake.run([&] { join_text(joined, half, half); }), EXIT_FATAL);
  EXPECT_EQ(fake.output.bytes, "\r\nIllegal function call in module TEXT     at address 0002:0010\r\n");
  EXPECT_TRUE(joined.empty());
}

TEST(AssignText, ToItselfChangesNothingAndEmptyIsCopied) {
  Text destination = "key";
  // Clearing the destination before copying would lose "key" here, since source and destination
  // are the same object.
  assign_text(destination, destination);
  EXPECT_EQ(destination, "key");
  // An empty source must replace the old content, not be skipped as nothing to copy.
  assign_text(destination, "");
  EXPECT_EQ(destination, "");
}

}  // namespace
