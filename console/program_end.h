#pragma once
// The program's two ends: the quiet normal end and the fatal-error report.

#include <string>

inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_FATAL = 255;

// The fatal errors the console services can raise; the value is the code.
enum class ErrorCode {
  illegal_function_call = 5,
  overflow = 6,
  out_of_string_space = 14,
  input_past_end_of_file = 62,
};

// Each place that raises a fatal error, so the report names where it failed
// with a module and an address that are the same from run to run.
enum class FaultSite { locate, join_text, text_storage, round_to_int, wait_key };

// Thrown by end_program and fatal_error once the console is put back; only
// the program's entry (and tests) catch it, to return the status.
struct ProgramEnd {
  int status;
};

const char* error_message(ErrorCode code);

// " in module XXXXXXXX at address SSSS:OOOO" for the place.
std::string fault_location(FaultSite site);

// Ends the program with the status, writing nothing. Never returns.
[[noreturn]] void end_program(int status);

// Reports the error, waits for a key when both ends are the console, and ends
// the program with EXIT_FATAL. Never returns.
[[noreturn]] void fatal_error(ErrorCode code, FaultSite site);
