#include "console/posix/fd_streams.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "console/posix/exit_restore.h"
#include "console/posix/fd_io.h"
#include "console/posix/signals.h"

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

FdByteSource::FdByteSource(int fd, ByteSink* flush_first, SessionEvents* events)
    : fd_(fd), flush_first_(flush_first), events_(events) {
  const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
  seekable_ = offset >= 0;
  if (seekable_) {
    taken_end_.store(offset, std::memory_order_relaxed);
    remember_input_offset(fd_, &taken_end_);
  }
}

int FdByteSource::next_byte() {
  if (position_ == length_ && !refill()) return END;
  // A plain load and store: only a signal handler of this thread reads it.
  taken_end_.store(taken_end_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return buffer_[position_++];
}

void FdByteSource::give_back_unread() {
  if (seekable_) ::lseek(fd_, static_cast<off_t>(taken_end_.load(std::memory_order_relaxed)), SEEK_SET);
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
