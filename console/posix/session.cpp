#include "console/posix/session.h"

#include <unistd.h>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "console/posix/coverage.h"
#include "console/posix/fd_io.h"
#include "console/posix/fd_streams.h"
#include "console/posix/signal_record.h"
#include "console/posix/signals.h"
#include "console/posix/system_clock.h"
#include "console/posix/terminal_display.h"
#include "console/posix/terminal_hold.h"
#include "console/posix/terminal_keys.h"

// The ends of the program, all of them: what triggers each, its exit status,
// and what it undoes. The undoing is the terminal holder's (terminal_hold.h),
// read by every end. run_console_program below runs the first seven; the
// ending handlers (signals.cpp) the ending signal; the keys' wrapper below
// the terminal lost; the loop's servicing of the signals (Session) the stop.
//
//   normal end     run_game returns, or redirected input ends in a round.
//                  0. The screen is brought up to date and its cursor mark
//                  shown, the settings put back, unread input given back.
//   write error    A normal end after output that could not be written (a
//                  full disk, a closed standard output; a reader that went
//                  away is no error). 1, and "jabberquackery: write error:
//                  <reason>" on standard error. Undoes as the normal end.
//   fatal error    fatal_error. 255, after its report. Undoes as the normal end.
//   out of memory  No memory for the game's texts. 255, "jabberquackery: out
//                  of memory". Undoes as the normal end.
//   internal error An exception nothing expected. 255, "jabberquackery:
//                  internal error". Undoes as the normal end.
//   no terminal    The terminal cannot be set up. 255, "jabberquackery: cannot
//                  set up the terminal: <reason>". Nothing was changed.
//   no memory to start  Memory runs out before the game. 255, "jabberquackery:
//                  not enough memory to start". The settings put back.
//   ending signal  Any signal whose default action ends the process. Dies of
//                  it. In its handler: the cursor mark shown at the start of
//                  the line below what was drawn if the terminal takes the
//                  bytes at once, the settings put back, unread input given
//                  back (not after a fault of the program's own).
//   terminal lost  The terminal keys are read from hangs up or cannot be
//                  read. Dies of SIGHUP, as a hang-up would; undoes as an
//                  ending signal, and draws nothing more.
//   stop           SIGTSTP, SIGTTIN or SIGTTOU, or a key read from the
//                  background, which stops the program by SIGTTIN as the
//                  kernel stops any program: an end that comes back. The
//                  cursor mark shown, the settings put back; on continue, in
//                  the foreground, the terminal is taken again and repainted.
//
// The exit status of a normal end whose output could not all be written.
constexpr int EXIT_WRITE_ERROR = 1;

namespace {

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;
constexpr int ERROR_FD = 2;

class Session;

// The backends the console is given wrap those of console/posix: each
// keyboard operation and each frame starts with the session's servicing of
// the signals, and a wait woken by one, a write's wait for room included,
// comes back here to service it.
class SessionDisplay final : public Display {
 public:
  explicit SessionDisplay(Session& session) : session_(session) {}
  void present(Screen& screen) override;
  void hand_back(const Screen& screen) override;

 private:
  Session& session_;
};

class SessionKeys final : public KeystrokeSource {
 public:
  explicit SessionKeys(Session& session) : session_(session) {}
  bool poll(Keystroke& keystroke) override;
  Keystroke wait() override;
  void discard_waiting() override;

 private:
  Session& session_;
};

class SessionInput final : public FdByteSource {
 public:
  SessionInput(int fd, Session& session) : FdByteSource(fd), session_(session) {}

 protected:
  int underflow() override;

 private:
  Session& session_;
};

class Session {
 public:
  Session();

  // The one place that acts on the signals the handlers recorded: at the
  // start of each keyboard operation, and after a wait they woke.
  void service_signals() {
    if (signal_pending()) [[unlikely]]
      act_on_signals();
  }
  // Before a wait for input: the output so far goes out, so that a program
  // at the other end sees each prompt before it has to answer.
  void about_to_wait() {
    if (output) output->flush();
  }
  // The terminal keys are read from is gone: the end as on a hang-up.
  [[noreturn]] void end_with_the_terminal_lost() { die_by_signal(SIGHUP); }

  ConsoleFacts facts;
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<TerminalKeys> keys;
  std::unique_ptr<FdByteSink> output;
  std::unique_ptr<SessionInput> input;
  SessionDisplay session_display{*this};
  SessionKeys session_keys{*this};
  SystemClock clock;
  std::unique_ptr<Console> console;

 private:
  void act_on_signals();
  // A stop that waits: the terminal given back, the program stopped, the
  // terminal taken again.
  void stop_here();
  // After a continue: the screen's size, and all of it drawn again.
  void after_taking_the_terminal_again();
};

Session::Session() {
  facts.input_is_console = ::isatty(INPUT_FD) == 1;
  facts.output_is_console = ::isatty(OUTPUT_FD) == 1;
  facts.enhanced_keyboard = facts.input_is_console;  // a terminal's keys include the grey ones

  if (facts.output_is_console) {
    display = std::make_unique<TerminalDisplay>(output_descriptor(OUTPUT_FD));
    display->query_size();
  } else {
    output = std::make_unique<FdByteSink>(output_descriptor(OUTPUT_FD));
  }
  if (facts.input_is_console) {
    keys = std::make_unique<TerminalKeys>(keys_descriptor(INPUT_FD));
  } else {
    input = std::make_unique<SessionInput>(INPUT_FD, *this);
  }
  const Backends backends{display ? &session_display : nullptr, output.get(), keys ? &session_keys : nullptr,
                          input.get(), &clock};
  console = std::make_unique<Console>(facts, backends, give_back_at_end);
}

void Session::act_on_signals() {
  // Until no signal is left: one that comes while others are serviced (a
  // stop right after a resize, say) must not wait for the next key.
  while (signal_pending()) {
    const PendingSignals pending = take_pending_signals();
    bool taken_again = false;
    // A stop that a continue has cancelled before this look changes nothing.
    if (stop_waiting()) {
      stop_here();
      taken_again = true;
    } else if (pending.resumed) {
      take_back_after_unseen_stop();  // after a stop that was not ours to see
      after_taking_the_terminal_again();
      taken_again = true;
    }
    if (pending.resized && display) {
      display->query_size();
      display->invalidate();
    }
    // Repaint now: the program may be about to wait for a key for a long time.
    if ((taken_again || pending.resized) && display) display->present(console->screen);
  }
}

void Session::stop_here() {
  if (display) display->hand_back_for_stop(console->screen);
  give_back_for_stop();
  let_the_stop_in();
  take_back_after_stop();
  after_taking_the_terminal_again();
}

void Session::after_taking_the_terminal_again() {
  if (display) {
    display->query_size();  // the window may have been resized while the shell had it
    display->invalidate();
  }
}

void SessionDisplay::present(Screen& screen) {
  // With keys from elsewhere, no look at input sees a stop: a frame looks.
  if (!session_.keys) look_for_a_stop();
  do {
    session_.service_signals();
    session_.display->present(screen);
  } while (session_.display->cut_short());
}

void SessionDisplay::hand_back(const Screen& screen) {
  session_.display->hand_back(screen);
  // Cut short by a stop (output suspended, say): once continued, the
  // screen is drawn again, and handed back again.
  while (session_.display->cut_short()) {
    present(session_.console->screen);
    session_.display->hand_back(screen);
  }
}

bool SessionKeys::poll(Keystroke& keystroke) {
  session_.service_signals();
  if (session_.keys->poll(keystroke)) return true;
  if (session_.keys->lost()) session_.end_with_the_terminal_lost();
  return false;
}

Keystroke SessionKeys::wait() {
  TerminalKeys& keys = *session_.keys;
  for (;;) {
    session_.service_signals();
    Keystroke keystroke;
    if (keys.poll(keystroke)) return keystroke;
    if (keys.lost()) session_.end_with_the_terminal_lost();
    session_.about_to_wait();
    if (keys.wait_for_input() == WaitResult::gone) {
      if (keys.settle(keystroke)) return keystroke;
      session_.end_with_the_terminal_lost();
    }
  }
}

void SessionKeys::discard_waiting() {
  session_.keys->discard_waiting();
  if (session_.keys->lost()) session_.end_with_the_terminal_lost();
}

int SessionInput::underflow() {
  for (;;) {
    session_.service_signals();
    session_.about_to_wait();
    switch (refill()) {
      case Refill::filled: return take_first_byte();
      case Refill::ended: return END;
      case Refill::woken: break;
    }
  }
}

// One line on standard error: "jabberquackery: <what><detail>". No
// allocation: it also reports that memory ran out.
void report_failure(const char* what, const char* detail) {
  write_all(ERROR_FD, "jabberquackery: ", 16);
  write_all(ERROR_FD, what, std::strlen(what));
  write_all(ERROR_FD, detail, std::strlen(detail));
  write_all(ERROR_FD, "\n", 1);
}

// Memory that runs out before the game runs ends the program here, at the
// failed allocation: throwing bad_alloc could itself need memory that is not
// there, and the C++ runtime would then abort.
void out_of_memory_at_start() {
  give_back_at_end();
  report_failure("not enough memory to start", "");
  save_coverage_counters();
  ::_exit(EXIT_FATAL);
}

}  // namespace

int run_console_program(const std::function<void()>& body) {
  install_signal_handlers();  // first, so that no signal finds the terminal half set up
  const std::new_handler before = std::set_new_handler(out_of_memory_at_start);
  if (const int error = take_the_terminals(INPUT_FD, OUTPUT_FD); error != 0) {
    report_failure("cannot set up the terminal: ", std::strerror(error));
    return EXIT_FATAL;
  }
  // After the terminals: the keys and the screen use the program's own
  // descriptions of them where it could open them.
  const std::unique_ptr<Session> session = std::make_unique<Session>();
  std::set_new_handler(before);  // from here on a failed allocation is the game's to report

  Console& console = *session->console;
  install_console(&console);
  int status = EXIT_NORMAL;
  try {
    status = console.run(body);
  } catch (const std::bad_alloc&) {
    console.shutdown();
    report_failure("out of memory", "");
    status = EXIT_FATAL;
  } catch (...) {
    // Nothing should get here; if anything does, the terminal still comes back.
    console.shutdown();
    report_failure("internal error", "");
    status = EXIT_FATAL;
  }
  install_console(nullptr);
  if (session->output && session->output->write_error() != 0) {
    report_failure("write error: ", std::strerror(session->output->write_error()));
    if (status == EXIT_NORMAL) status = EXIT_WRITE_ERROR;
  }
  return status;
}
