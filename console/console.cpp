#include "console/console.h"

#include <cassert>

namespace {
Console* installed_console = nullptr;
}

Console::Console(const ConsoleParts& parts)
    : facts(parts.facts),
      keyboard(parts.facts.input_is_console, parts.facts.enhanced_keyboard, parts.keys, parts.input),
      display_(parts.display),
      output_(parts.output),
      clock_(parts.clock),
      restore_settings_(parts.restore_settings),
      stream_(parts.output) {}

void Console::print(std::string_view bytes, PrintEnd end) {
  if (facts.output_is_console) {
    screen.write_item(bytes, end);
  } else {
    stream_.write_item(bytes, end);
  }
}

void Console::before_key_operation(bool may_wait) {
  if (facts.output_is_console) {
    if (display_ != nullptr) display_->present(screen);
  } else if (may_wait) {
    output_->flush();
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
  if (restore_settings_ != nullptr) restore_settings_();
}

void install_console(Console* console) { installed_console = console; }

Console& the_console() {
  assert(installed_console != nullptr && "no console installed");
  return *installed_console;
}

void shutdown_console() {
  if (installed_console != nullptr) installed_console->shutdown();
}

void clear_screen() { the_console().screen.clear(); }

void locate(int row, int column) {
  if (row < 1 || row > SCREEN_ROWS || column < 1 || column > SCREEN_COLUMNS)
    fatal_error(ErrorCode::illegal_function_call, FaultSite::locate);
  the_console().screen.move_cursor(row, column);
}

void print_text(std::string_view text, PrintEnd end) { the_console().print(text, end); }

void print_number(float value, PrintEnd end) { the_console().print(number_text(value).view(), end); }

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
