// The real program in a pseudo-terminal, its screen read through libvterm.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "game/game_flow.h"
#include "game_process.h"

namespace {

bool title_shown(const VirtualTerminal& terminal) {
  return terminal.row(2).find("Jabberquackery") != std::string::npos && terminal.row(23).find("Marrowick") != std::string::npos;
}

bool in_a_round(const VirtualTerminal& terminal) { return terminal.row(1).find("Time left") != std::string::npos; }

TEST(PtyGame, WholeGameLeavesTheResultsAndTheTerminalAsItWas) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  const VirtualTerminal& screen = game.terminal;
  EXPECT_EQ(screen.row(2), std::string(32, ' ') + "Jabberquackery");
  EXPECT_EQ(screen.row(4), " Press the correct key when it appears on the screen to say the rhym correctly.");
  EXPECT_EQ(screen.row(5), " If you press the wrong key, or the timer runs out, you will say the rhym wrong.");
  EXPECT_EQ(screen.row(6), "");
  EXPECT_EQ(screen.row(8), " Press any key to begin, when you are ready!");
  EXPECT_EQ(screen.row(23), std::string(" ") + CREDIT_LINE);
  EXPECT_FALSE(screen.cursor_visible());

  game.send("x");
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(screen.row(1), " I'm not a pleasant phucker; I'm a pleasant phucker's son.");
  EXPECT_EQ(screen.row(2), " I'm only phucking pleasant till the pleasant phucker comes.");
  EXPECT_EQ(screen.row(3), " You scored  0");
  EXPECT_EQ(screen.row(4), " The correct rhym was:-");
  EXPECT_EQ(screen.row(5), CORRECT_LINE_1);
  EXPECT_EQ(screen.row(6), CORRECT_LINE_2);
  for (int row = 7; row <= 25; ++row) EXPECT_EQ(screen.row(row), "") << row;
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_row(), 7);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, CtrlCIsAKeyOnTheTitleAndInARound) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  game.send("\x03");
  ASSERT_TRUE(game.pump_until([&] { return in_a_round(game.terminal); }));
  game.send("\x03\x1a\x1c\x13");  // Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S: keys, nothing more
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, KeyTypedBeforeTheProgramStartsLeavesTheTitleScreen) {
  PtyOptions options;
  options.typed_ahead = "z";  // waiting in the terminal before the game exists
  PtyGame game(options);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
}

TEST(PtyGame, ResizedTerminalIsRepaintedAtOnce) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  game.terminal.feed("\x1b[H\x1b[2J");  // as if the resize had lost what was shown
  game.resize(24, 100);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  EXPECT_EQ(game.terminal.row(8), " Press any key to begin, when you are ready!");
  game.send(" ");
  game.wait_for_exit();
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
}

TEST(PtyGame, SmallerTerminalStillShowsTheResultsWithoutScrolling) {
  PtyGame game(24, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  game.send(" ");
  game.wait_for_exit();
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_EQ(game.terminal.row(6), CORRECT_LINE_2);
  EXPECT_EQ(game.terminal.scrolled_lines(), 0);
}

class PtySignalTest : public testing::TestWithParam<int> {};

TEST_P(PtySignalTest, RestoresTheTerminalAndDiesOfTheSignal) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  game.signal(GetParam());
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(Signals, PtySignalTest, testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST(PtyGame, SignalDuringARoundAlsoRestoresTheTerminal) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  game.send("a");
  ASSERT_TRUE(game.pump_until([&] { return in_a_round(game.terminal); }));
  game.signal(SIGTERM);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, StopAndContinueGivesTheTerminalBackAndRepaints) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); }));
  game.pump_until([] { return false; }, 50);  // what it wrote before stopping
  // While stopped, the terminal has its own settings back and shows the cursor.
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  game.terminal.feed("\x1b[H\x1b[2J");  // as if the shell had drawn over it meanwhile
  game.signal(SIGCONT);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); }));
  EXPECT_FALSE(game.terminal.cursor_visible());
  EXPECT_EQ(game.terminal.row(8), " Press any key to begin, when you are ready!");
  game.send("k");
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, EmptyInputWithTheScreenOnATerminalReportsWithoutTheKeyPrompt) {
  PtyGame game(25, 80, ChildInput::empty_file);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  // The report starts with a new line on row 24, so the screen scrolls up twice.
  EXPECT_EQ(game.terminal.row(23), "Input past end of file in module KEYBOARD at address 0004:0010");
  EXPECT_EQ(game.terminal.row(21), std::string(" ") + CREDIT_LINE);
  EXPECT_EQ(game.terminal.cursor_row(), 24);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(game.terminal.row(row).find("Hit any key"), std::string::npos);
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

}  // namespace
