#include "console/posix/fd_io.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>

IoCounters& io_counters() {
  static IoCounters counters;
  return counters;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ++io_counters().writes;
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      io_counters().bytes_written += static_cast<unsigned long>(written);
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the file non-blocking: wait until it takes more.
      pollfd ready{fd, POLLOUT, 0};
      ++io_counters().polls;
      if (::poll(&ready, 1, -1) >= 0 && (ready.revents & POLLOUT) != 0) continue;
    }
    return;  // the rest is dropped
  }
}

ssize_t counted_read(int fd, void* buffer, std::size_t size) {
  ++io_counters().reads;
  return ::read(fd, buffer, size);
}

short wait_readable(int fd, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  ++io_counters().polls;
  const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return 0;
  return fds[0].revents;
}

long long monotonic_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
