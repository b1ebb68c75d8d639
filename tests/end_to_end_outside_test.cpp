// The real program as a job of a shell, where the shell acts before the
// program does: faults found by driving it from outside.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>

#include <csignal>
#include <string>

#include "game_process.h"

namespace {

bool title_shown(const VirtualTerminal& terminal) {
  return terminal.row(2).find("Jabberquackery") != std::string::npos &&
         terminal.row(23).find("Marrowick") != std::string::npos;
}

// A job whose other process stops first (`sh -c jabberquackery`, stopped
// by `kill -TSTP %1`): the shell sees the job stopped and takes the
// terminal back before the game has given it back. The game's own
// put-back is then refused by the terminal, which stops the game; what the
// shell sets before `fg` is what the game must keep, not the settings from
// before the stop written over it once continued.
TEST(StopOutside, AfterTheShellTookTheTerminalKeepsWhatTheShellSet) {
  PtyGame game(25, 80);
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); })) << game.screen();
  game.shell_takes_the_terminal();
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  termios set_by_the_shell = game.settings_before;  // as `stty -echoctl` after the shell's own
  set_by_the_shell.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  ASSERT_FALSE(same_settings(set_by_the_shell, game.settings_before));
  game.change_settings(set_by_the_shell);
  game.terminal.feed("\x1b[H\x1b[2J");  // so that the repaint shows the game has taken it again
  game.bring_to_foreground();
  ASSERT_TRUE(game.pump_until([&] { return title_shown(game.terminal); })) << game.screen();
  game.send("x");
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(set_by_the_shell, after))
      << "lflag " << after.c_lflag << ", the shell set " << set_by_the_shell.c_lflag;
}

}  // namespace
