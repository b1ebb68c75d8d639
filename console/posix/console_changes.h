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
// standard input that is read ahead. Only the descriptors the program was
// given are touched: no terminal is opened by name.

#include <termios.h>
#include <atomic>

inline constexpr char SHOW_CURSOR[] = "\x1b[?25h";
inline constexpr char HIDE_CURSOR[] = "\x1b[?25l";

// The game's settings for the terminal it reads keys from (a raw mode, as
// full-screen programs call it), made from the ones the terminal had: keys
// one at a time, unechoed, none acted on by the terminal itself (Ctrl+C,
// Ctrl+Z, Ctrl+\, Ctrl+S, ...). A read waits for one byte (VMIN 1, VTIME 0),
// as a full-screen editor's does, so that a shell that reads the terminal
// after a SIGKILL, which nothing can undo, still waits for its input instead
// of seeing its end; the poll looks (FIONREAD) before it reads and so never
// waits.
termios game_terminal_settings(const termios& original);

// The settings for a terminal that only shows the screen: its keys stay the
// shell's (Ctrl+Z stops the job), only their echo is off so that they do
// not land on the game's screen.
termios screen_terminal_settings(const termios& original);

// --- Made at start-up ---

// Sets up each of the two that is a terminal: the game's settings where
// keys are read (standard input, and standard output when it is the same
// terminal), the screen's on an output terminal of its own. Keys already typed stay
// waiting. On failure nothing stays changed, and the result is the errno of
// the call that failed; 0 on success.
int change_terminals(int input_fd, int output_fd);

// The display hid (or showed) the cursor mark on the terminal of output_fd.
void note_cursor_hidden(int output_fd, bool hidden);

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
// cursor mark is shown only if the terminal takes the bytes at once: they go
// to standard output itself, made non-blocking for that one write; the
// settings are put back unless the program is in the background, where
// the terminal is the shell's; when rewind_input, so is the input's offset.
void undo_changes_on_signal(bool rewind_input);

// A stop: the settings from before go back while the program is stopped.
void undo_terminal_changes_for_stop();

// Whether every terminal in the record is in the foreground of this
// process's group (or cannot say), so that its settings may be read and set.
// Async-signal-safe.
bool terminals_in_the_foreground();

// A continue, in the foreground: after a stop the program gave the terminal
// back for, the settings the terminal has now become the ones to put back
// (the user may have run stty meanwhile), whatever they are. After a stop
// it never saw, settings that are still the game's own mean nothing was
// given back, and the originals stand. Then the game's are applied.
void redo_terminal_changes_after_continue(bool after_own_stop);

// Forgets everything, for a test that sets up again in the same process.
void forget_changes();
