/*
 * Both ends of the program are thrown as plain structs, so the stack unwinds to whoever catches
 * them. A FatalError becomes one line of report through two lookups: its code gives the message,
 * its site the module and address.
 */
#include "console/program_end.h"

#include <algorithm>
#include <cstdio>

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
  // Reached only by a value outside the enum; with no default case above, compilers can warn when
  // a new site is left out.
  return {"CONSOLE ", 0x0000, 0x0000};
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

FaultReport fault_report(const FatalError& error) {
  const SiteInfo info = site_info(error.site);
  FaultReport report;
  // An overflow at round_to_int gives "Overflow in module NUMBERS  at address 0003:0010"; the
  // masks keep each half of the address at four digits.
  const int length =
      std::snprintf(report.bytes, sizeof report.bytes, "%s in module %s at address %04X:%04X",
                    error_message(error.code), info.module, info.segment & 0xFFFFu, info.offset & 0xFFFFu);
  // snprintf counts what it would have written; the buffer holds at most CAPACITY - 1 of it.
  report.length = length <= 0 ? 0 : std::min(static_cast<std::size_t>(length), FaultReport::CAPACITY - 1);
  return report;
}

void end_program(int status) { throw ProgramEnd{status}; }

void fatal_error(ErrorCode code, FaultSite site) { throw FatalError{code, site}; }
