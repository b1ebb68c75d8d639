#include "console/posix/terminal_modes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_terminal(int a, int b) {
  struct stat first {}, second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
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

void TerminalModes::set_up_one(int fd) {
  if (!::isatty(fd)) return;
  for (int i = 0; i < count_; ++i)
    if (same_terminal(saved_[i].fd, fd)) return;
  Saved& saved = saved_[count_];
  if (::tcgetattr(fd, &saved.original) != 0) return;
  saved.fd = fd;
  saved.game = game_terminal_settings(saved.original);
  ++count_;
  ::tcsetattr(fd, TCSANOW, &saved.game);  // TCSANOW: typed-ahead keys are kept
}

void TerminalModes::set_up(int input_fd, int output_fd) {
  set_up_one(input_fd);
  set_up_one(output_fd);
  active_ = true;
}

void TerminalModes::restore() {
  if (!active_) return;
  active_ = false;
  for (int i = 0; i < count_; ++i) ::tcsetattr(saved_[i].fd, TCSANOW, &saved_[i].original);
}

void TerminalModes::reapply() {
  active_ = true;
  for (int i = 0; i < count_; ++i) ::tcsetattr(saved_[i].fd, TCSANOW, &saved_[i].game);
}
