#include "console/program_end.h"

#include <cstdio>

#include "console/console.h"

namespace {

struct SiteInfo {
  const char* module;  // exactly eight characters
  unsigned segment;
  unsigned offset;
};

SiteInfo site_info(FaultSite site) {
  switch (site) {
    case FaultSite::locate: return {"SCREEN  ", 0x0001, 0x0010};
    case FaultSite::join_text: return {"TEXT    ", 0x0002, 0x0010};
    case FaultSite::text_storage: return {"TEXT    ", 0x0002, 0x0020};
    case FaultSite::round_to_int: return {"NUMBERS ", 0x0003, 0x0010};
    case FaultSite::wait_key: return {"KEYBOARD", 0x0004, 0x0010};
  }
  return {"CONSOLE ", 0x0000, 0x0000};
}

// Idle steps before the key prompt; volatile so the loop is really run.
constexpr unsigned PAUSE_OUTER_STEPS = 200;
constexpr unsigned PAUSE_INNER_STEPS = 1000;

void pause_idle_steps() {
  volatile unsigned counter = 0;
  for (unsigned outer = 0; outer < PAUSE_OUTER_STEPS; ++outer)
    for (unsigned inner = 0; inner < PAUSE_INNER_STEPS; ++inner) counter = counter + 1;
}

}  // namespace

const char* error_message(ErrorCode code) {
  switch (code) {
    case ErrorCode::illegal_function_call: return "Illegal function call";
    case ErrorCode::overflow: return "Overflow";
    case ErrorCode::out_of_string_space: return "Out of string space";
    case ErrorCode::input_past_end_of_file: return "Input past end of file";
  }
  return "Unknown error";
}

std::string fault_location(FaultSite site) {
  const SiteInfo info = site_info(site);
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", info.segment & 0xFFFFu, info.offset & 0xFFFFu);
  return std::string(" in module ") + info.module + " at address " + address;
}

void end_program(int status) {
  shutdown_console();
  throw ProgramEnd{status};
}

void fatal_error(ErrorCode code, FaultSite site) {
  Console& console = the_console();
  console.print("", PrintEnd::new_line);
  console.print(std::string(error_message(code)) + fault_location(site), PrintEnd::new_line);
  if (console.facts.input_is_console && console.facts.output_is_console) {
    console.print("", PrintEnd::new_line);
    console.print("Hit any key to return to system", PrintEnd::stay);
    console.before_key_operation(true);
    pause_idle_steps();
    console.keyboard.discard_waiting();
    console.keyboard.wait_any_keystroke();
    console.keyboard.discard_waiting();
    console.print("", PrintEnd::new_line);
  }
  shutdown_console();
  throw ProgramEnd{EXIT_FATAL};
}
