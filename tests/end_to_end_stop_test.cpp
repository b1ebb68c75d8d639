// The terminal the real program holds, gives back and takes again, seen from
// outside in a pseudo-terminal: stops and continues in a round (where the
// program is not asleep in a wait), stops it never saw, continues in the
// background, ends by a signal and a hang-up, and what it leaves on the
// terminal's open file and on the screen.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "game_process.h"

namespace {

constexpr char SHOW_CURSOR[] = "\x1b[?25h";
constexpr char CLEAR_SCREEN[] = "\x1b[2J";

// The game's wait status; one stopped after its last continue fails at once.
int wait_unless_stopped(PtyGame& game) {
  return game.wait_for_exit(20000, [&] { return game.game_stopped(); });
}

void expect_killed_by(PtyGame& game, int signal_number) {
  const int status = game.wait_for_exit();
  ASSERT_TRUE(WIFSIGNALED(status)) << describe_wait_status(status) << game.screen();
  EXPECT_EQ(WTERMSIG(status), signal_number) << describe_wait_status(status);
}

// Round 1 as a whole frame shows: the countdown on row 1, the prompt on row
// 2. A countdown alone redraws row 1 only.
bool round_one_shown(const VirtualTerminal& terminal) {
  return in_a_round(terminal) && terminal.row(2).find("Press ") != std::string::npos;
}

void start_round_one(PtyGame& game) {
  game.wait_for_title();
  game.send("x");
  ASSERT_TRUE(game.pump_until([&] { return in_a_round(game.terminal); })) << game.screen();
}

// The game shows its title, or plays round 1.
void go_to(PtyGame& game, bool in_a_round) {
  if (in_a_round) {
    start_round_one(game);
  } else {
    game.wait_for_title();
  }
}

// The game is stopped with the terminal given back: the settings from before
// it started and the cursor mark shown.
void expect_stopped_with_the_terminal_given_back(PtyGame& game) {
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "not stopped" << game.screen();
  EXPECT_TRUE(game.pump_until([&] { return game.terminal.cursor_visible(); }))
      << "stopped with the cursor hidden" << game.screen();
  const termios now = game.slave_settings();
  EXPECT_TRUE(same_settings(game.settings_before, now))
      << "stopped in the game's settings: " << flags_of(now);
}

// Continued: the round is drawn again whole, in the game's own settings.
void continue_and_expect_the_round_repainted(PtyGame& game) {
  game.terminal.feed("\x1b[H\x1b[2J");  // as if the shell had drawn over it meanwhile
  game.signal(SIGCONT);
  ASSERT_TRUE(game.pump_until([&] { return round_one_shown(game.terminal); }))
      << "not repainted on continue" << game.screen();
  EXPECT_FALSE(game.terminal.cursor_visible());
  EXPECT_FALSE(same_settings(game.settings_before, game.slave_settings()));
}

// With no descriptor to spare for a signalfd (`ulimit -n 4`), through the
// shim, a handler takes the stops.
PtyOptions options_with(bool no_descriptor_to_spare) {
  PtyOptions options;
  if (no_descriptor_to_spare) options.environment = with_fault_injection("JQ_FILE_LIMIT=4");
  return options;
}

// A stop in a round, where the game is running, not asleep in its wait for
// a key: every stop gives the terminal back, the second as the first, and
// every continue takes it again and repaints.
// With no descriptor to spare (`ulimit -n 4`) a handler takes the stop.
struct RoundStopCase {
  const char* name;
  int signal_number;
  int stops;
  bool no_descriptor_to_spare = false;
  friend void PrintTo(const RoundStopCase& c, std::ostream* out) { *out << c.name; }
};

class StopInARoundTest : public testing::TestWithParam<RoundStopCase> {};

TEST_P(StopInARoundTest, GivesTheTerminalBackEveryTime) {
  if (GetParam().no_descriptor_to_spare && JQ_SANITIZED)
    GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyGame game(options_with(GetParam().no_descriptor_to_spare));
  ASSERT_NO_FATAL_FAILURE(start_round_one(game));
  for (int stop = 1; stop <= GetParam().stops; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    game.signal(GetParam().signal_number);
    ASSERT_NO_FATAL_FAILURE(expect_stopped_with_the_terminal_given_back(game));
    ASSERT_NO_FATAL_FAILURE(continue_and_expect_the_round_repainted(game));
  }
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopInARoundTest,
    testing::Values(RoundStopCase{"TSTP", SIGTSTP, 1}, RoundStopCase{"TTIN", SIGTTIN, 1},
                    RoundStopCase{"TTOU", SIGTTOU, 1}, RoundStopCase{"TSTP_twice", SIGTSTP, 2},
                    RoundStopCase{"TSTP_twice_no_descriptor_to_spare", SIGTSTP, 2, true}),
    case_name);

// `jabberquackery | reader`, the keys on the terminal and a reader that
// stops reading: the game waits for room in the pipe in round 1, and a stop
// is still acted on at once, with the terminal given back.
TEST(StopInARound, BehindAFullOutputPipeStopsAtOnce) {
  PtyOptions options;
  options.output = ChildOutput::pipe;
  PtyGame game(options);
  std::string output;
  while (output.find("Press any key") == std::string::npos)
    ASSERT_TRUE(read_some(game.output_pipe(), output, 5000)) << output;
  game.send("x");
  const pid_t pid = game.game_pid();
  // Asleep with the pipe filled by round 1 (the title is a few hundred
  // bytes): waiting for room to write.
  const int pipe = game.output_pipe();
  const auto waiting_for_room = [&](const ProcessView& view) {
    const bool asleep = asleep_in_a_wait(view) || (view.state == 'S' && view.syscall == SYS_write);
    return asleep && bytes_queued(pipe) > pipe_capacity(pipe) / 2;
  };
  ASSERT_TRUE(wait_for_process(pid, waiting_for_room))
      << "the game does not wait for its pipe; state '" << view_process(pid).state << "'";
  game.signal(SIGTSTP);
  const bool stopped = wait_for_process(pid, [](const ProcessView& view) { return view.state == 'T'; });
  const termios while_stopped = game.slave_settings();
  ASSERT_TRUE(stopped) << "not stopped while the pipe takes no output";
  EXPECT_TRUE(same_settings(game.settings_before, while_stopped))
      << "stopped in the game's settings: " << flags_of(while_stopped);
  game.signal(SIGCONT);
  while (read_some(game.output_pipe(), output, 5000)) {}
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_NE(output.find(" You scored  0 "), std::string::npos);
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// Output suspended (Ctrl+S, a frozen window): the game sleeps in a write to
// the terminal, and a stop is still acted on at once, as an ending signal
// is: the settings come back without waiting for the output to drain.
TEST(StopInARound, WithOutputSuspendedStopsAtOnce) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(start_round_one(game));
  game.suspend_output(true);
  const pid_t pid = game.game_pid();
  // In a round it sleeps only for room to write, in the write or in a wait.
  const auto waiting_to_write = [](const ProcessView& view) {
    return (view.state == 'S' && view.syscall == SYS_write) || asleep_in_a_wait(view);
  };
  if (!wait_for_process(pid, waiting_to_write)) {
    game.suspend_output(false);
    FAIL() << "the game does not wait for its terminal; state '" << view_process(pid).state << "'";
  }
  game.signal(SIGTSTP);
  const bool stopped = wait_for_process(pid, [](const ProcessView& view) { return view.state == 'T'; });
  const ProcessView seen = view_process(pid);
  const termios while_stopped = game.slave_settings();
  game.suspend_output(false);
  ASSERT_TRUE(stopped) << "not stopped while the terminal takes no output: state '" << seen.state
                       << "', in call " << seen.syscall;
  EXPECT_TRUE(same_settings(game.settings_before, while_stopped))
      << "stopped in the game's settings: " << flags_of(while_stopped);
  game.drain();
  ASSERT_NO_FATAL_FAILURE(continue_and_expect_the_round_repainted(game));
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// A terminal that reads behind the game (a slow window): the frames not yet
// read when the stop comes are the game's own, drawn again on continue, so
// the terminal is handed back with the cursor shown at once rather than
// behind them, or not at all.
TEST(StopInARound, WithItsTerminalReadingBehindShowsTheCursor) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(start_round_one(game));
  const pid_t pid = game.game_pid();
  // Not read from now on, the terminal soon takes no more of the round.
  ASSERT_TRUE(wait_for_process(pid, asleep_in_a_wait))
      << "the game does not wait for its terminal; state '" << view_process(pid).state << "'";
  game.signal(SIGTSTP);
  ASSERT_TRUE(wait_for_process(pid, [](const ProcessView& view) { return view.state == 'T'; }))
      << "not stopped while its terminal reads behind: state '" << view_process(pid).state << "'";
  game.drain();
  EXPECT_TRUE(game.terminal.cursor_visible()) << "stopped with the cursor hidden" << game.screen();
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
  ASSERT_NO_FATAL_FAILURE(continue_and_expect_the_round_repainted(game));
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// A stop that a continue cancels at once, before the game has acted on it
// (the continue comes right after the game has seen the stop): nothing of the
// terminal is given back, so the cursor never shows; the continue is still
// acted on, by a repaint, and the round goes on.
TEST(StopInARound, CancelledAtOnceByAContinueChangesNothing) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  options.environment = with_fault_injection("JQ_CONTINUE_AFTER_STOP_HANDLER=1");
  PtyGame game(options);
  ASSERT_NO_FATAL_FAILURE(start_round_one(game));
  const std::size_t before_the_stop = game.terminal_bytes().size();
  game.signal(SIGTSTP);
  ASSERT_TRUE(wait_for_process(game.game_pid(), [&](const ProcessView& view) {
    return view.state == 'T' || continue_injected(game.game_pid());
  })) << game.screen();
  ASSERT_TRUE(continue_injected(game.game_pid()))
      << "the game gave the continue no moment: no handler of the stop ran, no signalfd was seen ready";
  ASSERT_TRUE(game.pump_until([&] {
    return game.terminal_bytes().find(CLEAR_SCREEN, before_the_stop) != std::string::npos ||
           game.game_stopped();
  })) << "the continue was not acted on"
      << game.screen();
  ASSERT_FALSE(game.game_stopped()) << "stopped after its continue" << game.screen();
  EXPECT_EQ(game.terminal_bytes().find(SHOW_CURSOR, before_the_stop), std::string::npos)
      << "the terminal was given back for a stop that never came";
  ASSERT_TRUE(game.pump_until([&] { return round_one_shown(game.terminal); })) << game.screen();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

// `cat keys | jabberquackery > out`: nothing of the terminal is held, so a
// stop is the kernel's to act on; a continue right after it continues the
// game, whether it came before the stop took effect or after.
TEST(StopWithNothingHeld, ContinueRightAfterItLeavesTheGameRunning) {
  PtyOptions options;
  options.input = ChildInput::pipe;
  options.output = ChildOutput::file;
  PtyGame game(options);
  const pid_t pid = game.game_pid();
  ASSERT_TRUE(wait_for_process(
      pid, [](const ProcessView& view) { return view.state == 'S' && view.syscall == SYS_ppoll; }))
      << "state '" << view_process(pid).state << "'";
  for (int pair = 0; pair < 20; ++pair) {
    game.signal(SIGTSTP);
    game.signal(SIGCONT);
  }
  ASSERT_TRUE(wait_for_process(pid, [](const ProcessView& view) { return view.state == 'S'; }))
      << "state '" << view_process(pid).state << "'";
  ASSERT_FALSE(game.game_stopped()) << "stopped after its last continue";
  ASSERT_TRUE(write_everything(game.input_pipe(), std::string(KEYS_FOR_A_WHOLE_GAME, 'z')));
  game.close_input_pipe();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_NE(game.output_file().find(" You scored  0 "), std::string::npos);
}

// `kill -STOP`, which the game cannot see, and the shell takes the terminal
// and puts its own settings there; `fg`: the game handles the stop on the
// continue, reads the settings as they are now and takes the terminal again
// with a repaint, on the title and in a round.
struct UnseenStopCase {
  const char* name;
  bool in_a_round;
  friend void PrintTo(const UnseenStopCase& c, std::ostream* out) { *out << c.name; }
};

class UnseenStopTest : public testing::TestWithParam<UnseenStopCase> {};

TEST_P(UnseenStopTest, IsHandledOnContinue) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(go_to(game, GetParam().in_a_round));
  game.signal(SIGSTOP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.shell_takes_the_terminal();
  game.change_settings(game.settings_before);
  game.drain();
  game.terminal.feed("\x1b[H\x1b[2J");
  game.bring_to_foreground();
  if (GetParam().in_a_round) {
    ASSERT_TRUE(game.pump_until([&] { return round_one_shown(game.terminal); }))
        << "not repainted on continue" << game.screen();
  } else {
    game.wait_for_title();  // repainted
  }
  const termios taken_again = game.slave_settings();
  EXPECT_EQ(taken_again.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not taken again: " << flags_of(taken_again);
  if (!GetParam().in_a_round) game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

INSTANTIATE_TEST_SUITE_P(Places, UnseenStopTest,
                         testing::Values(UnseenStopCase{"on_the_title", false},
                                         UnseenStopCase{"in_a_round", true}),
                         case_name);

// A shell or a supervisor takes the terminal in a round without stopping
// the game, and a key is typed: the game's read from the background stops
// it as SIGTTIN stops any program, not as a hang-up, and leaves whatever
// the taker has on the terminal alone. Given the foreground and continued,
// it plays on to its end and puts back the settings from before it started:
// a shell's own, put there before `fg`, or, where the supervisor changed
// nothing, the ones the game found when it started.
struct BackgroundReadCase {
  const char* name;
  bool line_editor;  // the taker puts its line editor's settings on the terminal, and its own back for `fg`
  bool no_descriptor_to_spare = false;  // the stops are taken by a handler, and the kernel sends the SIGTTIN
  friend void PrintTo(const BackgroundReadCase& c, std::ostream* out) { *out << c.name; }
};

class BackgroundReadTest : public testing::TestWithParam<BackgroundReadCase> {};

TEST_P(BackgroundReadTest, StopsTheGameUntilItIsInTheForeground) {
  if (GetParam().no_descriptor_to_spare && JQ_SANITIZED)
    GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyGame game(options_with(GetParam().no_descriptor_to_spare));
  ASSERT_NO_FATAL_FAILURE(start_round_one(game));
  game.shell_takes_the_terminal();
  termios takers = game.slave_settings();  // the game's own, where a supervisor changes nothing
  if (GetParam().line_editor) {
    takers = game.settings_before;
    takers.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    takers.c_iflag |= INLCR;
    game.change_settings(takers);
  }
  game.send("5");
  if (!game.pump_until([&] { return game.game_stopped(); })) {
    const std::string seen = game.exited() ? describe_wait_status(game.wait_for_exit()) : "still running";
    FAIL() << "not stopped by its read from the background: " << seen << game.screen();
  }
  const termios while_stopped = game.slave_settings();
  EXPECT_TRUE(same_settings(takers, while_stopped))
      << "the taker's settings changed: " << flags_of(while_stopped);
  if (GetParam().line_editor) game.change_settings(game.settings_before);
  game.terminal.feed("\x1b[H\x1b[2J");
  game.bring_to_foreground();
  ASSERT_TRUE(game.pump_until([&] { return round_one_shown(game.terminal); }))
      << "not repainted on continue" << game.screen();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(game.settings_before, after)) << flags_of(after);
}

INSTANTIATE_TEST_SUITE_P(Takers, BackgroundReadTest,
                         testing::Values(BackgroundReadCase{"shell_with_its_line_editor", true},
                                         BackgroundReadCase{"supervisor_that_changes_nothing", false},
                                         BackgroundReadCase{"supervisor_no_descriptor_to_spare", false,
                                                            true}),
                         case_name);

// The game's group orphaned (its parent is outside its session, so no job
// control can stop it or bring it back) and its terminal taken from it in a
// round: a key typed then is refused to it as to any program there, the
// system drops the stop it sends itself, and the game ends as on a hang-up
// after at most one repaint, instead of repainting at every poll.
TEST(BackgroundRead, InAnOrphanedGroupEndsTheGameAsAHangUp) {
  const OrphanedBackgroundRead run = read_from_the_background_when_orphaned();
  const int repaints = count_of(run.after_the_key, CLEAR_SCREEN);
  ASSERT_FALSE(run.cut_short) << "repaints at every poll: " << repaints << " repaints, then killed";
  ASSERT_TRUE(WIFSIGNALED(run.status)) << describe_wait_status(run.status);
  EXPECT_EQ(WTERMSIG(run.status), SIGHUP) << describe_wait_status(run.status);
  EXPECT_LE(repaints, 1);
}

// `jabberquackery </dev/null >/dev/full`: the fatal error's report cannot
// be written either; the status is still the fatal error's.
TEST(WriteError, AfterAFatalErrorLeavesItsStatus) {
  RedirectOptions options;
  options.input = Redirect::file;  // empty
  options.output = Redirect::descriptor;
  options.output_descriptor = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(options.output_descriptor, 0) << std::strerror(errno);
  const RedirectedRun run = run_redirected(options);
  ::close(options.output_descriptor);
  ASSERT_TRUE(WIFEXITED(run.status)) << describe_wait_status(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.errors, "jabberquackery: write error: No space left on device\n");
}

// Stopped, then `bg` twice while the shell's line editor has the terminal in
// its own mode, then `fg`: however often continued in the background, the
// game reads nothing of the terminal there, and puts back at the end what
// the shell had before `fg`.
TEST(Continue, InTheBackgroundTwiceTakesNothingOfTheShellsSettings) {
  PtyGame game(25, 80);
  game.wait_for_title();
  game.signal(SIGTSTP);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  game.shell_takes_the_terminal();
  termios line_editor = game.slave_settings();
  line_editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  line_editor.c_iflag |= INLCR;
  game.change_settings(line_editor);
  for (int bg = 1; bg <= 2; ++bg) {
    game.signal(SIGCONT);  // as `bg`
    ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); }))
        << "runs in the background after bg " << bg;
  }
  game.change_settings(game.settings_before);  // the shell's own, before it runs `fg`
  game.terminal.feed("\x1b[H\x1b[2J");         // so that the title shows once the game runs again
  game.bring_to_foreground();
  game.wait_for_title();
  game.send("x");
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(game.settings_before, after)) << flags_of(after);
}

// `jabberquackery &` (stopped by the terminal as it sets itself up) while
// the shell's line editor reads the next command, then `kill %1` (SIGTERM
// and SIGCONT): the game dies in the background and leaves the shell's
// settings alone.
TEST(SignalEnd, InTheBackgroundLeavesTheShellsSettings) {
  PtyOptions options;
  options.background = true;
  PtyGame game(options);
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
  termios line_editor = game.slave_settings();
  line_editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  game.change_settings(line_editor);
  game.signal(SIGTERM);
  game.signal(SIGCONT);
  ASSERT_NO_FATAL_FAILURE(expect_killed_by(game, SIGTERM));
  const termios after = game.slave_settings();
  EXPECT_TRUE(same_settings(line_editor, after)) << flags_of(after);
}

// The terminal's open file is the shell's too (its flags are shared by every
// process holding it): an end by SIGTERM leaves it blocking, and so does a
// kill -9 that lands on the way out, right after the cursor is shown, or a
// kill -STOP there for as long as the game is stopped. A shell's next read
// then waits for a key instead of failing.
struct SharedFileCase {
  const char* name;
  int on_the_way_out;  // the signal sent right after the cursor shows; 0: none
  int ends_by;
  friend void PrintTo(const SharedFileCase& c, std::ostream* out) { *out << c.name; }
};

class SharedOpenFileTest : public testing::TestWithParam<SharedFileCase> {};

TEST_P(SharedOpenFileTest, IsLeftBlocking) {
  PtyOptions options;
  options.on_the_tests_open_file = true;
  const int on_the_way_out = GetParam().on_the_way_out;
  if (on_the_way_out != 0) {
    if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
    options.environment =
        with_fault_injection("JQ_SIGNAL_AFTER_SHOW_CURSOR=" + std::to_string(on_the_way_out));
  }
  PtyGame game(options);
  game.wait_for_title();
  ASSERT_EQ(game.terminal_file_flags() & O_NONBLOCK, 0);
  game.signal(SIGTERM);
  if (on_the_way_out == SIGSTOP) {
    ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << game.screen();
    EXPECT_EQ(game.terminal_file_flags() & O_NONBLOCK, 0) << "non-blocking while the game is stopped";
    game.signal(SIGCONT);
  }
  ASSERT_NO_FATAL_FAILURE(expect_killed_by(game, GetParam().ends_by));
  EXPECT_TRUE(game.terminal.cursor_visible());
  EXPECT_EQ(game.terminal_file_flags() & O_NONBLOCK, 0) << "the shell's terminal is left non-blocking";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SharedOpenFileTest,
    testing::Values(SharedFileCase{"ended_by_SIGTERM", 0, SIGTERM},
                    SharedFileCase{"killed_right_after_the_cursor_shows", SIGKILL, SIGKILL},
                    SharedFileCase{"stopped_right_after_the_cursor_shows", SIGSTOP, SIGTERM}),
    case_name);

// A second reader of the same terminal in the same job takes the key that
// round 1's poll had just seen waiting: the poll does not wait for another
// key, and the game plays on to its end.
TEST(Poll, WhoseKeyAnotherReaderTookDoesNotWait) {
  if (JQ_SANITIZED) GTEST_SKIP() << "the shim's allocator cannot stand before the sanitizers' runtime";
  PtyOptions options;
  // The first look that finds a key finds the title's, the second round 1's.
  options.environment = with_fault_injection("JQ_STEAL_INPUT_AT_LOOK=2");
  PtyGame game(options);
  game.wait_for_title();
  game.send("x5");
  const pid_t pid = game.game_pid();
  // The game reads only its keys, and a poll's read never waits.
  const auto asleep_in_a_read = [&] {
    const ProcessView view = view_process(pid);
    return view.state == 'S' && view.syscall == SYS_read;
  };
  int status = 0;
  try {
    status = game.wait_for_exit(20000, asleep_in_a_read);
  } catch (const std::exception& stuck) {
    FAIL() << "the poll waits in its read for another key: " << stuck.what();
  }
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(status));
  EXPECT_NE(game.terminal.row(3).find("You scored"), std::string::npos) << game.screen();
}

// The terminal hangs up in a round (its window is closed) while SIGHUP is
// ignored (`nohup`): the game still ends as on a hang-up.
TEST(HangUp, InARoundEndsTheGameAsSIGHUP) {
  PtyOptions options;
  options.ignored_signals = {SIGHUP};
  PtyGame game(options);
  ASSERT_NO_FATAL_FAILURE(start_round_one(game));
  game.hang_up();
  ASSERT_NO_FATAL_FAILURE(expect_killed_by(game, SIGHUP));
}

// An end by a signal from another process leaves the cursor at the start of
// a line below everything the game drew, as the normal end does, so that the
// shell's prompt stands on a line of its own: on the title and in a round.
struct EndCursorCase {
  const char* name;
  int signal_number;
  bool in_a_round;
  friend void PrintTo(const EndCursorCase& c, std::ostream* out) { *out << c.name; }
};

class SignalEndCursorPlaceTest : public testing::TestWithParam<EndCursorCase> {};

int last_drawn_row(const VirtualTerminal& terminal) {
  int last = 0;
  for (int row = 1; row <= terminal.rows(); ++row)
    if (!terminal.row(row).empty()) last = row;
  return last;
}

TEST_P(SignalEndCursorPlaceTest, IsAtTheStartOfALineBelowTheGame) {
  PtyGame game(25, 80);
  ASSERT_NO_FATAL_FAILURE(go_to(game, GetParam().in_a_round));
  game.signal(GetParam().signal_number);
  ASSERT_NO_FATAL_FAILURE(expect_killed_by(game, GetParam().signal_number));
  const VirtualTerminal& screen = game.terminal;
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_column(), 1) << "row " << screen.cursor_row() << game.screen();
  EXPECT_GT(screen.cursor_row(), last_drawn_row(screen)) << game.screen();
}

INSTANTIATE_TEST_SUITE_P(Ends, SignalEndCursorPlaceTest,
                         testing::Values(EndCursorCase{"TERM_on_the_title", SIGTERM, false},
                                         EndCursorCase{"HUP_on_the_title", SIGHUP, false},
                                         EndCursorCase{"INT_on_the_title", SIGINT, false},
                                         EndCursorCase{"TERM_in_a_round", SIGTERM, true},
                                         EndCursorCase{"HUP_in_a_round", SIGHUP, true},
                                         EndCursorCase{"INT_in_a_round", SIGINT, true}),
                         case_name);

// `sleep 1000 | jabberquackery`: the terminal only shows the screen, and its
// keys stay the shell's after a stop and `fg` as before: only their echo is
// off, and Ctrl+Z stops the job again.
TEST(ScreenOnlyTerminal, KeepsItsKeysAfterAStop) {
  PtyOptions options;
  options.input = ChildInput::pipe;
  PtyGame game(options);
  game.wait_for_title();
  game.send("\x1a");  // Ctrl+Z
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); })) << "Ctrl+Z did not stop the game";
  game.terminal.feed("\x1b[H\x1b[2J");
  game.bring_to_foreground();
  game.wait_for_title();
  const termios after_fg = game.slave_settings();
  EXPECT_NE(after_fg.c_lflag & ISIG, 0u) << flags_of(after_fg);
  EXPECT_NE(after_fg.c_lflag & ICANON, 0u) << flags_of(after_fg);
  EXPECT_EQ(after_fg.c_lflag & ECHO, 0u) << flags_of(after_fg);
  game.send("\x1a");
  ASSERT_TRUE(game.pump_until([&] { return game.game_stopped(); }))
      << "the second Ctrl+Z did not stop the game";
  game.bring_to_foreground();
  ASSERT_TRUE(game.pump_until([&] { return !game.game_stopped(); })) << "not continued by fg";
  ASSERT_TRUE(write_everything(game.input_pipe(), std::string(KEYS_FOR_A_WHOLE_GAME, 'z')));
  game.close_input_pipe();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(wait_unless_stopped(game)));
  EXPECT_TRUE(same_settings(game.settings_before, game.slave_settings()));
}

}  // namespace
