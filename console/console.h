#pragma once
// The console the game runs on: one instance of each service for the run,
// wired to backends (a terminal, redirected streams, or in-memory fakes),
// and the operations the game calls.

#include <cstdint>
#include <string_view>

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

// Shows the grid somewhere.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what is shown up to date with the grid.
  virtual void present(Screen& screen) = 0;
  // The end of the screen's run: the cursor mark is shown at the grid's cursor.
  virtual void finish(const Screen& screen) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
};

struct ConsoleParts {
  ConsoleFacts facts;
  Display* display = nullptr;       // used when output is the console
  ByteSink* output = nullptr;       // used when it is not
  KeystrokeSource* keys = nullptr;  // used when input is the console
  ByteSource* input = nullptr;      // used when it is not
  Clock* clock = nullptr;
  void (*restore_settings)() = nullptr;  // puts back what start-up changed
};

class Console {
 public:
  explicit Console(const ConsoleParts& parts);

  const ConsoleFacts facts;
  Screen screen;
  Keyboard keyboard;
  RandomGenerator random;

  void print(std::string_view bytes, PrintEnd end);
  // Sends pending output ahead of a keyboard operation.
  void before_key_operation(bool may_wait);
  // The end of the run: output sent, cursor shown, settings put back. Once only.
  void shutdown();
  TimeOfDay time_of_day() { return clock_->time_of_day(); }

 private:
  Display* display_;
  ByteSink* output_;
  Clock* clock_;
  void (*restore_settings_)();
  StreamPrinter stream_;
  bool shut_down_ = false;
};

// The one console of the run; the program's entry (or a test) installs it.
void install_console(Console* console);
Console& the_console();
// Shuts the installed console down, if there is one.
void shutdown_console();

// --- The operations the game uses ---

void clear_screen();
void locate(int row, int column);
void print_text(std::string_view text, PrintEnd end);
void print_number(float value, PrintEnd end);

KeyText poll_key();
KeyText wait_key();

float seconds_since_midnight();
void reseed_random(double seed);
float next_random();
