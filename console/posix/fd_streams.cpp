#include "console/posix/fd_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "console/posix/fd_io.h"
#include "console/posix/signals.h"

void FdByteSink::overflow(std::string_view bytes) {
  flush();
  if (bytes.size() > CAPACITY) {
    write_all(fd_, bytes.data(), bytes.size());
    return;
  }
  write(bytes);
}

void FdByteSink::flush() {
  const std::size_t length = static_cast<std::size_t>(buffer_next() - buffer_);
  if (length == 0) return;
  write_all(fd_, buffer_, length);
  set_buffer(buffer_, buffer_ + CAPACITY);
}

FdByteSource::FdByteSource(int fd, ByteSink* flush_first, SessionEvents* events)
    : fd_(fd), flush_first_(flush_first), events_(events) {
  set_window(buffer_, buffer_);
  position_.next = &window_next();
  position_.buffer = buffer_;
  const int flags = ::fcntl(fd_, F_GETFL);
  ended_ = flags < 0 || (flags & O_ACCMODE) == O_WRONLY;  // closed, or only for writing
  const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
  if (offset >= 0) {  // seekable: the record gives back what was read ahead
    position_.buffer_offset.store(offset, std::memory_order_relaxed);
    remember_input(fd_, &position_);
  }
}

int FdByteSource::underflow() {
  if (!refill()) return END;
  set_window(buffer_ + 1, buffer_ + length_);
  return buffer_[0];
}

bool FdByteSource::refill() {
  if (ended_) return false;
  // Every byte of the block is taken: the input stands at its end while the
  // buffer is refilled, which a signal handler may need to know.
  const long long offset = position_.taken_end();
  position_.offset_while_refilling.store(offset, std::memory_order_relaxed);
  position_.refilling.store(1, std::memory_order_relaxed);
  set_window(buffer_, buffer_);
  position_.buffer_offset.store(offset, std::memory_order_relaxed);
  const bool filled = read_block();
  position_.refilling.store(0, std::memory_order_relaxed);
  return filled;
}

bool FdByteSource::read_block() {
  if (flush_first_ != nullptr) flush_first_->flush();
  for (;;) {
    if (signal_pending() && events_ != nullptr) events_->service_signals();
    // Wait in poll, not in read, so that a signal always wakes the wait.
    const short ready = wait_readable(fd_, signal_wake_fd());
    if (ready == 0) continue;
    const ssize_t count = counted_read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      length_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    ended_ = true;  // the end of the input, or a read error, which counts as the end
    return false;
  }
}
