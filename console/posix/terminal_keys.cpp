#include "console/posix/terminal_keys.h"

#include <poll.h>

#include "console/posix/fd_io.h"
#include "console/posix/signals.h"

TerminalKeys::TerminalKeys(int fd, SessionEvents* events, MonotonicClock clock)
    : fd_(fd), events_(events), clock_(clock != nullptr ? clock : monotonic_milliseconds) {}

bool TerminalKeys::take_keystroke(Keystroke& keystroke) {
  for (;;) {
    if (decoder_.take(keystroke)) return true;
    std::uint8_t byte = 0;
    if (counted_read(fd_, &byte, 1) == 1) {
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
  while (counted_read(fd_, &byte, 1) == 1) {}
}
