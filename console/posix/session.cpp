#include "console/posix/session.h"

#include <unistd.h>
#include <cstring>
#include <memory>
#include <new>

#include "console/console.h"
#include "console/posix/fd_io.h"
#include "console/posix/fd_streams.h"
#include "console/posix/signals.h"
#include "console/posix/system_clock.h"
#include "console/posix/terminal_display.h"
#include "console/posix/terminal_keys.h"
#include "console/posix/terminal_modes.h"

namespace {

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;
constexpr int ERROR_FD = 2;

class Session : public SessionEvents {
 public:
  Session();
  void service_signals() override;
  void terminal_lost() override;
  // What every end puts back: the terminal settings, and unread input.
  void restore_settings();

  TerminalModes modes;
  ConsoleFacts facts;
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<TerminalKeys> keys;
  std::unique_ptr<FdByteSink> output;
  std::unique_ptr<FdByteSource> input;
  SystemClock clock;
  std::unique_ptr<Console> console;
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
  console = std::make_unique<Console>(facts, backends, [this] { restore_settings(); });
}

void Session::service_signals() {
  const PendingSignals pending = take_pending_signals();
  if (pending.stop) {
    // Give the terminal back as it was while stopped, and take it again after.
    if (display) display->finish(console->screen);
    modes.restore();
    stop_by_signal();
    modes.reapply();
    if (display) display->invalidate();
  }
  if (pending.resumed) {  // continued after a stop that was not ours to see
    modes.reapply();
    if (display) display->invalidate();
  }
  if (pending.resized && display) {
    display->query_size();
    display->invalidate();
  }
  // Repaint now: the program may be about to wait for a key for a long time.
  if ((pending.stop || pending.resumed || pending.resized) && display) display->present(console->screen);
}

// As a hang-up would: nothing is drawn on a terminal that is gone.
void Session::terminal_lost() { die_by_signal(SIGHUP); }

void Session::restore_settings() {
  modes.restore();
  if (input) input->give_back_unread();
}

// One line on standard error: "jabberquackery: <what><detail>".
void report_failure(const char* what, const char* detail) {
  write_all(ERROR_FD, "jabberquackery: ", 16);
  write_all(ERROR_FD, what, std::strlen(what));
  write_all(ERROR_FD, detail, std::strlen(detail));
  write_all(ERROR_FD, "\n", 1);
}

}  // namespace

int run_console_program(const std::function<void()>& body) {
  std::unique_ptr<Session> session;
  try {
    install_signal_handlers();  // first, so that no signal finds the terminal half set up
    session = std::make_unique<Session>();
    if (const int error = session->modes.set_up(INPUT_FD, OUTPUT_FD); error != 0) {
      report_failure("cannot set up the terminal: ", std::strerror(error));
      return EXIT_FATAL;
    }
  } catch (const std::bad_alloc&) {
    if (session) session->restore_settings();
    report_failure("not enough memory to start", "");
    return EXIT_FATAL;
  }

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
