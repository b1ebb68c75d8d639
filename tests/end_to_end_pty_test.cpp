// The real program in a pseudo-terminal, its screen read through libvterm.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <csignal>
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "game/game_flow.h"
#include "game/rhyme.h"
#include "game_process.h"
#include "title_screen.h"

namespace {

// The terminal shows the title screen's rows, cut to its width (the
// emulator's rows have no trailing blanks either).
void expect_title_rows(const VirtualTerminal& terminal) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    std::string expected = title_row(row).substr(0, static_cast<std::size_t>(terminal.columns()));
    expected.erase(expected.find_last_not_of(' ') + 1);
    EXPECT_EQ(terminal.row(row), expected) << "row " << row;
  }
}

TEST(PtyGame, WholeGameLeavesTheResultsAndTheTerminalAsItWas) {
  PtyGame game(25, 80);
  game.wait_for_title();
  const VirtualTerminal& screen = game.terminal;
  expect_title_rows(screen);
  EXPECT_FALSE(screen.cursor_visible());

  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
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
  game.wait_for_title();
  game.send("\x03");
  ASSERT_TRUE(game.pump_until([&] { return in_a_round(game.terminal); })) << game.screen();
  game.send("\x03\x1a\x1c\x13");  // Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S: keys, nothing more
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, KeyTypedBeforeTheProgramStartsLeavesTheTitleScreen) {
  PtyOptions options;
  options.typed_ahead = "z";  // waiting in the terminal before the game exists
  PtyGame game(options);
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
}

// A terminal resized on the title screen, larger or smaller: the title is
// drawn again at once for the new size, cut to what fits, and nothing
// wraps or scrolls.
struct ResizeCase {
  const char* name;
  int rows, columns;
  friend void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }
};

class PtyResizeTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(PtyResizeTest, RedrawsTheTitleForTheNewSize) {
  const ResizeCase& c = GetParam();
  PtyGame game(25, 80);
  game.wait_for_title();
  game.resize(c.rows, c.columns);
  game.terminal.feed("\x1b[H\x1b[2J");  // as if the resize had lost what was shown
  // The emulator pushes rows off when it shrinks below its cursor; only what
  // the game draws after this counts.
  const int scrolled_by_the_resize = game.terminal.scrolled_lines();
  ASSERT_TRUE(game.pump_until([&] { return title_drawn(game.terminal); })) << game.screen();
  const VirtualTerminal& screen = game.terminal;
  expect_title_rows(screen);
  EXPECT_EQ(screen.scrolled_lines(), scrolled_by_the_resize);
  game.send(" ");
  ASSERT_TRUE(WIFEXITED(game.wait_for_exit()));
  EXPECT_EQ(screen.row(3), " You scored  0");
  EXPECT_EQ(screen.scrolled_lines(), scrolled_by_the_resize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PtyResizeTest,
                         testing::Values(ResizeCase{"wider_and_shorter", 24, 100},
                                         ResizeCase{"narrower_and_shorter", 20, 60}),
                         case_name);

TEST(PtyGame, SmallerTerminalStillShowsTheResultsWithoutScrolling) {
  PtyGame game(24, 80);
  game.wait_for_title();
  game.send(" ");
  game.wait_for_exit();
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_EQ(game.terminal.row(6), CORRECT_LINE_2);
  EXPECT_EQ(game.terminal.scrolled_lines(), 0);
}

// The grey cursor and editing keys of an enhanced keyboard are extended
// keys (0 and the scan code), so they sort below every digit: pressed in
// every round, each round speaks its low fragment. (Were they the one byte
// 224 of the PC's grey-key prefix, they would sort above.)
TEST(PtyGame, GreyCursorKeysInEveryRoundAreJudgedBelowTheDigit) {
  PtyGame game(25, 80);
  game.wait_for_title();
  const std::vector<std::string> grey_keys = {"\x1b[A", "\x1b[H", "\x1b[3~", "\x1b[D", "\x1b[6~"};
  std::size_t sent = 0;
  // A grey key whenever the game has drawn more, until the results show:
  // every round's last key is one. (Keys sent after the end would be echoed.)
  ASSERT_TRUE(game.pump_until(
      [&] {
        if (game.terminal.row(3).rfind(" You scored", 0) == 0) return true;
        game.send(grey_keys[sent++ % grey_keys.size()]);
        return false;
      },
      20000))
      << game.screen();
  game.wait_for_exit();
  ASSERT_GT(sent, 8u);
  EXPECT_EQ(game.terminal.row(1), " I'm not a pleasant phucker; I'm a pleasant phucker's son.");
  EXPECT_EQ(game.terminal.row(2), " I'm only phucking pleasant till the pleasant phucker comes.");
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
}

// Keys from the terminal, output to a file (or `| tee`): the whole title is
// in the file before the game waits for its key.
TEST(PtyGame, TitleIsInTheOutputFileBeforeTheKeyIsAwaited) {
  PtyOptions options;
  options.output = ChildOutput::file;
  PtyGame game(options);
  const std::string title_end = std::string(CREDIT_LINE) + "\r\n";
  ASSERT_TRUE(game.pump_until([&] { return game.output_file().find(title_end) != std::string::npos; }))
      << "the file holds: \"" << game.output_file() << '"';
  EXPECT_EQ(game.output_file().rfind("Jabberquackery\r\n\r\n Press the correct key", 0), 0u);
  EXPECT_NE(game.output_file().find(" Press any key to begin, when you are ready!\r\n"), std::string::npos);
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
}

// Round 1 spoke its low fragment: no key at all was judged in it.
bool round_one_had_no_key(const VirtualTerminal& terminal) {
  return terminal.row(1).rfind(" I'm not a pleasant ", 0) == 0;
}

// Keys typed on the title screen, in pieces: each piece after the game has
// read the one before, within the grace. Each is one keystroke: it leaves
// the title screen and leaves nothing over for round 1.
struct TitleKeyCase {
  const char* name;
  std::vector<std::string> pieces;
  friend void PrintTo(const TitleKeyCase& c, std::ostream* out) { *out << c.name; }
};

class PtyTitleKeyTest : public testing::TestWithParam<TitleKeyCase> {};

TEST_P(PtyTitleKeyTest, IsOneKeyThatLeavesTheTitleScreen) {
  PtyOptions options;
  // However long this test is kept from running between two pieces, the
  // game's grace does not run out; under the sanitizers, which the shim
  // cannot stand before, the pieces rely on the grace's margin.
  if (GetParam().pieces.size() > 1 && !JQ_SANITIZED)
    options.environment = with_fault_injection("JQ_STILL_MONOTONIC_CLOCK=1");
  PtyGame game(options);
  game.wait_for_title();
  for (const std::string& piece : GetParam().pieces) {
    game.send(piece);
    // The next piece only once the game has read this one and waits for more.
    ASSERT_TRUE(game.wait_until_input_read()) << game.screen();
  }
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_TRUE(round_one_had_no_key(game.terminal)) << game.terminal.row(1);
}

INSTANTIATE_TEST_SUITE_P(Keys, PtyTitleKeyTest,
                         testing::Values(TitleKeyCase{"escape_sequence_in_two_pieces", {"\x1b", "[A"}},
                                         TitleKeyCase{"utf8_character_in_two_pieces", {"\xc3", "\xa9"}},
                                         TitleKeyCase{"lone_escape_after_the_grace", {"\x1b"}},
                                         TitleKeyCase{"character_outside_code_page_437", {"\xe2\x82\xac"}},
                                         TitleKeyCase{"latin1_byte", {"\xe9"}},
                                         TitleKeyCase{"unknown_sequence", {"\x1b[57428u"}},
                                         TitleKeyCase{"function_key_beyond_the_tables", {"\x1b[42~"}},
                                         TitleKeyCase{"st_insert", {"\x1b[4h"}},
                                         TitleKeyCase{"control_string_then_letter", {"\x1b]2;z\x1b\\k"}}),
                         case_name);

// One terminal through two open files: the original settings come back.
struct SameTerminalCase {
  const char* name;
  ChildInput input;
  ChildOutput output;
  friend void PrintTo(const SameTerminalCase& c, std::ostream* out) { *out << c.name; }
};

class PtySameTerminalTest : public testing::TestWithParam<SameTerminalCase> {};

TEST_P(PtySameTerminalTest, PutsTheOriginalSettingsBack) {
  PtyOptions options;
  options.input = GetParam().input;
  options.output = GetParam().output;
  PtyGame game(options);
  game.wait_for_title();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(
    Redirections, PtySameTerminalTest,
    testing::Values(SameTerminalCase{"input_from_dev_tty", ChildInput::dev_tty, ChildOutput::terminal},
                    SameTerminalCase{"output_to_dev_tty", ChildInput::terminal, ChildOutput::dev_tty},
                    SameTerminalCase{"both_through_dev_tty", ChildInput::dev_tty, ChildOutput::dev_tty}),
    case_name);

std::string signal_name(int signal_number) {
  if (signal_number == SIGRTMIN) return "RTMIN";
  if (signal_number == SIGRTMAX) return "RTMAX";
  return sigabbrev_np(signal_number);
}

class PtySignalTest : public testing::TestWithParam<int> {};

TEST_P(PtySignalTest, RestoresTheTerminalAndDiesOfTheSignal) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(GetParam());
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// Every signal whose default action ends the process, faults included.
INSTANTIATE_TEST_SUITE_P(Signals, PtySignalTest,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                         SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR, SIGPOLL, SIGSEGV,
                                         SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGRTMIN,
                                         SIGRTMAX),
                         [](const testing::TestParamInfo<int>& case_info) {
                           return signal_name(case_info.param);
                         });

TEST(PtyGame, KilledInTheBackgroundDrawsNothing) {
  // `jabberquackery &` stops at once on SIGTTOU; `kill %1` sends SIGTERM and SIGCONT.
  PtyOptions options;
  options.background = true;
  PtyGame game(options);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.signal(SIGTERM);
  game.signal(SIGCONT);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(game.terminal_bytes(), "");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, StartedInTheBackgroundPlaysOnceInTheForeground) {
  // `jabberquackery &` stops at set-up on SIGTTOU; `fg` continues it.
  PtyOptions options;
  options.background = true;
  PtyGame game(options);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.bring_to_foreground();
  game.wait_for_title();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, BreakKeysDoNothingWithBothStreamsRedirectedButCtrlZStopsTheJob) {
  // `cat | jabberquackery > out` on this terminal: its keys still raise
  // signals, since the game does not set the terminal up.
  PtyOptions options;
  options.input = ChildInput::pipe;
  options.output = ChildOutput::file;
  PtyGame game(options);
  ASSERT_TRUE(game.pump_until([&] { return game.output_file().find("Press any key") != std::string::npos; }))
      << game.output_file();
  // Ctrl+C and Ctrl+Backslash; the new line behind them is in the terminal's
  // queue once they have been acted on, and the game has then been sent
  // their signals.
  game.send("\x03\x1c\n");
  const pid_t pid = game.game_pid();
  ASSERT_TRUE(wait_for_process(pid,
                               [&](const ProcessView& view) {
                                 return game.unread_input_count() == 1 && !signal_pending_for(pid, SIGINT) &&
                                        !signal_pending_for(pid, SIGQUIT) && view.state == 'S';
                               }))
      << "the game did not take the signals and go on; it is in state '" << view_process(pid).state << "'";
  ASSERT_FALSE(game.game_stopped());
  // Ctrl+Z stops the game with the rest of its job, so the shell gets its
  // prompt back; `fg` continues it and nothing is lost.
  game.send("\x1a");
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "Ctrl+Z did not stop the game";
  game.bring_to_foreground();
  ASSERT_TRUE(game.pump_until([&] { return !game.game_stopped(); })) << game.screen();
  ASSERT_TRUE(write_everything(game.input_pipe(), std::string(KEYS_FOR_A_WHOLE_GAME, 'z')));
  game.close_input_pipe();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_NE(game.output_file().find(" You scored  0 "), std::string::npos);
}

TEST(PtyGame, TerminalThatCannotBeSetUpEndsBeforeTheGame) {
  const OrphanedRun run = run_orphaned_in_the_background();
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.error_text, "jabberquackery: cannot set up the terminal: Input/output error\n");
  EXPECT_EQ(run.terminal_text, "");
  EXPECT_TRUE(run.settings_unchanged);
}

TEST(PtyGame, SignalDuringARoundAlsoRestoresTheTerminal) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.send("a");
  ASSERT_TRUE(game.pump_until([&] { return in_a_round(game.terminal); })) << game.screen();
  game.signal(SIGTERM);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// Every stop signal that can be caught, sent by another process.
class PtyStopTest : public testing::TestWithParam<int> {};

TEST_P(PtyStopTest, GivesTheTerminalBackAndRepaintsOnContinue) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(GetParam());
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  // While stopped, the terminal has its own settings back and shows the cursor.
  EXPECT_TRUE(game.pump_until([&] { return game.terminal.cursor_visible(); }));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  game.terminal.feed("\x1b[H\x1b[2J");  // as if the shell had drawn over it meanwhile
  const std::size_t before_the_continue = game.terminal_bytes().size();
  game.signal(SIGCONT);
  game.wait_for_title();
  EXPECT_FALSE(game.terminal.cursor_visible());
  expect_title_rows(game.terminal);
  EXPECT_FALSE(same_settings(game.settings_before, game.slave_settings()));  // the game's again
  game.send("k");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  // The continue repainted the title once, in one clear and one drawing,
  // before the key was read; the game itself then cleared it.
  const std::string after = game.terminal_bytes().substr(before_the_continue);
  const std::string until_the_round = after.substr(0, after.find("Time left"));
  EXPECT_EQ(count_of(after, "Jabberquackery"), 1);
  EXPECT_EQ(count_of(until_the_round, "\x1b[2J"), 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, PtyStopTest, testing::Values(SIGTSTP, SIGTTIN, SIGTTOU),
                         [](const testing::TestParamInfo<int>& case_info) {
                           return signal_name(case_info.param);
                         });

// As Ctrl+Z does in a real shell: the game stops on the title screen and
// the shell takes the terminal.
void stop_on_the_title_with_the_shell_holding_the_terminal(PtyGame& game) {
  game.wait_for_title();
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.shell_takes_the_terminal();
}

// Stopped by Ctrl+Z in a real shell: the shell takes the terminal, and
// what the user does there meanwhile is what the game finds on `fg`.
TEST(PtyGame, ResizeWhileStoppedIsDrawnForTheNewSizeOnContinue) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(stop_on_the_title_with_the_shell_holding_the_terminal(game));
  game.resize(20, 60);  // SIGWINCH goes to the shell's group, not to the game
  game.terminal.feed("\x1b[H\x1b[2J");
  // The emulator pushes rows off when it shrinks below its cursor; only what
  // the game draws after this counts.
  const int scrolled_by_the_resize = game.terminal.scrolled_lines();
  game.bring_to_foreground();
  ASSERT_TRUE(game.pump_until([&] { return title_drawn(game.terminal); })) << game.screen();
  const VirtualTerminal& screen = game.terminal;
  expect_title_rows(screen);
  EXPECT_EQ(screen.scrolled_lines(), scrolled_by_the_resize);
  game.send("x");
  ASSERT_TRUE(WIFEXITED(game.wait_for_exit()));
  EXPECT_EQ(screen.row(3), " You scored  0");
  EXPECT_EQ(screen.row(5), std::string(CORRECT_LINE_1).substr(0, 60));
  EXPECT_EQ(screen.scrolled_lines(), scrolled_by_the_resize);
}

// `bg` after a stop: the game may not take the terminal from the shell, so
// the terminal stops it again (SIGTTOU) before it draws; `fg` then goes on.
TEST(PtyGame, ContinuedInTheBackgroundWaitsForTheForeground) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(stop_on_the_title_with_the_shell_holding_the_terminal(game));
  ASSERT_TRUE(game.pump_until([&] { return game.terminal.cursor_visible(); }));  // all it wrote on stopping
  const std::size_t drawn_before = game.terminal_bytes().size();
  game.signal(SIGCONT);  // as `bg`: the game runs from here until it stops again
  ASSERT_TRUE(game.pump_until([&] {
    return game.game_stopped() || game.terminal_bytes().size() > drawn_before;
  })) << "the game runs in the background";
  ASSERT_TRUE(game.game_stopped()) << "the game runs in the background";
  EXPECT_EQ(game.terminal_bytes().size(), drawn_before) << "drawn from the background";
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  game.terminal.feed("\x1b[H\x1b[2J");
  game.bring_to_foreground();
  game.wait_for_title();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

TEST(PtyGame, SettingsChangedWhileStoppedAreTheOnesPutBackAtTheEnd) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(stop_on_the_title_with_the_shell_holding_the_terminal(game));
  termios changed = game.slave_settings();  // `stty -echoctl intr ^X`
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  changed.c_cc[VINTR] = 0x18;
  game.change_settings(changed);
  game.bring_to_foreground();
  ASSERT_TRUE(game.pump_until([&] { return !game.game_stopped(); })) << game.screen();
  game.send("x");
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(changed, after))
      << "lflag " << after.c_lflag << ", intr " << int{after.c_cc[VINTR]};
}

// The terminal stops taking output (Ctrl+S, Scroll Lock, a frozen emulator):
// a signal still ends the game at once and the settings come back.
class PtySuspendedOutputTest : public testing::TestWithParam<int> {};

TEST_P(PtySuspendedOutputTest, SignalEndsTheGameAtOnce) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.suspend_output(true);
  game.signal(GetParam());
  const pid_t pid = game.game_pid();
  // Stuck: it took the signal and sleeps in a write to the stopped terminal.
  const auto stuck = [&] {
    const ProcessView view = view_process(pid);
    return view.state == 'S' && view.syscall == SYS_write && !signal_pending_for(pid, GetParam());
  };
  int status = 0;
  try {
    status = game.wait_for_exit(5000, stuck);
  } catch (const std::exception&) {
    game.suspend_output(false);
    FAIL() << "the game did not end while its terminal took no output";
  }
  game.suspend_output(false);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(Signals, PtySuspendedOutputTest, testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& case_info) {
                           return signal_name(case_info.param);
                         });

// `jabberquackery 0>/dev/tty`: a terminal that cannot be read has gone away
// for the game, which ends as on a hang-up instead of spinning.
TEST(PtyGame, TerminalInputThatCannotBeReadEndsAsAHangUp) {
  PtyGame game(25, 80, ChildInput::write_only_terminal);
  game.send("x");
  int status = 0;
  ASSERT_NO_THROW(status = game.wait_for_exit(5000));
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// Memory runs out at each allocation of start-up in turn (and stays out):
// the program says so in one line and ends with 255, the terminal as it was.
TEST(PtyGame, MemoryRunningOutAtStartUpIsReportedWithStatus255) {
  if (!JQ_ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "no allocation may fail in a sanitizer or coverage build";
  int failed_runs = 0;
  bool start_up_over = false;
  for (int first_failing = 1; first_failing <= MORE_ALLOCATIONS_THAN_A_GAME_MAKES; ++first_failing) {
    PtyOptions options;
    options.environment = with_fault_injection("JQ_FAIL_ALLOCATIONS_FROM=" + std::to_string(first_failing));
    PtyGame game(options);
    ASSERT_TRUE(game.pump_until([&] { return title_drawn(game.terminal) || game.exited(); }))
        << "allocation " << first_failing;
    if (title_drawn(game.terminal)) {
      start_up_over = true;
      break;
    }
    ++failed_runs;
    const int status = game.wait_for_exit(5000);
    ASSERT_TRUE(WIFEXITED(status)) << "allocation " << first_failing << ": wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255) << "allocation " << first_failing;
    EXPECT_EQ(game.terminal_bytes(), "jabberquackery: not enough memory to start\r\n")
        << "allocation " << first_failing;
    EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings())) << "allocation " << first_failing;
  }
  EXPECT_TRUE(start_up_over) << "start-up still failed at allocation " << MORE_ALLOCATIONS_THAN_A_GAME_MAKES;
  EXPECT_GT(failed_runs, 2);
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
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(game.terminal.row(row).find("Hit any key"), std::string::npos);
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// `jabberquackery < file` on the terminal, ended by a signal mid-game. The
// terminal is not read meanwhile, so the game soon waits to write; stopped
// there, with all it wrote read, it is sent the signal and continued.
TEST(PtyGame, SignalWithInputFromAFileShowsTheCursorAgain) {
  PtyOptions options;
  options.input = ChildInput::file;
  options.input_file = std::string(KEYS_FOR_A_WHOLE_GAME, 'z');
  PtyGame game(options);
  const pid_t pid = game.game_pid();
  // In a write to standard output, or in a wait for room on a description
  // of the terminal of its own.
  ASSERT_TRUE(wait_for_process(pid, [](const ProcessView& view) {
    return view.state == 'S' &&
           ((view.syscall == SYS_write && view.first_argument == 1) || view.syscall == SYS_ppoll);
  })) << "the game did not wait to write";
  game.signal(SIGSTOP);
  ASSERT_TRUE(wait_for_process(pid, [](const ProcessView& view) { return view.state == 'T'; }));
  game.drain();
  ASSERT_TRUE(in_a_round(game.terminal)) << game.screen();
  ASSERT_FALSE(game.terminal.cursor_visible());
  game.signal(SIGTERM);
  game.signal(SIGCONT);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// Started under `nohup` or `trap '' HUP TERM`: those signals stay ignored.
// They are taken before the key that follows them is read.
TEST(PtyGame, SignalsIgnoredAtTheStartStayIgnored) {
  PtyOptions options;
  options.ignored_signals = {SIGHUP, SIGTERM};
  PtyGame game(options);
  game.wait_for_title();
  game.signal(SIGHUP);
  game.signal(SIGTERM);
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_EQ(game.terminal.row(3), " You scored  0");
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// `jabberquackery | head -c 100` from a shell whose SIGPIPE is at its
// default: the reader goes away after the title, and the game plays on to
// its normal end with the terminal as it was.
TEST(PtyGame, OutputPipeClosedByItsReaderDoesNotEndTheGame) {
  PtyOptions options;
  options.output = ChildOutput::pipe;
  PtyGame game(options);
  std::string head;
  while (head.size() < 100) ASSERT_TRUE(read_some(game.output_pipe(), head, 5000)) << head;
  EXPECT_EQ(head.rfind("Jabberquackery\r\n", 0), 0u) << head;
  game.close_output_pipe();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// Keys typed before the game starts that it never reads (its input is a
// file) are still in the terminal for the shell after the game's end.
TEST(PtyGame, KeysTheGameNeverReadStayForTheShell) {
  PtyOptions options;
  options.input = ChildInput::empty_file;
  options.typed_ahead = "ls\x1b[A";
  PtyGame game(options);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(game.take_unread_input(), "ls\x1b[A");
}

// Keys typed while a signal ends the game are not read by it (the signal is
// taken before the game looks at its input) and stay for the shell.
TEST(PtyGame, KeysWaitingWhenASignalEndsTheGameStayForTheShell) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(SIGSTOP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.send("abc");
  ASSERT_TRUE(game.pump_until([&] { return game.unread_input_count() == 3; }));
  game.signal(SIGTERM);
  game.signal(SIGCONT);
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(game.take_unread_input(), "abc");
}

// Keys typed faster than the polls take them, a poll taking one at most:
// those still waiting at the game's normal end were typed before it and stay
// for the shell.
TEST(PtyGame, KeysTypedAheadOfThePollsStayForTheShell) {
  PtyGame game(25, 80);
  game.wait_for_title();
  constexpr std::size_t EXTRA_KEYS = 50;
  game.type_while_pumping(std::string(KEYS_FOR_A_WHOLE_GAME + EXTRA_KEYS, 'k'));
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game));
  const std::string unread = game.take_unread_input();
  EXPECT_GE(unread.size(), EXTRA_KEYS);
  EXPECT_EQ(unread.find_first_not_of('k'), std::string::npos);
}

// A fatal error on the console, with keys typed before the report still
// waiting (the ones round 1's polls did not take): the "Hit any key" prompt
// throws them away and waits for a key typed after it.
TEST(PtyGame, FatalPromptWaitsForAKeyTypedAfterTheReport) {
  if (!JQ_ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "no allocation may fail in a sanitizer or coverage build";
  // The first allocation that fails after start-up: the first text the game
  // forms, at the end of round 1.
  for (int first_failing = 1; first_failing <= MORE_ALLOCATIONS_THAN_A_GAME_MAKES; ++first_failing) {
    PtyOptions options;
    options.environment = with_fault_injection("JQ_FAIL_ALLOCATIONS_FROM=" + std::to_string(first_failing));
    PtyGame game(options);
    ASSERT_TRUE(game.pump_until([&] { return title_drawn(game.terminal) || game.exited(); }));
    if (!title_drawn(game.terminal)) continue;  // start-up ran out
    // One write: the title's key, a key for each poll of round 1, and more.
    game.send(std::string(1 + POLLS + 50, 'k'));
    // Below round 1's prompt: a new line, the report, a new line, the prompt.
    ASSERT_TRUE(game.pump_until([&] { return game.terminal.row(5) == "Hit any key to return to system"; }))
        << game.screen();
    EXPECT_EQ(game.terminal.row(3), "Out of string space in module TEXT     at address 0002:0020");
    EXPECT_EQ(game.terminal.row(4), "");
    const pid_t pid = game.game_pid();
    ASSERT_TRUE(wait_for_process(
        pid, [&](const ProcessView& view) { return view.state == 'S' && game.unread_input_count() == 0; }))
        << "the prompt did not wait for a new key" << game.screen();
    ASSERT_FALSE(game.exited());
    game.send("x");
    const int status = game.wait_for_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(game.take_unread_input(), "");
    EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
    return;
  }
  FAIL() << "no allocation failed in the game";
}

}  // namespace
