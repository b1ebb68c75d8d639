#pragma once
// The terminal, held by this one module: what the program changes on it,
// each change beside its undo, the state it is in, and every transition
// between the states. The record is fixed storage that a signal handler may
// read at any moment: no pointer to anything freed, no allocation.
//
// The changes: the terminal settings of standard input and output (the
// originals are read before any is changed, so one terminal opened twice is
// saved as it was), the hidden cursor mark, and the offset of a seekable
// standard input that is read ahead. No terminal is opened by name; where
// it can, the program opens its own description of the terminal it was
// given (through /proc/self/fd), non-blocking, so that it never changes the
// flags of one it shares with the shell.
//
// The states:
//
//   not_held         nothing of a terminal is the program's: before set-up,
//                    or standard input and output are both redirected.
//   held             the game's settings are on and its screen drawn. The
//                    stop signals stay blocked in the kernel, and every look
//                    at input and every wait looks for one pending too
//                    (without taking it, through a signalfd), so that a
//                    continue that comes before the program acts on a stop
//                    cancels it in the kernel, as for any program.
//   given_back_for_stop  the originals are back; the stop is let in, and
//                    the kernel stops the program if it is still pending.
//   waiting_for_the_foreground  continued in the background: nothing of the
//                    terminal is read or set until the shell hands it back.
//   ended            put back for good, by the normal end or a signal.
//
// When no descriptor is spare for the signalfd (`ulimit -n 4`), a held stop
// is taken by a handler instead, which records it for the loop, and the
// loop stops the program by sending the stop again unless a continue came.

#include <poll.h>
#include <termios.h>
#include <atomic>

inline constexpr char SHOW_CURSOR[] = "\x1b[?25h";
inline constexpr char HIDE_CURSOR[] = "\x1b[?25l";

enum class TerminalState : int { not_held, held, given_back_for_stop, waiting_for_the_foreground, ended };

// The game's settings for the terminal it reads keys from (a raw mode, as
// full-screen programs call it), made from the ones the terminal had: keys
// one at a time, unechoed, none acted on by the terminal itself (Ctrl+C,
// Ctrl+Z, Ctrl+\, Ctrl+S, ...). A read waits for one byte (VMIN 1, VTIME 0),
// as a full-screen editor's does, so that a shell that reads the terminal
// after a SIGKILL, which nothing can undo, still waits for its input instead
// of seeing its end; the program's own reads never wait (terminal_keys.h).
termios game_terminal_settings(const termios& original);

// The settings for a terminal that only shows the screen: its keys stay the
// shell's (Ctrl+Z stops the job), only their echo is off so that they do
// not land on the game's screen.
termios screen_terminal_settings(const termios& original);

TerminalState terminal_state();

// --- Start-up: not_held -> held ---

// Takes each of the two that is a terminal: the game's settings where keys
// are read (standard input, and standard output when it is the same
// terminal), the screen's on an output terminal of its own. Reading the
// settings, recording them as the ones to put back and applying the game's
// is one step that no signal splits. Keys already typed stay waiting. On
// failure nothing stays changed, and the result is the errno of the call
// that failed; 0 on success.
int take_the_terminals(int input_fd, int output_fd);

// The descriptor to read keys from, or to draw on or write output to: the
// program's own non-blocking one for that terminal (or, with a terminal
// held, for the pipe of output) where it has one, else the one given.
int keys_descriptor(int given_fd);
int output_descriptor(int given_fd);

// The display hid or showed the cursor mark, and the lowest row of the
// terminal it has drawn on so far (0: none): every end by a signal leaves
// the cursor at the start of the line below it.
void note_cursor_hidden(int output_fd);
void note_cursor_shown();
void note_drawn_down_to(int row);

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

// --- Looks and waits, which see a pending stop ---

// One look at input that never waits: bytes wait to be read, nothing does,
// or the terminal hung up. A stop found pending is left for the loop
// (signal_pending() turns true), and no byte is read before it.
enum class InputLook { bytes, nothing, gone };
InputLook look_at_input(int fd);
// The same look for a stop alone, where the keys are not the terminal's.
void look_for_a_stop();

// A read of the keys' terminal that failed with EIO. From the background
// the kernel refuses such a read, rather than stopping the program by
// SIGTTIN, because the stops are held blocked: the program then sends
// itself the SIGTTIN the kernel would have sent and leaves it for the loop,
// and true says that nothing is lost. False where the kernel refuses the
// read to any program: a hang-up, the read in the foreground, SIGTTIN
// ignored, or an orphaned group, which the SIGTTIN sent last did not stop
// (no continue has come since).
bool stop_for_a_read_in_the_background(int fd);

// What a wait for a descriptor came back with.
enum class WaitResult {
  ready,  // the descriptor is ready (or its time ran out: look again)
  woken,  // a signal or a stop came: service it, then look again
  gone,   // the descriptor hung up or is not valid
};

// Waits until fd has one of events, a recorded signal or a stop comes, or
// timeout_ms passes (-1: no limit). Race-free by the signal mask, not by a
// self-pipe: the recorded signals are blocked while the flag is looked at,
// and ppoll lets them in atomically for the wait itself, so one that comes
// between the look and the wait stays pending and makes ppoll return at once.
WaitResult wait_for(int fd, short events, int timeout_ms);

// Writes everything to the program's own non-blocking descriptor, waiting
// for room as wait_for waits: false if a signal or a stop came while it
// waited (the rest is not written). What a hung-up terminal does not take
// is dropped.
bool write_waking(int fd, const char* data, std::size_t size);

// A wait for room on redirected output, as fd_io.h's wait_for_room, except
// that a stop that comes meanwhile is acted on here: with the output not on
// a terminal there is no screen to hand back, only the settings. 0, or the
// errno to give up with.
int wait_for_room_acting_on_stops(int fd);

// Writes what the terminal takes at once, and drops the rest; never waits.
void write_at_once(int fd, const char* data, std::size_t size);

// The hand-back before a stop: when the terminal has not yet taken the
// frames before it (a window that reads behind), those are dropped first in
// the foreground, since the screen is drawn again whole on continue; then
// what the terminal takes at once is written. Never waits.
void write_before_a_stop(int fd, const char* data, std::size_t size);

// --- Stops: held -> given_back_for_stop -> held ---

// Whether a stop waits to be acted on: pending, and no continue has cancelled it.
bool stop_waiting();
// held -> given_back_for_stop: the originals go back at once, without
// waiting for output to drain; not in the background, where the terminal is
// the shell's.
void give_back_for_stop();
// Lets the waiting stop in: the kernel stops the program here if the stop is
// still pending, and this returns once it is continued (or at once if a
// continue has cancelled it). The continue is the stop's own.
void let_the_stop_in();
// given_back_for_stop -> (waiting_for_the_foreground ->) held: the settings
// the terminal has now become the ones to put back (the user may have run
// stty meanwhile), whatever they are; after a give-back in the background,
// which put nothing back, unless they are still the game's.
void take_back_after_stop();
// held -> (waiting_for_the_foreground ->) held after a continue that no
// stop of the program's own went before (SIGSTOP): settings that are still
// the game's mean nothing was given back, and the originals stand.
void take_back_after_unseen_stop();

// --- Ends: -> ended ---

// The normal end and a fatal error, after the display has shown the cursor:
// the settings from before start-up, and a seekable input's offset right
// after the last byte taken. A stop that came meanwhile is let in after.
// Harmless to call more than once.
void give_back_at_end();

// The end by a signal: async-signal-safe, and nothing in it waits. The
// cursor is shown at the start of the line below what was drawn if the
// terminal takes the bytes at once; the settings are put back unless the
// program is in the background, where the terminal is the shell's. The
// first also gives a seekable input's unread bytes back; after a fault of
// the program's own, its record of the input is not trusted.
void give_back_before_dying();
void give_back_after_own_fault();
