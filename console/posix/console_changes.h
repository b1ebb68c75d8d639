#pragma once
// What the program changes on the console, each change beside its undo, in
// one record of fixed storage that every end reads: the normal end and a
// fatal error, the end by a signal, and a stop (which is an end that comes
// back). A signal handler may read the record at any moment, so it holds no
// pointer to anything that is freed and uses no allocation.
//
// The changes: the terminal settings of standard input and output (the
// originals are read before any is changed, so one terminal opened twice is
// saved as it was), the hidden cursor mark, and the offset of a seekable
// standard input that is read ahead.

#include <termios.h>
#include <atomic>

inline constexpr char SHOW_CURSOR[] = "\x1b[?25h";
inline constexpr char HIDE_CURSOR[] = "\x1b[?25l";

// The game's settings made from the ones the terminal had: keys one at a
// time, unechoed, none acted on by the terminal itself (Ctrl+C, Ctrl+Z,
// Ctrl+\, Ctrl+S, ...), a read that returns at once.
termios game_terminal_settings(const termios& original);

// --- Made at start-up ---

// Sets up each of the two that is a terminal; keys already typed stay
// waiting. On failure nothing stays changed, and the result is the errno of
// the call that failed; 0 on success.
int change_terminals(int input_fd, int output_fd);

// The display hid (or showed) the cursor mark on the output terminal.
void note_cursor_hidden(bool hidden);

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

// Whether anything of the terminal is held: a stop must give it back first.
bool terminal_held();

// --- Undone by the ends ---

// The normal end and a fatal error, after the display has shown the cursor:
// the settings from before start-up, and a seekable input's offset right
// after the last byte taken. Harmless to call more than once.
void undo_changes_at_end();

// The end by a signal: async-signal-safe, and nothing in it waits. The
// cursor mark is shown only if the terminal takes the bytes at once (they go
// through a file description of the record's own, opened non-blocking); the
// settings are put back; when rewind_input, so is the input's offset.
void undo_changes_on_signal(bool rewind_input);

// A stop: the settings from before go back while the program is stopped.
void undo_terminal_changes_for_stop();

// A continue: the settings as the terminal has them now become the ones to
// put back (the user may have run stty meanwhile), unless they are still the
// game's own (a stop the program did not see); then the game's are applied.
void redo_terminal_changes_after_continue();

// Forgets everything, for a test that sets up again in the same process.
void forget_changes();
