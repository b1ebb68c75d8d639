#include "console/posix/fd_streams.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

#include "console/posix/fd_io.h"

void FdByteSink::write(std::string_view bytes) {
  if (bytes.size() > CAPACITY - length_) {
    flush();
    if (bytes.size() > CAPACITY) {
      write_all(fd_, bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_ + length_, bytes.data(), bytes.size());
  length_ += bytes.size();
}

void FdByteSink::flush() {
  if (length_ == 0) return;
  write_all(fd_, buffer_, length_);
  length_ = 0;
}

int FdByteSource::next_byte() {
  if (position_ == length_ && !refill()) return END;
  return buffer_[position_++];
}

bool FdByteSource::refill() {
  if (ended_) return false;
  if (flush_first_ != nullptr) flush_first_->flush();
  for (;;) {
    if (signal_pending() && events_ != nullptr) events_->service_signals();
    // Wait in poll, not in read, so that a signal always wakes the wait.
    const short ready = wait_readable(fd_, signal_wake_fd());
    if (ready == 0) continue;
    const ssize_t count = counted_read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      length_ = static_cast<std::size_t>(count);
      position_ = 0;
      return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    ended_ = true;  // the end of the input, or a read error, which counts as the end
    return false;
  }
}
