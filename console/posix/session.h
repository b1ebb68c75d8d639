#pragma once
// Start-up and the end of the program on a POSIX system: the console facts,
// the terminal settings, the signals, and the backends of the console. The
// program's ends are listed in session.cpp, beside the code that runs them.

#include <functional>

// Runs body on the prepared console and returns the exit status: the one
// end_program or fatal_error was given, or that of a write error. A signal
// that ends the program ends the process in its handler.
int run_console_program(const std::function<void()>& body);
