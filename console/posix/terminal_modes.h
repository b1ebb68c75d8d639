#pragma once
// The terminal settings the game needs: keys one at a time, unechoed, and no
// key acted on by the terminal itself (Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S, ...).
// The settings from before are saved and put back exactly.

#include <termios.h>
#include <array>

// The game's settings made from the ones the terminal had.
termios game_terminal_settings(const termios& original);

class TerminalModes {
 public:
  // Sets up each of the two that is a terminal. Every original is read
  // before anything is changed, so that one terminal opened twice (as
  // standard input and, through /dev/tty, as standard output) is saved as it
  // was. Keys already typed stay waiting. On failure nothing stays changed,
  // and the result is the errno of the call that failed; 0 on success.
  int set_up(int input_fd, int output_fd);
  // Puts the saved settings back, in the reverse order; harmless to call
  // more than once.
  void restore();
  // Sets the game's settings again after a stop.
  void reapply();

 private:
  // The originals are kept where a signal handler can reach them
  // (exit_restore.h); the game's settings, to take the terminal again.
  struct Saved {
    int fd = -1;
    termios game{};
  };
  // Forgets what was saved after a failed set-up; returns the error.
  int give_up(int error);

  std::array<Saved, 2> saved_{};
  int count_ = 0;
  bool active_ = false;
};
