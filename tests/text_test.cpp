#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <type_traits>

#include "console/text.h"
#include "fake_console.h"

namespace {

struct OrderCase {
  const char* name;
  Text first;
  Text second;
  TextOrder expected;
  friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class CompareTextTest : public testing::TestWithParam<OrderCase> {};

TEST_P(CompareTextTest, OrdersBytesAsUnsignedWithPrefixFirst) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(compare_text(c.first, c.second), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTextTest,
    testing::Values(OrderCase{"two_empty", "", "", TextOrder::equal},
                    OrderCase{"empty_below_digit", "", "5", TextOrder::less},
                    OrderCase{"digit_above_empty", "5", "", TextOrder::greater},
                    OrderCase{"lower_digit", "4", "5", TextOrder::less},
                    OrderCase{"same_digit", "5", "5", TextOrder::equal},
                    OrderCase{"letter_above_digit", "a", "9", TextOrder::greater},
                    OrderCase{"byte_200_above_digit", "\xC8", "9", TextOrder::greater},
                    OrderCase{"extended_key_below_digit", Text("\0H", 2), "0", TextOrder::less},
                    OrderCase{"ctrl_break_below_digit", Text("\0\0", 2), "0", TextOrder::less},
                    OrderCase{"longer_with_same_start", "5x", "5", TextOrder::greater},
                    OrderCase{"zero_byte_after_prefix", Text("5\0", 2), "5", TextOrder::greater}),
    [](const testing::TestParamInfo<OrderCase>& case_info) { return case_info.param.name; });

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
    [](const testing::TestParamInfo<KeyTextCase>& case_info) { return case_info.param.name; });

TEST(KeyText, EqualKeysHaveEqualBytesAndSize) {
  EXPECT_EQ(KeyText("ab"), KeyText("abc"));
  EXPECT_NE(KeyText(1, '\0'), KeyText());         // a NUL byte is a key
  EXPECT_NE(KeyText(1, '\0'), KeyText(2, '\0'));  // and not Ctrl+Break
  EXPECT_NE(KeyText(1, '5'), KeyText(1, '6'));
  KeyText extended{'\0', 'H'};
  extended.resize(1);  // the scan code goes; what is left is the NUL key
  EXPECT_EQ(extended, KeyText(1, '\0'));
  extended.resize(2);  // growing keeps it as it is
  EXPECT_EQ(extended, KeyText(1, '\0'));
  extended.resize(0);
  EXPECT_EQ(extended, KeyText());
}

struct KeyOrderCase {
  const char* name;
  KeyText first;
  KeyText second;
  TextOrder expected;
  friend void PrintTo(const KeyOrderCase& c, std::ostream* out) { *out << c.name; }
};

class CompareKeyTextTest : public testing::TestWithParam<KeyOrderCase> {};

// Key texts order as the texts of their bytes do.
TEST_P(CompareKeyTextTest, OrdersAsTheirBytesDo) {
  const KeyOrderCase& c = GetParam();
  EXPECT_EQ(compare_text(c.first, c.second), c.expected);
  EXPECT_EQ(compare_text(std::string_view(c.first), std::string_view(c.second)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareKeyTextTest,
    testing::Values(
        KeyOrderCase{"two_empty", KeyText(), KeyText(), TextOrder::equal},
        KeyOrderCase{"nul_above_empty", KeyText(1, '\0'), KeyText(), TextOrder::greater},
        KeyOrderCase{"empty_below_digit", KeyText(), KeyText(1, '5'), TextOrder::less},
        KeyOrderCase{"same_digit", KeyText(1, '5'), KeyText(1, '5'), TextOrder::equal},
        KeyOrderCase{"extended_below_digit", KeyText{'\0', 'H'}, KeyText(1, '0'), TextOrder::less},
        KeyOrderCase{"by_scan_code", KeyText{'\0', 'H'}, KeyText{'\0', 'P'}, TextOrder::less},
        KeyOrderCase{"scan_code_as_unsigned", KeyText{'\0', '\xFF'}, KeyText{'\0', 'H'}, TextOrder::greater},
        KeyOrderCase{"nul_prefix_of_extended", KeyText(1, '\0'), KeyText{'\0', 'H'}, TextOrder::less},
        KeyOrderCase{"byte_200_above_digit", KeyText(1, '\xC8'), KeyText(1, '9'), TextOrder::greater}),
    [](const testing::TestParamInfo<KeyOrderCase>& case_info) { return case_info.param.name; });

// A key text beside a longer text: the one order of bytes decides, and a
// conversion that would cut bytes off is never made without asking.
TEST(CompareText, KeyTextAgainstAnyTextOrdersByAllTheBytes) {
  EXPECT_EQ(compare_text(KeyText{'a', 'b'}, "abc"), TextOrder::less);
  EXPECT_EQ(compare_text("abc", KeyText{'a', 'b'}), TextOrder::greater);
  EXPECT_EQ(compare_text(KeyText{'a', 'b'}, Text("ab")), TextOrder::equal);
  EXPECT_EQ(compare_text(KeyText{'\0', 'H'}, Text("5")), TextOrder::less);
  EXPECT_EQ(compare_text(KeyText(1, '7'), Text("7")), TextOrder::equal);
  static_assert(!std::is_convertible_v<const char*, KeyText>);
  static_assert(!std::is_convertible_v<std::string_view, KeyText>);
  static_assert(!std::is_convertible_v<std::initializer_list<char>, KeyText>);
}

TEST(JoinText, JoinsIntoAnyOfItsOperands) {
  FakeConsole fake;
  Text line = "ab";
  join_text(line, line, "cd");
  EXPECT_EQ(line, "abcd");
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

TEST(JoinText, JoinsUpToTheLimit) {
  FakeConsole fake;
  Text joined;
  join_text(joined, Text(32766, 'a'), "b");
  EXPECT_EQ(joined.size(), MAX_TEXT_LENGTH);
}

TEST(JoinText, OneByteOverTheLimitIsAnIllegalFunctionCall) {
  FakeConsole fake(ConsoleFacts{false, false, false});
  Text joined;
  const Text half(16384, 'a');
  EXPECT_EQ(fake.run([&] { join_text(joined, half, half); }), EXIT_FATAL);
  EXPECT_NE(fake.output.bytes.find("Illegal function call in module TEXT"), std::string::npos);
  EXPECT_TRUE(joined.empty());
}

TEST(AssignText, CopiesAreIndependent) {
  Text source = "key";
  Text destination = "old";
  assign_text(destination, source);
  source[0] = 'K';
  EXPECT_EQ(destination, "key");
  assign_text(destination, destination);
  EXPECT_EQ(destination, "key");
  assign_text(destination, "");
  EXPECT_EQ(destination, "");
}

}  // namespace
