#include "console/posix/terminal_modes.h"

#include <unistd.h>
#include <cerrno>

#include "console/posix/exit_restore.h"

namespace {

// Interrupted by a signal (SIGCONT after a start in the background, say),
// the call is made again.
int get_attributes(int fd, termios& settings) {
  int result;
  while ((result = ::tcgetattr(fd, &settings)) != 0 && errno == EINTR) {}
  return result;
}

int set_attributes(int fd, const termios& settings) {
  int result;
  while ((result = ::tcsetattr(fd, TCSANOW, &settings)) != 0 && errno == EINTR) {}
  return result;
}

}  // namespace

termios game_terminal_settings(const termios& original) {
  termios game = original;
  game.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  game.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  // A read returns at once with whatever is there, possibly nothing.
  game.c_cc[VMIN] = 0;
  game.c_cc[VTIME] = 0;
  return game;
}

int TerminalModes::set_up(int input_fd, int output_fd) {
  for (const int fd : {input_fd, output_fd}) {
    if (!::isatty(fd)) continue;
    termios original{};
    if (get_attributes(fd, original) != 0) return give_up(errno);
    remember_terminal(fd, original);
    saved_[count_++] = {fd, game_terminal_settings(original)};
  }
  // From here on a signal puts the originals back, even one that comes
  // while a change is under way.
  note_terminal_settings_applied(true);
  active_ = true;
  for (int i = 0; i < count_; ++i) {
    // TCSANOW: typed-ahead keys are kept.
    if (set_attributes(saved_[i].fd, saved_[i].game) != 0) {
      const int error = errno;
      restore();  // the ones not changed yet get what they have
      return give_up(error);
    }
  }
  return 0;
}

int TerminalModes::give_up(int error) {
  forget_terminals();
  count_ = 0;
  return error;
}

void TerminalModes::restore() {
  if (!active_) return;
  active_ = false;
  restore_terminals();
}

void TerminalModes::reapply() {
  active_ = true;
  note_terminal_settings_applied(true);
  for (int i = 0; i < count_; ++i) set_attributes(saved_[i].fd, saved_[i].game);
}
