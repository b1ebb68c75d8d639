#pragma once
// Reading and writing file descriptors, with a count of the system calls
// made, so that benchmarks can report what a poll costs.

#include <sys/types.h>
#include <cstddef>

struct IoCounters {
  unsigned long reads = 0;
  unsigned long writes = 0;
  unsigned long polls = 0;
  unsigned long bytes_written = 0;
};

IoCounters& io_counters();

// Writes everything, over partial writes and interruptions; what the file
// will not take (a closed pipe, a hung-up terminal) is dropped.
void write_all(int fd, const char* data, std::size_t size);

// One read(2), counted.
ssize_t counted_read(int fd, void* buffer, std::size_t size);

// Waits until fd is readable or wake_fd is (wake_fd may be -1), at most
// timeout_ms (-1: no limit). Returns the revents of fd (0 when only wake_fd
// woke it, the time ran out or a signal interrupted).
short wait_readable(int fd, int wake_fd, int timeout_ms = -1);

// Milliseconds on the monotonic clock, which the time of day does not move.
long long monotonic_milliseconds();
