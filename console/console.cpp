#include "console/console.h"

#include <cassert>
#include <string>
#include <utility>

namespace {

Console* installed_console = nullptr;

// Idle steps before the fatal-error key prompt; volatile so the loop is really run.
constexpr unsigned PAUSE_OUTER_STEPS = 200;
constexpr unsigned PAUSE_INNER_STEPS = 1000;

void pause_idle_steps() {
  volatile unsigned counter = 0;
  for (unsigned outer = 0; outer < PAUSE_OUTER_STEPS; ++outer)
    for (unsigned inner = 0; inner < PAUSE_INNER_STEPS; ++inner) counter = counter + 1;
}

}  // namespace

Console::Console(const ConsoleFacts& console_facts, const Backends& backends,
                 std::function<void()> restore_settings)
    : facts(console_facts),
      keyboard(console_facts.input_is_console, console_facts.enhanced_keyboard, backends.keys,
               backends.input),
      display_(backends.display),
      output_(backends.output),
      clock_(backends.clock),
      restore_settings_(std::move(restore_settings)),
      stream_(backends.output) {}

std::optional<int> Console::run(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    shutdown();
    return end.status;
  } catch (const FatalError& error) {
    report(error);
    shutdown();
    return EXIT_FATAL;
  }
  return std::nullopt;
}

void Console::report(const FatalError& error) {
  print("", PrintEnd::new_line);
  print(std::string(error_message(error.code)) + fault_location(error.site), PrintEnd::new_line);
  if (!facts.input_is_console || !facts.output_is_console) return;
  print("", PrintEnd::new_line);
  print("Hit any key to return to system", PrintEnd::stay);
  before_key_operation(true);
  pause_idle_steps();
  keyboard.discard_waiting();
  keyboard.wait_any_keystroke();
  keyboard.discard_waiting();  // nothing of an extended key is left
  print("", PrintEnd::new_line);
}

void Console::print(std::string_view bytes, PrintEnd end) {
  if (facts.output_is_console) {
    screen.write_item(bytes, end);
  } else {
    stream_.write_item(bytes, end);
  }
}

void Console::print_number(float value, PrintEnd end) {
  const NumberText text = number_text(value);
  if (facts.output_is_console) {
    screen.write_item(text.view(), end);
  } else {
    stream_.write_number(text, end);
  }
}

void Console::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (facts.output_is_console) {
    if (display_ != nullptr) {
      display_->present(screen);
      display_->finish(screen);
    }
  } else {
    output_->flush();
  }
  if (restore_settings_) restore_settings_();
}

void install_console(Console* console) { installed_console = console; }

Console& the_console() {
  assert(installed_console != nullptr && "no console installed");
  return *installed_console;
}

void clear_screen() { the_console().screen.clear(); }

void locate(int row, int column) {
  if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS)
    fatal_error(ErrorCode::illegal_function_call, FaultSite::locate);
  the_console().screen.move_cursor(row, column);
}

void print_text(std::string_view text, PrintEnd end) { the_console().print(text, end); }

void print_number(float value, PrintEnd end) { the_console().print_number(value, end); }

KeyText poll_key() {
  Console& console = the_console();
  console.before_key_operation(false);
  return console.keyboard.poll_key();
}

KeyText wait_key() {
  Console& console = the_console();
  console.before_key_operation(true);
  return console.keyboard.wait_key();
}

float seconds_since_midnight() { return seconds_since_midnight_at(the_console().time_of_day()); }

void reseed_random(double seed) { the_console().random.reseed(seed); }

float next_random() { return the_console().random.next(); }
