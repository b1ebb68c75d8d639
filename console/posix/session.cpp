#include "console/posix/session.h"

#include <unistd.h>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "console/posix/console_changes.h"
#include "console/posix/coverage.h"
#include "console/posix/fd_io.h"
#include "console/posix/fd_streams.h"
#include "console/posix/signals.h"
#include "console/posix/system_clock.h"
#include "console/posix/terminal_display.h"
#include "console/posix/terminal_keys.h"

namespace {

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;
constexpr int ERROR_FD = 2;

class Session : public SessionEvents {
 public:
  Session();
  void service_signals() override;
  void terminal_lost() override;

  ConsoleFacts facts;
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<TerminalKeys> keys;
  std::unique_ptr<FdByteSink> output;
  std::unique_ptr<FdByteSource> input;
  SystemClock clock;
  std::unique_ptr<Console> console;

 private:
  // After a continue: the terminal as it is now, its settings and its size.
  void take_the_terminal_again();
  bool servicing_ = false;
};

Session::Session() {
  facts.input_is_console = ::isatty(INPUT_FD) == 1;
  facts.output_is_console = ::isatty(OUTPUT_FD) == 1;
  facts.enhanced_keyboard = facts.input_is_console;  // a terminal's keys include the grey ones

  if (facts.output_is_console) {
    display = std::make_unique<TerminalDisplay>(OUTPUT_FD, this);
    display->query_size();
  } else {
    output = std::make_unique<FdByteSink>(OUTPUT_FD);
  }
  if (facts.input_is_console) {
    keys = std::make_unique<TerminalKeys>(INPUT_FD, this);
  } else {
    input = std::make_unique<FdByteSource>(INPUT_FD, output.get(), this);
  }
  const Backends backends{display.get(), output.get(), keys.get(), input.get(), &clock};
  console = std::make_unique<Console>(facts, backends, undo_changes_at_end);
}

void Session::service_signals() {
  if (servicing_) return;  // the loop below looks at the flags again
  servicing_ = true;
  // Until no signal is left: one that comes while others are serviced (a
  // stop right after a resize, say) must not wait for the next key.
  while (signal_pending()) {
    const PendingSignals pending = take_pending_signals();
    if (pending.stop != 0) {
      // Give the terminal back as it was while stopped, and take it again after.
      if (display) display->finish(console->screen);
      undo_terminal_changes_for_stop();
      stop_by_signal(pending.stop);
      take_the_terminal_again();
    }
    if (pending.resumed) take_the_terminal_again();  // after a stop that was not ours to see
    if (pending.resized && display) {
      display->query_size();
      display->invalidate();
    }
    // Repaint now: the program may be about to wait for a key for a long time.
    if ((pending.stop != 0 || pending.resumed || pending.resized) && display)
      display->present(console->screen);
  }
  servicing_ = false;
}

void Session::take_the_terminal_again() {
  redo_terminal_changes_after_continue();
  if (display) {
    display->query_size();  // the window may have been resized while the shell had it
    display->invalidate();
  }
}

// As a hang-up would: nothing is drawn on a terminal that is gone.
void Session::terminal_lost() { die_by_signal(SIGHUP); }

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
  undo_changes_at_end();
  report_failure("not enough memory to start", "");
  save_coverage_counters();
  ::_exit(EXIT_FATAL);
}

}  // namespace

int run_console_program(const std::function<void()>& body) {
  install_signal_handlers();  // first, so that no signal finds the terminal half set up
  const std::new_handler before = std::set_new_handler(out_of_memory_at_start);
  const std::unique_ptr<Session> session = std::make_unique<Session>();
  if (const int error = change_terminals(INPUT_FD, OUTPUT_FD); error != 0) {
    report_failure("cannot set up the terminal: ", std::strerror(error));
    return EXIT_FATAL;
  }
  std::set_new_handler(before);  // from here on a failed allocation is the game's to report

  Console& console = *session->console;
  install_console(&console);
  int status = EXIT_NORMAL;
  try {
    status = console.run(body).value_or(EXIT_NORMAL);  // returning is the normal end
    console.shutdown();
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
  return status;
}
