#pragma once
// Reading and writing file descriptors, with a count of the system calls
// made, so that benchmarks can report what a poll costs.

#include <sys/types.h>
#include <cstddef>

struct IoCounters {
  unsigned long reads = 0;
  unsigned long writes = 0;
  unsigned long polls = 0;  // waits, and looks at how many bytes wait
  unsigned long bytes_written = 0;
};

IoCounters& io_counters();

// How a write goes on when a non-blocking file takes no more for now: 0
// once there is room, or the errno to give up with.
using RoomWait = int (*)(int fd);

// Waits until fd takes more, as a blocking write would; signals do not end
// the wait (they are serviced after the write, and one already recorded
// would make it spin).
int wait_for_room(int fd);

// Writes everything, over partial writes and interruptions; what the file
// will not take (a closed pipe, a full disk, a hung-up terminal) is dropped.
// 0, or the errno of the write that failed or of the wait that gave up.
int write_all(int fd, const char* data, std::size_t size, RoomWait wait = wait_for_room);

// One read(2), counted.
ssize_t counted_read(int fd, void* buffer, std::size_t size);

// How many bytes wait to be read on fd (FIONREAD), counted; -1 on failure.
int counted_bytes_waiting(int fd);

// Milliseconds on the monotonic clock, which the time of day does not move.
long long monotonic_milliseconds();
