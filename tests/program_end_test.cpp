#include <gtest/gtest.h>

#include "fake_console.h"

namespace {

TEST(FatalError, ReportGoesToRedirectedOutputWithoutTheKeyPrompt) {
  FakeConsole fake(ConsoleFacts{true, false, true});
  fake.keys.type_now(key('a'));
  print_text("before", PrintEnd::stay);
  EXPECT_EQ(fake.run([] { fatal_error(ErrorCode::out_of_string_space, FaultSite::text_storage); }),
            EXIT_FATAL);
  EXPECT_EQ(fake.output.bytes, "before\r\nOut of string space in module TEXT     at address 0002:0020\r\n");
  EXPECT_EQ(fake.keys.waiting(), 1u);  // no key was waited for or discarded
  EXPECT_EQ(fake.restores, 1);
}

TEST(FatalError, OnTheConsoleWaitsForOneKeyAndLeavesNoneWaiting) {
  FakeConsole fake;
  fake.keys.type_now(key('a'));  // typed before the prompt: discarded
  fake.keys.on_operation = [&](long operation) {
    if (operation != 1) return;
    fake.keys.type_now(key('b'));          // the answer, while the prompt waits
    fake.keys.type_now(extended_key(72));  // and another right behind it: discarded too
  };
  clear_screen();
  locate(5, 10);
  print_text("text", PrintEnd::stay);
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
