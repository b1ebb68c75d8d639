#pragma once
// The console the game runs on: one instance of each service for the run,
// wired to backends (a terminal, redirected streams, or in-memory fakes),
// and the operations the game calls.
//
// The operations of a round's poll are inline, with the redirected path
// falling straight through: it is on the redirected poll's budget
// (bench/README.md).

#include <cassert>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/backends.h"
#include "console/keyboard.h"
#include "console/number_text.h"
#include "console/numbers.h"
#include "console/program_end.h"
#include "console/screen.h"
#include "console/stream_printer.h"
#include "console/text.h"

// Fixed at start-up for the whole run.
struct ConsoleFacts {
  bool input_is_console = true;
  bool output_is_console = true;
  bool enhanced_keyboard = true;
};

// The backends a console draws on, reads from and tells the time by. Only
// those its facts call for are used: the display when output is the
// console, the sink when it is not; the keys when input is the console, the
// byte source when it is not.
struct Backends {
  Display* display = nullptr;
  ByteSink* output = nullptr;
  KeystrokeSource* keys = nullptr;
  ByteSource* input = nullptr;
  Clock* clock = nullptr;
};

class Console {
 public:
  // restore_settings puts back what start-up changed; it runs at the end.
  Console(const ConsoleFacts& facts, const Backends& backends, std::function<void()> restore_settings);

  const ConsoleFacts facts;
  Screen screen;
  Keyboard keyboard;
  RandomGenerator random;

  // Runs body (the game) to its end and returns the exit status: EXIT_NORMAL
  // when body returns or end_program is called, EXIT_FATAL after a fatal
  // error's report. end_program's and fatal_error's requests come up to
  // here, where the report is made and the console shut down. (The ends
  // that come from outside the game, signals among them, are the
  // platform's: console/posix/session.cpp lists them all.)
  int run(const std::function<void()>& body);

  // Inline, with the printer's fast paths: every poll prints two items. The
  // console's branches are marked unlikely so that the redirected path, which
  // is pure computation, falls straight through; on the console, each poll
  // costs a write to the terminal and a look at its input, and one jump more
  // is nothing.
  void print(std::string_view bytes, PrintEnd end) {
    if (facts.output_is_console) [[unlikely]] {
      screen.write_item(bytes, end);
    } else {
      stream_.write_item(bytes, end);
    }
  }
  void print_number(float value, PrintEnd end) {
    if (facts.output_is_console) [[unlikely]] {
      screen.write_item(number_text(value).view(), end);
    } else {
      stream_.write_number(value, end);
    }
  }
  // Brings the display up to date with the grid, when output is the
  // console; every keyboard operation starts with it. (Redirected output is
  // flushed by the input's side, which alone knows when a read will wait.)
  // Inline, as every poll passes here.
  void present_screen() {
    if (facts.output_is_console) [[unlikely]] {
      if (display_ != nullptr) display_->present(screen);
    }
  }
  // The end of the run: output sent, cursor shown, settings put back. Once only.
  void shutdown();
  TimeOfDay time_of_day() { return clock_->time_of_day(); }

 private:
  // Writes the fatal-error report and, when both ends are the console,
  // waits for the key that answers it.
  void report(const FatalError& error);

  Display* display_;
  ByteSink* output_;
  Clock* clock_;
  std::function<void()> restore_settings_;
  StreamPrinter stream_;
  bool shut_down_ = false;
};

// The one console of the run; the program's entry (or a test) installs it.
void install_console(Console* console);
namespace console_detail {
inline Console* installed_console = nullptr;
}
inline Console& the_console() {
  assert(console_detail::installed_console != nullptr && "no console installed");
  return *console_detail::installed_console;
}

// --- The operations the game uses ---
// Those of a round's poll are inline, so that a poll is one stretch of code.

void clear_screen();

inline void locate(int row, int column) {
  if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS)
    fatal_error(ErrorCode::illegal_function_call, FaultSite::locate);
  the_console().screen.move_cursor(row, column);
}

inline void print_text(std::string_view text, PrintEnd end) { the_console().print(text, end); }
inline void print_number(float value, PrintEnd end) { the_console().print_number(value, end); }

inline KeyText poll_key() {
  Console& console = the_console();
  console.present_screen();
  return console.keyboard.poll_key();
}
KeyText wait_key();

float seconds_since_midnight();
void reseed_random(double seed);
float next_random();
