// The real program's stops, continues and ends from outside, in a
// pseudo-terminal, and its exit status when output cannot be written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "game_process.h"

namespace {

// An ending signal shows the cursor mark again through standard output:
// with the keys from a pipe (`jabberquackery < input`), and run as a user
// who cannot open the terminal again by its name.
struct CursorCase {
  const char* name;
  ChildInput input;
  bool as_nobody;
  friend void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }
};

class SignalEndCursorTest : public testing::TestWithParam<CursorCase> {};

TEST_P(SignalEndCursorTest, ShowsTheCursorAgain) {
  PtyOptions options;
  options.input = GetParam().input;
  if (GetParam().as_nobody) {
    if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start the game as another user";
    options.environment = with_fault_injection("JQ_RUN_AS_NOBODY=1");
  }
  PtyGame game(options);
  game.wait_for_title();
  ASSERT_FALSE(game.terminal.cursor_visible());
  game.signal(SIGTERM);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(Ends, SignalEndCursorTest,
                         testing::Values(CursorCase{"keys_from_a_pipe", ChildInput::pipe, false},
                                         CursorCase{"terminal_not_to_be_opened_by_name", ChildInput::terminal,
                                                    true}),
                         case_name);

// `bg` after a stop, while the shell's line editor has the terminal in its
// own mode: the game reads nothing of the terminal until `fg` (when the shell
// has put its settings back), and those are the ones it puts back at the end.
TEST(Continue, InTheBackgroundTakesNothingOfTheShellsSettings) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.shell_takes_the_terminal();
  termios line_editor = game.slave_settings();  // as zsh's: no echo, no line, no INTR
  line_editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  line_editor.c_iflag |= INLCR;
  game.change_settings(line_editor);
  game.signal(SIGCONT);  // as `bg`
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "runs in the background";
  game.change_settings(game.settings_before);  // the shell's own, before it runs `fg`
  game.bring_to_foreground();
  game.wait_for_title();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(game.settings_before, after)) << flags_of(after);
}

// `bg` and then `kill %1` (SIGTERM and SIGCONT): dying in the background,
// the game leaves the terminal's settings as the shell has them then.
TEST(Continue, InTheBackgroundThenKilledLeavesTheShellsSettings) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.shell_takes_the_terminal();
  game.signal(SIGCONT);  // as `bg`
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "runs in the background";
  termios line_editor = game.slave_settings();  // the shell reads its next command line
  line_editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  game.change_settings(line_editor);
  game.signal(SIGTERM);
  game.signal(SIGCONT);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(line_editor, after)) << flags_of(after);
}

// `sleep 1000 | jabberquackery`: the terminal shows the screen but its keys
// are not the game's, so they stay the shell's: Ctrl+Z stops the job, and
// only the echo is off.
TEST(ScreenOnlyTerminal, KeepsItsKeysForJobControl) {
  PtyOptions options;
  options.input = ChildInput::pipe;
  PtyGame game(options);
  game.wait_for_title();
  const termios running = game.slave_settings();
  EXPECT_NE(running.c_lflag & ISIG, 0u) << flags_of(running);
  EXPECT_NE(running.c_lflag & ICANON, 0u) << flags_of(running);
  EXPECT_EQ(running.c_lflag & ECHO, 0u) << flags_of(running);
  game.send("\x1a");  // Ctrl+Z
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "Ctrl+Z did not stop the game";
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  game.terminal.feed("\x1b[H\x1b[2J");
  game.bring_to_foreground();
  game.wait_for_title();
  ASSERT_TRUE(write_everything(game.input_pipe(), std::string(KEYS_FOR_A_WHOLE_GAME, 'z')));
  game.close_input_pipe();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// `ulimit -n 4`: no descriptor to spare. A stop that comes just before the
// wait for the title's key begins is acted on at once, not at the next key.
TEST(Stop, JustBeforeTheWaitIsActedOnWithNoDescriptorToSpare) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  options.output = ChildOutput::file;
  options.environment =
      with_fault_injections({"JQ_FILE_LIMIT=4", "JQ_STOP_BEFORE_WAIT=" + std::to_string(SIGTSTP)});
  PtyGame game(options);
  EXPECT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "the stop waits for a key";
  EXPECT_NE(game.output_file().find("Press any key"), std::string::npos) << game.output_file();
  game.signal(SIGCONT);
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// SIGKILL leaves the game's own settings behind: they must be ones a shell
// can go on reading with (a read waits for a byte), not an end of input.
TEST(Kill, LeavesSettingsWhoseReadWaitsForAByte) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(SIGKILL);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  const termios left = game.slave_settings();
  EXPECT_EQ(left.c_lflag & ICANON, 0u) << "the game's settings are left: " << flags_of(left);
  EXPECT_EQ(left.c_cc[VMIN], 1) << flags_of(left);
  EXPECT_EQ(left.c_cc[VTIME], 0) << flags_of(left);
}

// A continue that comes while a recorded stop is acted on cancels it: the
// game never stays stopped after the last continue it was sent, and plays
// on. The continue is injected as the terminal is given back, or at the
// last moment before the stop takes effect, still waiting to be handled.
struct ContinueCase {
  const char* name;
  int stop;
  const char* injection;
  friend void PrintTo(const ContinueCase& c, std::ostream* out) { *out << c.name; }
};

class ContinueRightAfterStopTest : public testing::TestWithParam<ContinueCase> {};

TEST_P(ContinueRightAfterStopTest, CancelsTheStop) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  options.environment =
      with_fault_injections({"JQ_STOP_BEFORE_WAIT=" + std::to_string(GetParam().stop), GetParam().injection});
  PtyGame game(options);
  game.wait_for_title();
  // The stop is acted on and cancelled, and the title drawn again, before
  // the game waits for its key: without the injected stop it is drawn once
  // and the test would prove nothing.
  EXPECT_TRUE(game.pump_until([&] { return count_of(game.terminal_bytes(), "Jabberquackery") >= 2; }))
      << "the title was drawn " << count_of(game.terminal_bytes(), "Jabberquackery") << " times"
      << (game.game_stopped() ? ", and the game stays stopped" : "") << game.screen();
  game.send("x");
  EXPECT_TRUE(game.pump_until([&] { return in_a_round(game.terminal); }))
      << (game.game_stopped() ? "stopped after its continue" : "") << game.screen();
  if (game.game_stopped()) game.signal(SIGCONT);
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ContinueRightAfterStopTest,
    testing::Values(ContinueCase{"TSTP_in_give_back", SIGTSTP, "JQ_CONTINUE_IN_GIVE_BACK=1"},
                    ContinueCase{"TTIN_in_give_back", SIGTTIN, "JQ_CONTINUE_IN_GIVE_BACK=1"},
                    ContinueCase{"TTOU_in_give_back", SIGTTOU, "JQ_CONTINUE_IN_GIVE_BACK=1"},
                    ContinueCase{"TSTP_before_stopping", SIGTSTP, "JQ_CONTINUE_BEFORE_STOPPING=1"},
                    ContinueCase{"TTIN_before_stopping", SIGTTIN, "JQ_CONTINUE_BEFORE_STOPPING=1"},
                    ContinueCase{"TTOU_before_stopping", SIGTTOU, "JQ_CONTINUE_BEFORE_STOPPING=1"},
                    ContinueCase{"TSTP_before_holding", SIGTSTP, "JQ_CONTINUE_BEFORE_HOLDING=1"},
                    ContinueCase{"TTIN_before_holding", SIGTTIN, "JQ_CONTINUE_BEFORE_HOLDING=1"},
                    ContinueCase{"TTOU_before_holding", SIGTTOU, "JQ_CONTINUE_BEFORE_HOLDING=1"}),
    case_name);

// Stopped with the terminal given back, the shell sets it to exactly the
// game's own settings before `fg`: those are what the game found on
// continue, and what every later end, and a second stop, puts back.
enum class LaterEnd { normal, signal, second_stop };

struct LaterEndCase {
  const char* name;
  LaterEnd end;
  friend void PrintTo(const LaterEndCase& c, std::ostream* out) { *out << c.name; }
};

class SettingsLikeTheGamesTest : public testing::TestWithParam<LaterEndCase> {};

TEST_P(SettingsLikeTheGamesTest, AreKeptAfterAStop) {
  PtyGame game(25, 80);
  game.wait_for_title();
  const termios games_own = game.slave_settings();
  ASSERT_FALSE(same_settings(games_own, game.settings_before));
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.shell_takes_the_terminal();
  game.change_settings(games_own);
  game.terminal.feed("\x1b[H\x1b[2J");  // so that the repaint shows the game has taken it again
  game.bring_to_foreground();
  game.wait_for_title();
  switch (GetParam().end) {
    case LaterEnd::normal:
      game.send("x");
      ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
      break;
    case LaterEnd::signal: {
      game.signal(SIGTERM);
      const int status = game.wait_for_exit();
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      break;
    }
    case LaterEnd::second_stop:
      game.signal(SIGTSTP);
      ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
      break;
  }
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(games_own, after)) << flags_of(after);
}

INSTANTIATE_TEST_SUITE_P(Ends, SettingsLikeTheGamesTest,
                         testing::Values(LaterEndCase{"normal_end", LaterEnd::normal},
                                         LaterEndCase{"ending_signal", LaterEnd::signal},
                                         LaterEndCase{"second_stop", LaterEnd::second_stop}),
                         case_name);

// Output that cannot be written: the game plays to its end, then says so in
// one line and ends with status 1. A reader that went away is no failure.
struct WriteFailureCase {
  const char* name;
  int (*open_output)();  // the game's standard output; -1: closed
  int status;
  const char* errors;
  friend void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }
};

class WriteFailureTest : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, IsSaidAtTheEnd) {
  const int output = GetParam().open_output();
  const RedirectedRun run = run_redirected({.input = Redirect::file,
                                            .output = output >= 0 ? Redirect::descriptor : Redirect::closed,
                                            .input_bytes = std::string(KEYS_FOR_A_WHOLE_GAME, '3'),
                                            .output_descriptor = output});
  if (output >= 0) ::close(output);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), GetParam().status);
  EXPECT_EQ(run.errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailureTest,
    testing::Values(WriteFailureCase{"full_device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
                                     1, "jabberquackery: write error: No space left on device\n"},
                    WriteFailureCase{"closed", [] { return -1; }, 1,
                                     "jabberquackery: write error: Bad file descriptor\n"},
                    WriteFailureCase{"reader_gone",
                                     [] {
                                       int ends[2];
                                       if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
                                       ::close(ends[0]);  // as `| head -c 0`
                                       return ends[1];
                                     },
                                     0, ""}),
    case_name);

// A job whose other process stops first (`sh -c jabberquackery`, stopped
// by `kill -TSTP %1`): the shell sees the job stopped and takes the
// terminal back before the game has given it back. The game's own
// put-back is then refused by the terminal, which stops the game; what the
// shell sets before `fg` is what the game must keep, not the settings from
// before the stop written over it once continued.
TEST(StopOutside, AfterTheShellTookTheTerminalKeepsWhatTheShellSet) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.shell_takes_the_terminal();
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  termios set_by_the_shell = game.settings_before;  // as `stty -echoctl` after the shell's own
  set_by_the_shell.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  ASSERT_FALSE(same_settings(set_by_the_shell, game.settings_before));
  game.change_settings(set_by_the_shell);
  game.terminal.feed("\x1b[H\x1b[2J");  // so that the repaint shows the game has taken it again
  game.bring_to_foreground();
  game.wait_for_title();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(set_by_the_shell, after))
      << "lflag " << after.c_lflag << ", the shell set " << set_by_the_shell.c_lflag;
}

}  // namespace
