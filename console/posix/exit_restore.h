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
// Puts every remembered terminal's settings back, in the reverse order of
// set-up; async-signal-safe, so that the normal ends and a signal's end put
// them back the same way.
void restore_terminals();
// Whether the cursor mark on this terminal is hidden.
void note_cursor_hidden(int fd, bool hidden);
// Where a seekable standard input that is read ahead stands: the offset just
// after the last byte taken is buffer_offset + (*next - buffer), or, while
// the buffer is being refilled (and no byte can be taken),
// offset_while_refilling. All of it may be read by a signal handler.
struct InputPosition {
  const std::atomic<const unsigned char*>* next = nullptr;
  const unsigned char* buffer = nullptr;
  std::atomic<long long> buffer_offset{0};
  std::atomic<int> refilling{0};
  std::atomic<long long> offset_while_refilling{0};

  long long taken_end() const;
};
void remember_input(int fd, const InputPosition* position);

// Shows the cursor if it is hidden, puts the terminal settings back (in the
// reverse order of set-up) and, when rewind_input, puts a seekable standard
// input's offset back after the last byte taken. Draws nothing else.
void restore_on_signal_exit(bool rewind_input);
