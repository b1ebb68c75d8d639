#include "console/console.h"

#include <utility>

namespace {

// The fatal-error prompt's pause: a fixed count of idle steps, 200 x 1000,
// not a time, so it lasts as long as the machine takes to count them. It
// lets a player who was still pressing keys stop before the keys waiting
// are thrown away, so that the prompt is answered by a key pressed for it.
// The counter is volatile so that the compiler keeps every step.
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

int Console::run(const std::function<void()>& body) {
  int status = EXIT_NORMAL;  // body returned: the game's own end
  try {
    body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const FatalError& error) {
    report(error);
    status = EXIT_FATAL;
  }
  shutdown();
  return status;
}

void Console::report(const FatalError& error) {
  print("", PrintEnd::new_line);
  print(fault_report(error).view(), PrintEnd::new_line);
  if (!facts.input_is_console || !facts.output_is_console) return;
  print("", PrintEnd::new_line);
  print("Hit any key to return to system", PrintEnd::stay);
  present_screen();
  pause_idle_steps();
  keyboard.discard_waiting();
  keyboard.wait_any_keystroke();
  keyboard.discard_waiting();  // nothing of an extended key is left
  print("", PrintEnd::new_line);
}

void Console::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (facts.output_is_console) {
    if (display_ != nullptr) {
      display_->present(screen);
      display_->hand_back(screen);
    }
  } else {
    output_->flush();
  }
  if (restore_settings_) restore_settings_();
}

void install_console(Console* console) { console_detail::installed_console = console; }

void clear_screen() { the_console().screen.clear(); }

KeyText wait_key() {
  Console& console = the_console();
  console.present_screen();
  return console.keyboard.wait_key();
}

float seconds_since_midnight() { return seconds_since_midnight_at(the_console().time_of_day()); }

void reseed_random(double seed) { the_console().random.reseed(seed); }

float next_random() { return the_console().random.next(); }
