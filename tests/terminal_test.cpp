#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "console/code_page_437.h"
#include "console/number_text.h"
#include "console/posix/fd_io.h"
#include "console/posix/terminal_display.h"
#include "console/posix/terminal_hold.h"
#include "console/posix/terminal_keys.h"
#include "virtual_terminal.h"

namespace {

// A display writing into a pipe, whose bytes the test reads back.
class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    // One thread uses both ends. The read end must not block, or sent() would hang on an empty
    // pipe, and the pipe is enlarged to 1 MiB because nothing reads while present is writing.
    ASSERT_EQ(::pipe(fds_), 0);
    ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    display_ = std::make_unique<TerminalDisplay>(fds_[1]);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Drains the pipe until read finds nothing left. A bare call discards a frame the test does not
  // check.
  std::string sent() {
    std::string bytes;
    char buffer[65536];
    ssize_t count;
    while ((count = ::read(fds_[0], buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
  }
  // The label fills columns 2 to 10; a four-digit number then has its digits in columns 12 to 15,
  // with a space on either side.
  void countdown(float value) {
    screen_.move_cursor(1, 2);
    screen_.write_item("Time left", PrintEnd::stay);
    screen_.write_item(number_text(value).view(), PrintEnd::new_line);
  }
  // The grid and what a terminal shows after the bytes sent agree cell by cell.
  void expect_terminal_shows_grid(VirtualTerminal& terminal) {
    for (int row = 1; row <= std::min(terminal.rows(), SCREEN_ROWS); ++row)
      for (int column = 1; column <= std::min(terminal.columns(), SCREEN_COLUMNS); ++column)
        ASSERT_EQ(terminal.glyph(row, column), code_page_437_glyph(screen_.cell(row, column).character))
            << "row " << row << " column " << column;
    // When the grid scrolls, the display has to redraw the cells; a scroll of the terminal itself
    // counts as a failure.
    EXPECT_EQ(terminal.scrolled_lines(), 0);
  }

  int fds_[2] = {-1, -1};
  Screen screen_;
  std::unique_ptr<TerminalDisplay> display_;
};

TEST_F(DisplayTest, FirstFrameHidesTheCursorAndClearsTheWholeTerminal) {
  screen_.clear();
  screen_.write_item("Hi", PrintEnd::stay);
  display_->present(screen_);
  // Hide the cursor, go home, erase everything, then the text. The blank cells need no bytes after
  // the erase.
  EXPECT_EQ(sent(), "\x1b[?25l\x1b[H\x1b[2JHi");
  display_->present(screen_);
  EXPECT_EQ(sent(), "");
}

TEST_F(DisplayTest, CountdownSendsOnlyTheChangedDigitsWithTheShortestMove) {
  screen_.clear();
  countdown(9999);
  display_->present(screen_);
  sent();
  countdown(9998);
  display_->present(screen_);
  // The cursor rests in column 16, just after the last digit, so one backspace reaches column 15.
  EXPECT_EQ(sent(), "\b8");
  countdown(9990);
  display_->present(screen_);
  EXPECT_EQ(sent(), "\b0");
  countdown(9989);
  display_->present(screen_);
  // From 9990 to 9989 the last two digits change, so the output steps back to column 14 and
  // rewrites both.
  EXPECT_EQ(sent(), "\b\b89");
  countdown(999);
  display_->present(screen_);
  EXPECT_EQ(sent(), "\b\b9 ");  // the trailing space of 9989 stays in column 16
}

TEST_F(DisplayTest, AWindowCostsOneWriteAndAtMostThreeBytesAPoll) {
  screen_.clear();
  screen_.move_cursor(2, 2);
  screen_.write_item("Press 5 now!", PrintEnd::new_line);
  display_->present(screen_);
  sent();
  const IoCounters before = io_counters();
  std::size_t bytes = 0;
  for (int poll = 1; poll <= 10000; ++poll) {
    countdown(static_cast<float>(10000 - poll));
    display_->present(screen_);
    bytes += sent().size();
  }
  EXPECT_EQ(io_counters().writes - before.writes, 10000u);
  // The bound is on the total, not on a single poll: 9990 to 9989 takes four bytes, but nine steps
  // in ten change one digit and take two.
  EXPECT_LE(bytes, 30000u);
}

TEST_F(DisplayTest, TerminalShowsTheGridAfterClearsScrollsAndGlyphs) {
  VirtualTerminal terminal(25, 80);
  screen_.clear();
  // The starting column varies with the row, and the bytes outside ASCII check the mapping from
  // code page 437 to Unicode as well as the positions.
  for (int row = 1; row <= 25; ++row) {
    screen_.move_cursor(row, row % 7 + 1);
    screen_.write_item("row " + std::to_string(row) + " \x01\x7f\x80\xb0\xdb\xe0\xfe", PrintEnd::stay);
  }
  screen_.move_cursor(24, 1);
  screen_.write_item(std::string(85, 'w'), PrintEnd::new_line);  // wraps and scrolls twice
  display_->present(screen_);
  terminal.feed(sent());
  expect_terminal_shows_grid(terminal);

  screen_.move_cursor(3, 70);
  screen_.write_item("abcdefghijklmnopq", PrintEnd::stay);
  screen_.move_cursor(25, 75);
  screen_.write_item("corner", PrintEnd::stay);  // ends in the bottom-right cell
  display_->present(screen_);
  terminal.feed(sent());
  expect_terminal_shows_grid(terminal);

  screen_.clear();
  screen_.write_item("after clear", PrintEnd::new_line);
  display_->present(screen_);
  display_->hand_back(screen_);
  terminal.feed(sent());
  expect_terminal_shows_grid(terminal);
  EXPECT_TRUE(terminal.cursor_visible());
  // The line end after "after clear" put the grid's cursor at the start of row 2, and hand_back
  // must leave the terminal's cursor there.
  EXPECT_EQ(terminal.cursor_row(), 2);
  EXPECT_EQ(terminal.cursor_column(), 1);
}

// After a cell in the last column terminals differ on where the cursor
// stands, so the next change on that row must not move relative to it.
TEST_F(DisplayTest, ChangeAfterTheLastColumnLandsInItsCell) {
  VirtualTerminal terminal(25, 80);
  screen_.clear();
  display_->present(screen_);
  terminal.feed(sent());
  // Row 25 is the harder case: a wrap after its last column would scroll the terminal.
  for (const int row : {3, 25}) {
    screen_.move_cursor(row, 75);
    screen_.write_item("edge!!", PrintEnd::stay);  // ends in column 80
    display_->present(screen_);
    terminal.feed(sent());
    screen_.move_cursor(row, 10);
    screen_.write_item("X", PrintEnd::stay);
    display_->present(screen_);
    terminal.feed(sent());
    expect_terminal_shows_grid(terminal);
    // X stands in column 10, 64 blanks fill columns 11 to 74, and the edge text keeps columns 75
    // to 80.
    EXPECT_EQ(terminal.row(row), std::string(9, ' ') + "X" + std::string(64, ' ') + "edge!!") << row;
  }
}

TEST_F(DisplayTest, SmallerTerminalShowsWhatFitsAndNeverScrolls) {
  for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{10, 40}}) {
    VirtualTerminal terminal(rows, columns);
    display_->set_size(rows, columns);
    // The emulator is new and blank while the display still remembers the previous frame, so
    // without this it could leave out cells it believes are already shown.
    display_->invalidate();
    screen_.clear();
    for (int row = 1; row <= 25; ++row) {
      screen_.move_cursor(row, 1);
      // Rows 1 to 25 get the letters 'b' to 'z', one each, so a row drawn in the wrong place shows
      // up.
      screen_.write_item(std::string(80, static_cast<char>('a' + row % 26)), PrintEnd::stay);
    }
    display_->present(screen_);
    display_->hand_back(screen_);
    terminal.feed(sent());
    expect_terminal_shows_grid(terminal);
    // The grid's cursor was last placed in row 25, which neither of these terminals has.
    EXPECT_LE(terminal.cursor_row(), rows);
  }
}

TEST_F(DisplayTest, InvalidateRepaintsEverythingAndHidesTheCursorAgain) {
  screen_.clear();
  screen_.write_item("kept", PrintEnd::stay);
  display_->present(screen_);
  display_->hand_back(screen_);
  sent();
  // The grid has not changed since the last frame, so only this call makes present send it again.
  display_->invalidate();
  display_->present(screen_);
  EXPECT_EQ(sent(), "\x1b[?25l\x1b[H\x1b[2Jkept");
}

// A shell's terminal as the game finds it: lines, echo, signals from the
// keys, Ctrl+S and Ctrl+Q for flow control.
termios shell_settings() {
  termios shell{};
  shell.c_lflag = ECHO | ECHOE | ECHOK | ICANON | ISIG | IEXTEN;
  shell.c_iflag = IXON | ICRNL;
  shell.c_oflag = OPOST | ONLCR;
  shell.c_cc[VINTR] = 0x03;
  shell.c_cc[VSUSP] = 0x1a;
  shell.c_cc[VMIN] = 1;
  return shell;
}

// What the player meets: each key arrives as it is typed and is not shown,
// Ctrl+C and Ctrl+Z are keys, not signals, and Ctrl+S does not stop the
// output. Output is written as before, and the terminal a SIGKILL leaves
// behind still waits for its reader's input.
TEST(TerminalSettings, GameSettingsMakeEveryKeyTheGamesUnechoed) {
  const termios shell = shell_settings();
  const termios game = game_terminal_settings(shell);
  EXPECT_EQ(game.c_lflag & ECHO, 0u) << "keys are echoed";
  EXPECT_EQ(game.c_lflag & ICANON, 0u) << "keys wait for a whole line";
  EXPECT_EQ(game.c_lflag & ISIG, 0u) << "Ctrl+C and Ctrl+Z raise signals";
  EXPECT_EQ(game.c_iflag & IXON, 0u) << "Ctrl+S stops the output";
  EXPECT_EQ(game.c_oflag, shell.c_oflag);
  EXPECT_EQ(game.c_cc[VMIN], 1);
  EXPECT_EQ(game.c_cc[VTIME], 0);
}

// A terminal that only shows the screen (the keys come from elsewhere): its
// keys stay the shell's, a line at a time, Ctrl+Z still stops the job, and
// only the echo is off.
TEST(TerminalSettings, ScreenOnlyTerminalKeepsItsKeysAndLosesOnlyTheEcho) {
  const termios shell = shell_settings();
  const termios screen = screen_terminal_settings(shell);
  EXPECT_EQ(screen.c_lflag & ECHO, 0u) << "keys are echoed onto the screen";
  EXPECT_NE(screen.c_lflag & ICANON, 0u);
  EXPECT_NE(screen.c_lflag & ISIG, 0u) << "Ctrl+Z no longer stops the job";
  EXPECT_EQ(screen.c_iflag, shell.c_iflag);
  EXPECT_EQ(screen.c_cc[VINTR], 0x03);
  EXPECT_EQ(screen.c_cc[VSUSP], 0x1a);
  EXPECT_EQ(screen.c_cc[VMIN], 1);
}

TEST_F(DisplayTest, BellIsSentOnceAndDrawsNothing) {
  screen_.clear();
  screen_.write_item("Hi", PrintEnd::stay);
  display_->present(screen_);
  sent();
  screen_.write_item("\a", PrintEnd::stay);
  display_->present(screen_);
  // The exact match rules out a second bell, a cursor move and a redrawn cell.
  EXPECT_EQ(sent(), "\a");
}

}  // namespace
