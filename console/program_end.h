#pragma once
// The game's two ends: the quiet normal end and the fatal errors. Both are
// raised where they happen and carried up to the top of the console
// (Console::run), which makes the report, shuts the console down and
// returns the status; nothing between catches them. The program's whole
// list of ends, those from outside the game included, is in
// console/posix/session.cpp.

#include "console/fixed_text.h"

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

// What end_program raises: the program ends with the status, writing nothing.
struct ProgramEnd {
  int status;
};

// What fatal_error raises: the program reports the error and ends with EXIT_FATAL.
struct FatalError {
  ErrorCode code;
  FaultSite site;
};

const char* error_message(ErrorCode code);

// The report's line: "<message> in module XXXXXXXX at address SSSS:OOOO".
// Formed in a buffer of its own, as the report may be of memory that ran out.
using FaultReport = FixedText<96>;
FaultReport fault_report(const FatalError& error);

// Ends the program with the status. Never returns.
[[noreturn]] void end_program(int status);

// Ends the program with the report of the error. Never returns.
[[noreturn]] void fatal_error(ErrorCode code, FaultSite site);
