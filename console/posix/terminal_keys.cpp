#include "console/posix/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <cerrno>

#include "console/posix/fd_io.h"
#include "console/posix/signals.h"

TerminalKeys::TerminalKeys(int fd, SessionEvents* events, MonotonicClock clock)
    : fd_(fd), events_(events), clock_(clock != nullptr ? clock : monotonic_milliseconds) {
  const int flags = ::fcntl(fd_, F_GETFL);
  readable_ = flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

bool TerminalKeys::read_byte(std::uint8_t& byte) {
  if (readable_) {
    const ssize_t count = counted_read(fd_, &byte, 1);
    if (count == 1) return true;
    // Nothing waiting reads as 0 bytes; EINTR and EAGAIN say the same.
    if (count == 0 || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return false;
    readable_ = false;
  }
  if (events_ != nullptr) events_->terminal_lost();
  return false;
}

bool TerminalKeys::take_keystroke(Keystroke& keystroke) {
  for (;;) {
    if (decoder_.take(keystroke)) return true;
    std::uint8_t byte = 0;
    if (read_byte(byte)) {
      decoder_.feed(byte);
      if (decoder_.pending()) last_byte_at_ = clock_();
      continue;
    }
    // Nothing more has arrived: a sequence under way waits out its grace.
    if (!decoder_.pending() || grace_left_ms() > 0) return false;
    decoder_.settle();
  }
}

int TerminalKeys::grace_left_ms() {
  if (!decoder_.pending()) return -1;
  const long long left = GRACE_MS - (clock_() - last_byte_at_);
  return left > 0 ? static_cast<int>(left) : 0;
}

bool TerminalKeys::poll(Keystroke& keystroke) {
  if (signal_pending() && events_ != nullptr) events_->service_signals();
  return take_keystroke(keystroke);
}

Keystroke TerminalKeys::wait() {
  for (;;) {
    if (signal_pending() && events_ != nullptr) events_->service_signals();
    Keystroke keystroke;
    if (take_keystroke(keystroke)) return keystroke;
    const short events = wait_readable(fd_, signal_wake_fd(), grace_left_ms());
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      if (take_keystroke(keystroke)) return keystroke;
      decoder_.settle();
      if (decoder_.take(keystroke)) return keystroke;
      if (events_ != nullptr) events_->terminal_lost();
    }
  }
}

void TerminalKeys::discard_waiting() {
  decoder_.reset();
  std::uint8_t byte = 0;
  while (read_byte(byte)) {}
}
