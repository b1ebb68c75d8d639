#include "console/posix/fd_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include "console/posix/fd_io.h"

void FdByteSink::write_out(const char* data, std::size_t size) {
  const int error = write_all(fd_, data, size, wait_for_room_acting_on_stops);
  if (error != 0 && error != EPIPE && write_error_ == 0) write_error_ = error;
}

void FdByteSink::overflow(std::string_view bytes) {
  flush();
  if (bytes.size() > CAPACITY) {
    write_out(bytes.data(), bytes.size());
    return;
  }
  write(bytes);
}

void FdByteSink::flush() {
  const std::size_t length = static_cast<std::size_t>(buffer_next() - buffer_);
  if (length == 0) return;
  write_out(buffer_, length);
  set_buffer(buffer_, buffer_ + CAPACITY);
}

FdByteSource::FdByteSource(int fd) : fd_(fd) {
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
  for (;;) {
    switch (refill()) {
      case Refill::filled: return take_first_byte();
      case Refill::ended: return END;
      case Refill::woken: break;
    }
  }
}

int FdByteSource::take_first_byte() {
  set_window(buffer_ + 1, buffer_ + length_);
  return buffer_[0];
}

FdByteSource::Refill FdByteSource::refill() {
  if (ended_) return Refill::ended;
  // Every byte of the block is taken: the input stands at its end while the
  // buffer is refilled, which a signal handler may need to know.
  const long long offset = position_.taken_end();
  position_.offset_while_refilling.store(offset, std::memory_order_relaxed);
  position_.refilling.store(1, std::memory_order_relaxed);
  set_window(buffer_, buffer_);
  position_.buffer_offset.store(offset, std::memory_order_relaxed);
  const Refill result = read_block();
  position_.refilling.store(0, std::memory_order_relaxed);
  return result;
}

FdByteSource::Refill FdByteSource::read_block() {
  for (;;) {
    // Wait in ppoll, not in read, so that a signal always wakes the wait.
    if (wait_for(fd_, POLLIN, -1) == WaitResult::woken) return Refill::woken;
    const ssize_t count = counted_read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      length_ = static_cast<std::size_t>(count);
      return Refill::filled;
    }
    if (count < 0 && errno == EINTR) return Refill::woken;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    ended_ = true;  // the end of the input, or a read error, which counts as the end
    return Refill::ended;
  }
}
