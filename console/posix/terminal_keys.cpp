#include "console/posix/terminal_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <cerrno>

#include "console/posix/fd_io.h"

TerminalKeys::TerminalKeys(int fd, MonotonicClock clock)
    : fd_(fd), clock_(clock != nullptr ? clock : monotonic_milliseconds) {
  // The access mode is a value under a mask, not a bit of its own, so it is masked out and
  // compared whole.
  const int flags = ::fcntl(fd_, F_GETFL);
  lost_ = flags < 0 || (flags & O_ACCMODE) == O_WRONLY;
}

bool TerminalKeys::read_byte(std::uint8_t& byte) {
  if (lost_) return false;
  switch (look_at_input(fd_)) {
    case InputLook::nothing: return false;
    case InputLook::gone: break;
    case InputLook::bytes: {
      // Non-blocking where the descriptor is the program's own: another
      // reader of the terminal may have taken the byte since the look.
      const ssize_t count = counted_read(fd_, &byte, 1);
      if (count == 1) return true;
      if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      break;
    }
  }
  lost_ = true;  // hung up, or the read failed or found the end
  return false;
}

bool TerminalKeys::take_keystroke(Keystroke& keystroke) {
  for (;;) {
    if (decoder_.take(keystroke)) return true;
    std::uint8_t byte = 0;
    if (read_byte(byte)) {
      decoder_.feed(byte);
      // Every byte restarts the grace: one that ends a key may also start
      // the sequence that waits next.
      last_byte_at_ = clock_();
      continue;
    }
    // Nothing more has arrived: a sequence under way waits out its grace.
    if (!decoder_.pending() || (grace_left_ms() > 0 && !lost_)) return false;
    decoder_.settle();
  }
}

int TerminalKeys::grace_left_ms() {
  if (!decoder_.pending()) return -1;
  // With the last byte at 1000, 30 ms are left at 1020; at 1060 the -10 becomes 0, since -1
  // already means that no sequence is under way.
  const long long left = GRACE_MS - (clock_() - last_byte_at_);
  return left > 0 ? static_cast<int>(left) : 0;
}

bool TerminalKeys::poll(Keystroke& keystroke) { return take_keystroke(keystroke); }

WaitResult TerminalKeys::wait_for_input() {
  if (lost_) return WaitResult::gone;
  return wait_for(fd_, POLLIN, grace_left_ms());
}

bool TerminalKeys::settle(Keystroke& keystroke) {
  if (take_keystroke(keystroke)) return true;
  decoder_.settle();
  return decoder_.take(keystroke);
}

void TerminalKeys::discard_waiting() {
  // Half a sequence goes too, or the next key's bytes would be taken as its rest.
  decoder_.reset();
  std::uint8_t byte = 0;
  while (read_byte(byte)) {}
}
