/*
 * Each test sets up a fake console, ends the program inside its run, and then reads what is left:
 * the exit code, the bytes or rows written, the keys still waiting and the number of restores.
 * Because run hands the exit code back, the test process lives on to make these checks. A fatal
 * error writes a report line and, on the console, a key prompt; a normal end writes nothing.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "fake_console.h"

namespace {

// Every place that raises a fatal error, with the error it raises there
// and its whole report line, written out.
struct ReportCase {
  const char* name;
  ErrorCode code;
  // Picks the module name and address in the line, while code picks the message.
  FaultSite site;
  const char* line;
  // Without this, gtest would show a failing parameter as raw bytes.
  friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }
};

class FatalReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(FatalReportTest, WritesTheWholeLineBetweenNewLines) {
  const ReportCase& c = GetParam();
  FakeConsole fake(ConsoleFacts{false, false, false});
  EXPECT_EQ(fake.run([&] { fatal_error(c.code, c.site); }), EXIT_FATAL);
  fake.output.flush();
  // The leading line break is expected although nothing was printed before the error.
  EXPECT_EQ(fake.output.bytes, std::string("\r\n") + c.line + "\r\n");
}

// Module names are padded to eight columns before the space and "at", so TEXT is followed by five
// spaces and KEYBOARD by one. join_text and text_storage share module 0002 and differ only in the
// offset, 0010 against 0020.
INSTANTIATE_TEST_SUITE_P(
    Sites, FatalReportTest,
    testing::Values(ReportCase{"locate", ErrorCode::illegal_function_call, FaultSite::locate,
                               "Illegal function call in module SCREEN   at address 0001:0010"},
                    ReportCase{"join_text", ErrorCode::illegal_function_call, FaultSite::join_text,
                               "Illegal function call in module TEXT     at address 0002:0010"},
                    ReportCase{"text_storage", ErrorCode::out_of_string_space, FaultSite::text_storage,
                               "Out of string space in module TEXT     at address 0002:0020"},
                    ReportCase{"round_to_int", ErrorCode::overflow, FaultSite::round_to_int,
                               "Overflow in module NUMBERS  at address 0003:0010"},
                    ReportCase{"wait_key", ErrorCode::input_past_end_of_file, FaultSite::wait_key,
                               "Input past end of file in module KEYBOARD at address 0004:0010"}),
    case_name);

TEST(FatalError, ReportGoesToRedirectedOutputWithoutTheKeyPrompt) {
  FakeConsole fake(ConsoleFacts{true, false, true});
  fake.keys.type_now(key('a'));
  print_text("before", PrintEnd::stay);
  EXPECT_EQ(fake.run([] { fatal_error(ErrorCode::out_of_string_space, FaultSite::text_storage); }),
            EXIT_FATAL);
  // The break that opens the report also ends the unfinished line "before", so no blank line
  // appears.
  EXPECT_EQ(fake.output.bytes, "before\r\nOut of string space in module TEXT     at address 0002:0020\r\n");
  EXPECT_EQ(fake.keys.waiting(), 1u);  // no key was waited for or discarded
  EXPECT_EQ(fake.restores, 1);
}

TEST(FatalError, OnTheConsoleWaitsForOneKeyAndLeavesNoneWaiting) {
  FakeConsole fake;
  fake.keys.type_now(key('a'));  // typed before the prompt: discarded
  fake.keys.on_operation = [&](long operation) {
    // Typing on one operation only keeps later ones from adding keys to the final count.
    if (operation != 1) return;
    fake.keys.type_now(key('b'));          // the answer, while the prompt waits
    fake.keys.type_now(extended_key(72));  // and another right behind it: discarded too
  };
  clear_screen();
  locate(5, 10);
  print_text("text", PrintEnd::stay);
  // Row 26 is below the grid, so the cursor is still behind "text" on row 5 when the report starts
  // on row 6.
  EXPECT_EQ(fake.run([] { locate(26, 1); }), EXIT_FATAL);
  EXPECT_EQ(fake.row(5), "         text");
  EXPECT_EQ(fake.row(6), "Illegal function call in module SCREEN   at address 0001:0010");
  EXPECT_EQ(fake.row(7), "");
  EXPECT_EQ(fake.row(8), "Hit any key to return to system");
  EXPECT_EQ(fake.screen().cursor_row(), 9);
  EXPECT_EQ(fake.screen().cursor_column(), 1);
  EXPECT_EQ(fake.keys.waiting(), 0u);
  EXPECT_EQ(fake.display.finishes, 1);
  EXPECT_EQ(fake.restores, 1);
}

// The cursor stays on row 2, where the printed line left it, and the key typed early is kept,
// unlike after a fatal error on the console.
TEST(EndProgram, WritesNothingAndLeavesKeysWaiting) {
  FakeConsole fake;
  fake.keys.type_now(key('a'));
  clear_screen();
  print_text("results", PrintEnd::new_line);
  EXPECT_EQ(fake.run([] { end_program(EXIT_NORMAL); }), EXIT_NORMAL);
  EXPECT_EQ(fake.row(1), "results");
  EXPECT_EQ(fake.row(2), "");
  EXPECT_EQ(fake.screen().cursor_row(), 2);
  EXPECT_EQ(fake.keys.waiting(), 1u);
  EXPECT_EQ(fake.display.finishes, 1);
  EXPECT_EQ(fake.restores, 1);
}

}  // namespace
