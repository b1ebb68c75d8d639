/*
 * Counts each read, write and wait in one process-wide record while making the system call;
 * write_all loops until everything is out, handing a full non-blocking descriptor to its wait
 * callback.
 */
#include "console/posix/fd_io.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>

IoCounters& io_counters() {
  static IoCounters counters;
  return counters;
}

int wait_for_room(int fd) {
  pollfd room{fd, POLLOUT, 0};
  ++io_counters().polls;
  const int ready = ::poll(&room, 1, -1);
  if (ready > 0 && (room.revents & POLLOUT) == 0) return EPIPE;  // the reader is gone
  // An interrupted wait counts as room: write_all then tries again, and a file still full brings
  // it back here.
  return ready >= 0 || errno == EINTR ? 0 : errno;
}

int write_all(int fd, const char* data, std::size_t size, RoomWait wait) {
  while (size > 0) {
    ++io_counters().writes;
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      io_counters().bytes_written += static_cast<unsigned long>(written);
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;  // a signal waits for the write to finish
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const int error = wait(fd); error != 0) return error;
      continue;
    }
    // A write that takes nothing sets no errno, so EIO stands in and the loop cannot spin.
    return written < 0 ? errno : EIO;  // the rest is dropped
  }
  return 0;
}

ssize_t counted_read(int fd, void* buffer, std::size_t size) {
  ++io_counters().reads;
  return ::read(fd, buffer, size);
}

int counted_bytes_waiting(int fd) {
  ++io_counters().polls;
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

long long monotonic_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 345,678,901 ns give 2345; the fraction is cut, not rounded.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
