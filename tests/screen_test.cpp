/*
 * Checks where printed items land, on the grid of Screen and in the byte stream of StreamPrinter.
 * The grid tests set the cursor, write an item with an ending, and read back cells, rows and
 * cursor; the locate tests go through FakeConsole, so that a refused position shows as an exit
 * code and a report. The stream tests write through a printer into a memory sink, flush it, and
 * compare bytes and columns. Both sides share one rule, that an item too long for the rest of its
 * line starts on a new one, but a long item wraps at column 80 on the grid and runs on in the
 * stream.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <tuple>

#include "case_name.h"
#include "console/screen.h"
#include "fake_console.h"

namespace {

// A screen position, row first.
struct Place {
  // Rows and columns count from 1, so the default 0 can stand for a place that was not given.
  int row = 0, column = 0;
};

// One item written from a known position. A cursor column of 81 means that the row is full and the
// wrap is still pending: the cursor moves to the next row only when something more is written.
struct PrintCase {
  const char* name;
  Place at;  // where the item starts
  std::string item;
  PrintEnd end;
  Place cursor;  // after the item
  // Where the item's first and last bytes land; left out, not checked.
  Place first{}, last{};
  friend void PrintTo(const PrintCase& c, std::ostream* out) { *out << c.name; }
};

// The cases fix these rules. An item that does not fit moves down whole: 10 bytes at column 75
// have 6 columns left, so they start at row 4, column 1. From column 1 moving would gain nothing,
// so 100 bytes from row 2 wrap and end at row 3, column 20. A new line after exactly 80 bytes
// moves one row, not two. Tab stops are 8 columns apart, at 9, 17 and so on. Cursor bytes stay
// within rows 1 to 24.
class PrintRuleTest : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintRuleTest, PlacesTheItemAndTheCursor) {
  const PrintCase& c = GetParam();
  Screen screen;
  screen.clear();
  screen.move_cursor(c.at.row, c.at.column);
  screen.write_item(c.item, c.end);
  EXPECT_EQ(screen.cursor_row(), c.cursor.row);
  EXPECT_EQ(screen.cursor_column(), c.cursor.column);
  // front() and back() need at least one byte, so cases with an empty item must leave first out.
  if (c.first.row != 0) {
    // The cast keeps a byte of 128 or more from turning negative where char is signed.
    EXPECT_EQ(screen.cell(c.first.row, c.first.column).character, static_cast<std::uint8_t>(c.item.front()));
    EXPECT_EQ(screen.cell(c.last.row, c.last.column).character, static_cast<std::uint8_t>(c.item.back()));
  }
}

// Letters cycle from A to Z, so neighbouring cells differ and a shift by one column is noticed.
// numbered(81) ends with index 80, and 80 % 26 = 2 gives 'C', the letter expected at row 6, column
// 1.
std::string numbered(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
  return text;
}

// One case to a row or two, laid out by hand.
// clang-format off
const PrintCase PRINT_CASES[] = {
    {.name = "eighty_bytes_fill_the_row", .at = {5, 1}, .item = numbered(80), .end = PrintEnd::new_line,
     .cursor = {6, 1}, .first = {5, 1}, .last = {5, 80}},
    {.name = "seventy_nine_bytes", .at = {5, 1}, .item = numbered(79), .end = PrintEnd::new_line,
     .cursor = {6, 1}, .first = {5, 1}, .last = {5, 79}},
    {.name = "eighty_one_bytes_wrap", .at = {5, 1}, .item = numbered(81), .end = PrintEnd::stay,
     .cursor = {6, 2}, .first = {5, 1}, .last = {6, 1}},
    {.name = "too_long_for_the_rest_moves_down", .at = {3, 75}, .item = numbered(10), .end = PrintEnd::stay,
     .cursor = {4, 11}, .first = {4, 1}, .last = {4, 10}},
    {.name = "exactly_the_rest_fits", .at = {3, 75}, .item = numbered(6), .end = PrintEnd::stay,
     .cursor = {3, 81}, .first = {3, 75}, .last = {3, 80}},
    {.name = "eighty_bytes_with_stay_wrap_pending", .at = {5, 1}, .item = numbered(80), .end = PrintEnd::stay,
     .cursor = {5, 81}, .first = {5, 1}, .last = {5, 80}},
    {.name = "empty_item_with_stay", .at = {5, 40}, .item = "", .end = PrintEnd::stay, .cursor = {5, 40}},
    {.name = "empty_item_with_new_line", .at = {5, 40}, .item = "", .end = PrintEnd::new_line,
     .cursor = {6, 1}},
    {.name = "too_long_item_from_column_one_is_not_moved", .at = {2, 1}, .item = numbered(100),
     .end = PrintEnd::stay, .cursor = {3, 21}, .first = {2, 1}, .last = {3, 20}},
    {.name = "row_twenty_five_keeps_its_item", .at = {25, 1}, .item = "bottom", .end = PrintEnd::new_line,
     .cursor = {24, 1}, .first = {25, 1}, .last = {25, 6}},
    // Control bytes that move the cursor, and never out of the text window.
    {.name = "tab_to_next_stop", .at = {3, 2}, .item = "\t", .end = PrintEnd::stay, .cursor = {3, 9}},
    {.name = "tab_on_a_stop", .at = {3, 9}, .item = "\t", .end = PrintEnd::stay, .cursor = {3, 17}},
    {.name = "line_feed", .at = {3, 5}, .item = "\n", .end = PrintEnd::stay, .cursor = {4, 1}},
    {.name = "carriage_return", .at = {3, 5}, .item = "\r", .end = PrintEnd::stay, .cursor = {4, 1}},
    {.name = "home", .at = {7, 5}, .item = "\x0b", .end = PrintEnd::stay, .cursor = {1, 1}},
    {.name = "right", .at = {3, 5}, .item = "\x1c", .end = PrintEnd::stay, .cursor = {3, 6}},
    {.name = "left", .at = {3, 5}, .item = "\x1d", .end = PrintEnd::stay, .cursor = {3, 4}},
    {.name = "up", .at = {3, 5}, .item = "\x1e", .end = PrintEnd::stay, .cursor = {2, 5}},
    {.name = "down", .at = {3, 5}, .item = "\x1f", .end = PrintEnd::stay, .cursor = {4, 5}},
    {.name = "right_from_column_80_to_the_next_row", .at = {3, 80}, .item = "\x1c", .end = PrintEnd::stay,
     .cursor = {4, 1}},
    {.name = "right_at_the_window_end_stays", .at = {24, 80}, .item = "\x1c", .end = PrintEnd::stay,
     .cursor = {24, 80}},
    {.name = "left_from_column_1_to_the_row_above", .at = {3, 1}, .item = "\x1d", .end = PrintEnd::stay,
     .cursor = {2, 80}},
    {.name = "left_at_the_window_start_stays", .at = {1, 1}, .item = "\x1d", .end = PrintEnd::stay,
     .cursor = {1, 1}},
    {.name = "up_at_the_top_stays", .at = {1, 5}, .item = "\x1e", .end = PrintEnd::stay, .cursor = {1, 5}},
    {.name = "up_at_column_80", .at = {2, 80}, .item = "\x1e", .end = PrintEnd::stay, .cursor = {1, 80}},
    {.name = "down_at_the_window_bottom_stays", .at = {24, 5}, .item = "\x1f", .end = PrintEnd::stay,
     .cursor = {24, 5}},
    {.name = "down_at_column_80_of_the_bottom_stays", .at = {24, 80}, .item = "\x1f", .end = PrintEnd::stay,
     .cursor = {24, 80}},
    {.name = "down_to_the_window_bottom", .at = {23, 1}, .item = "\x1f", .end = PrintEnd::stay,
     .cursor = {24, 1}},
    {.name = "other_low_byte_is_a_glyph", .at = {3, 5}, .item = "\x01", .end = PrintEnd::stay,
     .cursor = {3, 6}, .first = {3, 5}, .last = {3, 5}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, PrintRuleTest, testing::ValuesIn(PRINT_CASES), case_name);

TEST(Screen, AfterEightyBytesWithStayTheNextItemStartsOnTheNextRow) {
  Screen screen;
  screen.clear();
  screen.write_item(numbered(80), PrintEnd::stay);
  // An empty item must leave the pending wrap alone: the column stays 81, and only the "x" after
  // it goes down to row 2.
  screen.write_item("", PrintEnd::stay);
  EXPECT_EQ(screen.cursor_column(), 81);
  screen.write_item("x", PrintEnd::stay);
  EXPECT_EQ(screen.cell(2, 1).character, 'x');
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 2);
}

// The text window is rows 1 to 24; row 25 lies outside it and keeps its text when the window
// scrolls.
TEST(Screen, NewLineOnRowTwentyFourScrollsTheTextWindowOnly) {
  Screen screen;
  screen.clear();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    screen.move_cursor(row, 1);
    // Ending with stay lets every row be filled, 24 included, without setting off a scroll.
    screen.write_item("row" + std::to_string(row), PrintEnd::stay);
  }
  // Filling left the cursor on row 25, so it has to go back to row 24. The column 10 shows that
  // the new line also returns to column 1.
  screen.move_cursor(24, 10);
  screen.write_item("", PrintEnd::new_line);
  EXPECT_EQ(screen.row_text(1).substr(0, 4), "row2");
  EXPECT_EQ(screen.row_text(23).substr(0, 5), "row24");
  // row_text gives all 80 columns, blanks included, which is why the other checks cut out the
  // start of the row.
  EXPECT_EQ(screen.row_text(24), std::string(80, ' '));
  EXPECT_EQ(screen.row_text(25).substr(0, 5), "row25");
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
}

// A new line on row 25 does not push that row up. Rows 1 to 24 scroll instead, so "second" moves
// from row 2 to row 1 and "top" is lost, and the cursor goes to row 24.
TEST(Screen, ItemEndedOnRowTwentyFiveStaysThereAndScrollsTheRest) {
  Screen screen;
  screen.clear();
  screen.move_cursor(1, 1);
  screen.write_item("top", PrintEnd::stay);
  screen.move_cursor(2, 1);
  screen.write_item("second", PrintEnd::stay);
  screen.move_cursor(25, 1);
  screen.write_item("bottom", PrintEnd::new_line);
  EXPECT_EQ(screen.row_text(1).substr(0, 6), "second");
  EXPECT_EQ(screen.row_text(25).substr(0, 6), "bottom");
  EXPECT_EQ(screen.cursor_row(), 24);
}

TEST(Screen, ClearBlanksAllRowsWithTheTextAttribute) {
  Screen screen;
  // Starting in the last cell makes the cursor check meaningful, since clear has to bring it back
  // from there to row 1, column 1.
  screen.move_cursor(25, 80);
  screen.write_item("z", PrintEnd::stay);
  screen.clear();
  // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them. The parentheses
  // around Cell are needed because the macro would otherwise split its arguments at the comma
  // inside the braces.
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
      ASSERT_EQ(screen.cell(row, column), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(Screen, TabWritesSpacesAndFormFeedClears) {
  Screen screen;
  screen.clear();
  // The tab is met in column 3 and moves on to the stop at column 9, so six blanks stand between
  // "ab" and "c".
  screen.write_item("ab\tc", PrintEnd::stay);
  EXPECT_EQ(screen.row_text(1).substr(0, 10), "ab      c ");
  screen.write_item("\x0c", PrintEnd::stay);
  EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(Screen, BellIsCountedNotShown) {
  Screen screen;
  screen.clear();
  // Taken and dropped here, so that the next call reports on the bell item alone.
  screen.take_changes();
  screen.write_item("\a", PrintEnd::stay);
  EXPECT_EQ(screen.take_changes().bells, 1u);
  EXPECT_EQ(screen.cursor_column(), 1);
}

// Serves both the refused positions and the accepted corners, so a case does not say which result
// is expected.
struct LocateCase {
  int row, column;
  friend void PrintTo(const LocateCase& c, std::ostream* out) { *out << c.row << "," << c.column; }
};

class LocateOutsideTest : public testing::TestWithParam<LocateCase> {};

// Each case has one coordinate out of range, so neither check can hide the lack of the other.
// Column 81 is refused here even though cursor_column reports 81 while a wrap is pending.
TEST_P(LocateOutsideTest, IsAnIllegalFunctionCall) {
  FakeConsole fake(ConsoleFacts{false, false, false});
  EXPECT_EQ(fake.run([&] { locate(GetParam().row, GetParam().column); }), EXIT_FATAL);
  EXPECT_EQ(fake.output.bytes, "\r\nIllegal function call in module SCREEN   at address 0001:0010\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LocateOutsideTest,
                         testing::Values(LocateCase{0, 1}, LocateCase{26, 1}, LocateCase{1, 0},
                                         LocateCase{1, 81}, LocateCase{-1, 5}),
                         [](const testing::TestParamInfo<LocateCase>& case_info) {
                           // gtest allows only letters, digits and underscores in a test name, so
                           // a minus sign has to be spelled out: row -1, column 5 becomes
                           // "row_minus_1_column_5".
                           const auto number = [](int n) {
                             return n < 0 ? "minus_" + std::to_string(-n) : std::to_string(n);
                           };
                           return "row_" + number(case_info.param.row) + "_column_" +
                                  number(case_info.param.column);
                         });

// The outermost accepted positions, next to the refused 0, 26 and 81. One console serves all four
// runs, and run gives EXIT_NORMAL when its body returns without ending the program.
TEST(Locate, AcceptsTheCorners) {
  FakeConsole fake;
  for (const LocateCase c : {LocateCase{1, 1}, LocateCase{25, 80}, LocateCase{25, 1}, LocateCase{1, 80}}) {
    EXPECT_EQ(fake.run([&] { locate(c.row, c.column); }), EXIT_NORMAL);
    EXPECT_EQ(fake.screen().cursor_row(), c.row);
    EXPECT_EQ(fake.screen().cursor_column(), c.column);
  }
}

struct StreamColumnCase {
  const char* name;
  std::string item;
  // Without a break this is 5 plus the item's length, so "abc" gives 8. With breaks, only the
  // bytes after the last CR or LF count: "ab\ncd" leaves two, which gives column 3.
  int expected_column;  // after the item, printed from column 5
  friend void PrintTo(const StreamColumnCase& c, std::ostream* out) { *out << c.name; }
};

// The stream printer's sinks: one without a buffer, where every item is
// written the general way, and one with a buffer, where items go in place.
enum class SinkKind { unbuffered, buffered };

std::string sink_name(SinkKind kind) { return kind == SinkKind::buffered ? "buffered" : "unbuffered"; }
// gtest finds this through the argument's namespace, so it has to stay in the same namespace as
// SinkKind.
void PrintTo(SinkKind kind, std::ostream* out) { *out << sink_name(kind); }

// Runs body with a printer on a sink of the kind; the bytes it wrote.
std::string printed_bytes(SinkKind kind, const std::function<void(StreamPrinter&)>& body) {
  if (kind == SinkKind::unbuffered) {
    MemoryOutput sink;
    StreamPrinter printer(&sink);
    body(printer);
    // Bytes are compared only after a flush, because the sink may still hold some back.
    sink.flush();
    return sink.bytes;
  }
  // Far more room than any item here needs, so the buffer does not fill up and the in-place way is
  // the one tested. BufferedStreamTest covers buffers that do fill.
  BufferedMemoryOutput sink(4096);
  StreamPrinter printer(&sink);
  body(printer);
  sink.flush();
  // This has to be EXPECT: the ASSERT macros return without a value and so do not compile in a
  // function that returns a string.
  EXPECT_TRUE(sink.guard_intact()) << "a write went past the end of the buffer";
  return sink.bytes;
}

class StreamColumnTest : public testing::TestWithParam<std::tuple<StreamColumnCase, SinkKind>> {};

TEST_P(StreamColumnTest, LineBreaksInAnItemStartANewLineOfTheStream) {
  const auto& [c, kind] = GetParam();
  int column = 0;
  // The init-capture makes c an ordinary reference, because older C++ rules and some compilers
  // refuse to capture a structured binding. The returned bytes are dropped, as only the column
  // matters here.
  printed_bytes(kind, [&, &c = c](StreamPrinter& printer) {
    printer.write_item("1234", PrintEnd::stay);
    printer.write_item(c.item, PrintEnd::stay);
    // Read inside the body, since the printer is gone once printed_bytes returns.
    column = printer.column();
  });
  EXPECT_EQ(column, c.expected_column);
}

// Ten items times two sinks make twenty tests, with the same column expected from both sinks. The
// last item holds bytes that a careless search could take for breaks: 0x8a and 0x8d are LF and CR
// with the top bit set. 0x0b and 0x0c, which move the cursor or clear on the grid, count as plain
// bytes in the stream, so its 8 bytes lead from column 5 to 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamColumnTest,
    testing::Combine(
        testing::Values(StreamColumnCase{"no_break", "abc", 8},
                        StreamColumnCase{"nine_bytes", "123456789", 14},
                        StreamColumnCase{"sixteen_bytes", "0123456789abcdef", 21},
                        StreamColumnCase{"long_no_break", std::string(20, 'x'), 25},
                        StreamColumnCase{"break_in_tail", "ab\ncd", 3},
                        StreamColumnCase{"cr_at_end", "abc\r", 1},
                        StreamColumnCase{"break_in_first_word", "a\rbcdefghijk", 11},
                        StreamColumnCase{"break_in_second_word", "abcdefghij\nkl", 3},
                        StreamColumnCase{"last_of_several_breaks", "a\nbcdefgh\rijklmnopq\nrs", 3},
                        StreamColumnCase{"bytes_near_but_not_breaks", "\x0b\x0c\x0e\x8a\x8dxyz", 13}),
        testing::Values(SinkKind::unbuffered, SinkKind::buffered)),
    [](const testing::TestParamInfo<StreamColumnTest::ParamType>& case_info) {
      // The sink has to be part of the name, since each item name occurs twice and gtest wants
      // unique names.
      return std::string(std::get<0>(case_info.param).name) + "_" + sink_name(std::get<1>(case_info.param));
    });

class StreamSinkTest : public testing::TestWithParam<SinkKind> {};

// Eight 9-byte items fill 72 columns; the ninth would end in column 81, so
// it starts a new line.
TEST_P(StreamSinkTest, NinthNineByteItemStartsANewLine) {
  const std::string bytes = printed_bytes(GetParam(), [](StreamPrinter& printer) {
    for (int i = 0; i < 9; ++i) printer.write_item("123456789", PrintEnd::stay);
  });
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += "123456789";
  EXPECT_EQ(bytes, expected + "\r\n123456789");
}

// A number's trailing space counts in the fit rule: after 78 bytes two
// columns are left, and " 5 " takes three.
TEST_P(StreamSinkTest, NumberWithItsTrailingSpaceStartsANewLine) {
  const std::string bytes = printed_bytes(GetParam(), [](StreamPrinter& printer) {
    printer.write_item(std::string(78, 'a'), PrintEnd::stay);
    printer.write_number(5, PrintEnd::stay);
    // " 5 " leaves the column at 4, and 74 bytes more take it to 78, so columns 78 to 80 are free:
    // one too few for " .5 ".
    printer.write_item(std::string(74, 'b'), PrintEnd::stay);
    printer.write_number(0.5f, PrintEnd::new_line);  // " .5 " in four columns, three left
  });
  EXPECT_EQ(bytes, std::string(78, 'a') + "\r\n 5 " + std::string(74, 'b') + "\r\n .5 \r\n");
}

INSTANTIATE_TEST_SUITE_P(Sinks, StreamSinkTest, testing::Values(SinkKind::unbuffered, SinkKind::buffered),
                         [](const testing::TestParamInfo<SinkKind>& case_info) {
                           return sink_name(case_info.param);
                         });

// An item of every length that matters to the ways of copying it, written
// where the buffer already held other bytes: exactly its bytes come out.
class UsedBufferTest : public testing::TestWithParam<std::size_t> {};

TEST_P(UsedBufferTest, ItemOfEveryLengthOverwritesWhatWasThere) {
  // The text has 33 bytes, so substr can give the full length asked for, up to the longest case of
  // 32.
  const std::string item = std::string("Press 7 now, Bob! And be quick...").substr(0, GetParam());
  BufferedMemoryOutput sink(4096);
  {
    // Its column count ends with it. The printer made below starts at column 1, so two items of 32
    // bytes fit on its line; carried on from column 41, the second would have started a new line.
    StreamPrinter earlier(&sink);
    earlier.write_item(std::string(40, '#'), PrintEnd::stay);
  }
  sink.flush();  // the buffer starts again where the '#' bytes still are
  StreamPrinter printer(&sink);
  printer.write_item(item, PrintEnd::stay);
  // Written again right behind the first, so that a wrong length or a leftover '#' would show
  // between the two copies.
  printer.write_item(item, PrintEnd::new_line);
  sink.flush();
  EXPECT_EQ(sink.bytes, std::string(40, '#') + item + item + "\r\n");
}

// Lengths on both sides of 8 and 16, where copying in blocks would change its path, along with
// none, one and two full blocks of 16.
INSTANTIATE_TEST_SUITE_P(Lengths, UsedBufferTest, testing::Values(0, 1, 7, 8, 9, 15, 16, 17, 32));

// Items written in place and the general way give the same bytes wherever
// the sink's buffer fills up: every buffer size, from none to plenty.
class BufferedStreamTest : public testing::TestWithParam<std::size_t> {};

// The expected bytes do not depend on the buffer size, so each size has to give the same text,
// line breaks and columns.
TEST_P(BufferedStreamTest, WritesTheSameBytesWhereverTheBufferFills) {
  BufferedMemoryOutput sink(GetParam());
  StreamPrinter printer(&sink);
  printer.write_item("Time left", PrintEnd::stay);
  printer.write_number(9999, PrintEnd::new_line);
  // A minus sign takes the place of the leading space, so this is "-5 " and not " -5 ".
  printer.write_number(-5, PrintEnd::stay);
  printer.write_item("x", PrintEnd::stay);
  printer.write_number(1234567, PrintEnd::stay);
  // The two spaces before this 0 are the trailing one of 1234567 and the leading one of 0 itself.
  printer.write_number(0, PrintEnd::new_line);
  printer.write_item(std::string(75, 'a'), PrintEnd::stay);
  printer.write_number(10000, PrintEnd::new_line);  // 7 bytes, 5 left: a new line first
  printer.write_item("sixteen bytes ok", PrintEnd::new_line);
  // The item's own CR and LF pass through unchanged and restart the count, so "cdefgh" leaves the
  // column at 7.
  printer.write_item("ab\r\ncdefgh", PrintEnd::stay);
  printer.write_number(12.5f, PrintEnd::new_line);
  // Negative zero prints without a minus sign, as " 0 ", and these three bytes give the column 4
  // checked next.
  printer.write_number(-0.0f, PrintEnd::stay);
  EXPECT_EQ(printer.column(), 4);
  // An empty item with new_line adds only the line break, which puts the column back to 1.
  printer.write_item("", PrintEnd::new_line);
  sink.flush();
  EXPECT_EQ(sink.bytes, "Time left 9999 \r\n-5 x 1234567  0 \r\n" + std::string(75, 'a') +
                            "\r\n 10000 \r\nsixteen bytes ok\r\nab\r\ncdefgh 12.5 \r\n 0 \r\n");
  EXPECT_EQ(printer.column(), 1);
  EXPECT_TRUE(sink.guard_intact()) << "a write went past the end of the buffer";
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, BufferedStreamTest,
                         testing::Values(0, 1, 2, 9, 12, 31, 32, 33, 40, 47, 64, 4096));

// A stream's line may run past the right edge: there is no room left on it
// then, and only an empty item still fits.
TEST(StreamOutput, PastTheEdgeOnlyAnEmptyItemFits) {
  MemoryOutput sink;
  StreamPrinter printer(&sink);
  // Starting in column 1, the item is neither moved nor split, and the column runs on to 91, where
  // the grid would have wrapped after 80.
  printer.write_item(std::string(90, 'a'), PrintEnd::stay);
  EXPECT_EQ(printer.column(), 91);
  printer.write_item("", PrintEnd::stay);
  EXPECT_EQ(printer.column(), 91);
  // No columns are left, so the number goes to a new line, although the empty item before it did
  // not.
  printer.write_number(7, PrintEnd::stay);
  sink.flush();
  EXPECT_EQ(sink.bytes, std::string(90, 'a') + "\r\n 7 ");
}

TEST(StreamOutput, CountsColumnsOfTheStreamAndEndsLinesWithCrLf) {
  FakeConsole fake(ConsoleFacts{true, false, true});
  fake.run([] {
    clear_screen();
    locate(5, 70);  // acts on the grid, not on the stream
    print_text(std::string(75, 'a'), PrintEnd::stay);
    print_text("123456", PrintEnd::stay);  // 6 > 5 left: a new line first
    // Ends the line of "123456" without adding any text to it.
    print_text("", PrintEnd::new_line);
    print_text("x", PrintEnd::stay);
    print_number(80, PrintEnd::new_line);
  });
  fake.output.flush();
  // The stream starts directly with the first printed text: clearing the screen and locate add no
  // bytes. The 75 bytes also count from column 1, not from the 70 given to locate, or they would
  // have begun with a line break.
  EXPECT_EQ(fake.output.bytes, std::string(75, 'a') + "\r\n123456\r\nx 80 \r\n");
  // Printing to the stream leaves the row that locate chose empty.
  EXPECT_EQ(fake.row(5), "");
}

}  // namespace
