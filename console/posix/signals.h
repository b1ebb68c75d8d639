#pragma once
// The signal handlers. They record and route; the terminal's holder
// (terminal_hold.h) does what a signal asks of the terminal.
//
// - Every signal whose default action ends the process ends it in its
//   handler, after the holder has put back what start-up changed, whatever
//   the program was doing, a blocked write included; then it dies of that
//   signal with its default action, a core dump where the system makes one.
//   Ctrl+C and Ctrl+\ typed on a terminal whose keys still raise signals (a
//   terminal the game does not read keys from) are ignored; the same signals
//   sent by another process keep their meaning.
// - A continue and a resize are recorded (signal_record.h), and the
//   program's loop acts on them (session.cpp) at the start of each keyboard
//   operation and whenever a wait is woken by one.
// - The stop signals are the holder's: their default action while nothing
//   of the terminal is held, looked for in the kernel while it is.

// Installs the handlers (leaving alone the signals that were ignored when
// the program started, as nohup leaves them) and ignores SIGPIPE.
void install_signal_handlers();

// Ends the process by the signal with its default action, after putting
// back what start-up changed, as an ending handler does.
[[noreturn]] void die_by_signal(int signal_number);
