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

// Stopped at the title with the shell holding the terminal: the shell sets
// `stty -echoctl` and runs `fg`. The game takes the terminal again, and what
// it puts back at its normal end is what the shell set.
void expect_what_the_shell_sets_kept(PtyGame& game) {
  termios set_by_the_shell = game.settings_before;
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

// `cat keys | jabberquackery`, every key already in the pipe so that the
// game never waits for input: a stop is acted on where it comes, with the
// terminal given back, and the game ends once continued. In round 1 (at the
// game's 200th write) it stops in that round, not at the next wait for
// input; right after the last frame shows the cursor, it stops once the
// terminal is given back at the end, as the stop's default action would.
struct PipedKeysStopCase {
  const char* name;
  std::string injection;
  bool in_round_one;
  friend void PrintTo(const PipedKeysStopCase& c, std::ostream* out) { *out << c.name; }
};

class PipedKeysStopTest : public testing::TestWithParam<PipedKeysStopCase> {};

TEST_P(PipedKeysStopTest, IsActedOnWhereItComes) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  options.input = ChildInput::pipe;
  options.environment = with_fault_injection(GetParam().injection);
  PtyGame game(options);
  game.wait_for_title();
  ASSERT_TRUE(write_everything(game.input_pipe(), std::string(KEYS_FOR_A_WHOLE_GAME, 'z')));
  game.close_input_pipe();
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped() || game.exited(); })) << game.screen();
  ASSERT_TRUE(game.game_stopped()) << "ended with the stop never let in";
  game.drain();
  if (GetParam().in_round_one) {
    EXPECT_TRUE(in_a_round(game.terminal)) << "not stopped in a round" << game.screen();
    EXPECT_EQ(game.terminal.row(4).find("Press"), std::string::npos)  // round 2's prompt
        << "not stopped in round 1" << game.screen();
  }
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  game.signal(SIGCONT);
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, PipedKeysStopTest,
    testing::Values(PipedKeysStopCase{"in_round_one", "JQ_STOP_AFTER_WRITE=200", true},
                    PipedKeysStopCase{"while_the_game_ends",
                                      "JQ_SIGNAL_AFTER_SHOW_CURSOR=" + std::to_string(SIGTSTP), false}),
    [](const testing::TestParamInfo<PipedKeysStopCase>& case_info) {
      return std::string(case_info.param.name);
    });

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

// Ctrl+Z in the instant after `fg`, while the game takes the terminal again
// (it has read the settings and not yet applied its own): the game stops
// with the terminal given back, and what the shell sets during that stop is
// what the game puts back at the end.
TEST(Stop, WhileTheTerminalIsTakenAgainKeepsWhatTheShellSetsThen) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  options.environment = with_fault_injections(
      {"JQ_STOP_BEFORE_WAIT=" + std::to_string(SIGTSTP), "JQ_STOP_AFTER_READING_SETTINGS=1"});
  PtyGame game(options);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "the first stop" << game.screen();
  game.signal(SIGCONT);  // still in the foreground: stopped again as it reads the settings
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "the second stop" << game.screen();
  const termios while_stopped = game.slave_settings();
  EXPECT_TRUE(same_settings(game.settings_before, while_stopped))
      << "stopped in the game's settings: " << flags_of(while_stopped);
  game.shell_takes_the_terminal();
  ASSERT_NO_FATAL_FAILURE(expect_what_the_shell_sets_kept(game));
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

// A continue that comes while a stop is acted on cancels it: the game never
// stays stopped after the last continue it was sent, and plays on. The
// continue is injected right after the stop is seen pending, as the
// terminal is given back, or at the last moment before the stop takes
// effect, still waiting to be handled; and, with no descriptor to spare
// (where the stop is taken by a handler and sent again), just before the
// stop is sent again.
struct ContinueCase {
  const char* name;
  int stop;
  const char* injection;
  const char* file_limit = "";
  friend void PrintTo(const ContinueCase& c, std::ostream* out) { *out << c.name; }
};

class ContinueRightAfterStopTest : public testing::TestWithParam<ContinueCase> {};

TEST_P(ContinueRightAfterStopTest, CancelsTheStop) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  options.environment =
      with_fault_injections({"JQ_STOP_BEFORE_WAIT=" + std::to_string(GetParam().stop), GetParam().injection});
  if (GetParam().file_limit[0] != '\0') options.environment.push_back(GetParam().file_limit);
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
    testing::Values(
        ContinueCase{"TSTP_in_give_back", SIGTSTP, "JQ_CONTINUE_IN_GIVE_BACK=1"},
        ContinueCase{"TTIN_in_give_back", SIGTTIN, "JQ_CONTINUE_IN_GIVE_BACK=1"},
        ContinueCase{"TTOU_in_give_back", SIGTTOU, "JQ_CONTINUE_IN_GIVE_BACK=1"},
        ContinueCase{"TSTP_before_stopping", SIGTSTP, "JQ_CONTINUE_BEFORE_STOPPING=1"},
        ContinueCase{"TTIN_before_stopping", SIGTTIN, "JQ_CONTINUE_BEFORE_STOPPING=1"},
        ContinueCase{"TTOU_before_stopping", SIGTTOU, "JQ_CONTINUE_BEFORE_STOPPING=1"},
        ContinueCase{"TSTP_after_seen", SIGTSTP, "JQ_CONTINUE_AFTER_STOP_HANDLER=1"},
        ContinueCase{"TTIN_after_seen", SIGTTIN, "JQ_CONTINUE_AFTER_STOP_HANDLER=1"},
        ContinueCase{"TTOU_after_seen", SIGTTOU, "JQ_CONTINUE_AFTER_STOP_HANDLER=1"},
        ContinueCase{"TSTP_before_sending_again", SIGTSTP, "JQ_CONTINUE_BEFORE_HOLDING=1", "JQ_FILE_LIMIT=4"},
        ContinueCase{"TTIN_before_sending_again", SIGTTIN, "JQ_CONTINUE_BEFORE_HOLDING=1", "JQ_FILE_LIMIT=4"},
        ContinueCase{"TTOU_before_sending_again", SIGTTOU, "JQ_CONTINUE_BEFORE_HOLDING=1",
                     "JQ_FILE_LIMIT=4"}),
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
  ASSERT_NO_FATAL_FAILURE(expect_what_the_shell_sets_kept(game));
}

}  // namespace
