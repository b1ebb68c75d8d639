#pragma once
// What the program puts back when a signal ends it: the terminal settings
// from before start-up, the cursor mark, and the offset of a seekable
// standard input. Kept in fixed storage, so that a signal handler may use it
// at any moment; restore_on_signal_exit only makes async-signal-safe calls.

#include <termios.h>
#include <atomic>

// The settings a terminal had before start-up changed anything.
void remember_terminal(int fd, const termios& original);
void forget_terminals();
// Whether the game's settings are (or are being) applied, so the originals
// need putting back.
void note_terminal_settings_applied(bool applied);
// Whether the cursor mark on this terminal is hidden.
void note_cursor_hidden(int fd, bool hidden);
// The file offset just after the last byte of standard input taken.
void remember_input_offset(int fd, const std::atomic<long long>* taken_end);

// Shows the cursor if it is hidden, puts the terminal settings back (in the
// reverse order of set-up) and, when rewind_input, puts a seekable standard
// input's offset back after the last byte taken. Draws nothing else.
void restore_on_signal_exit(bool rewind_input);
