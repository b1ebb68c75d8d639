#include "console/posix/terminal_keys.h"

#include <poll.h>

#include "console/posix/fd_io.h"

bool TerminalKeys::read_byte(std::uint8_t& byte) {
  if (pushed_back_ >= 0) {
    byte = static_cast<std::uint8_t>(pushed_back_);
    pushed_back_ = -1;
    return true;
  }
  return counted_read(fd_, &byte, 1) == 1;
}

bool TerminalKeys::take_keystroke(Keystroke& keystroke) {
  for (;;) {
    std::uint8_t byte = 0;
    DecodeStep step;
    if (read_byte(byte)) {
      step = decoder_.feed(byte);
      if (step.reprocess_byte) pushed_back_ = byte;
    } else if (decoder_.idle()) {
      return false;
    } else {
      step = decoder_.finish();  // nothing more has arrived: the key is what is there
    }
    if (step.kind == DecodeStep::Kind::key) {
      keystroke = step.key;
      return true;
    }
    // Pending, or an unknown sequence dropped: go on with the bytes that are there.
  }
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
    const short events = wait_readable(fd_, signal_wake_fd());
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      if (take_keystroke(keystroke)) return keystroke;
      if (events_ != nullptr) events_->terminal_lost();
    }
  }
}

void TerminalKeys::discard_waiting() {
  decoder_.reset();
  pushed_back_ = -1;
  std::uint8_t byte = 0;
  while (read_byte(byte)) {
  }
}
