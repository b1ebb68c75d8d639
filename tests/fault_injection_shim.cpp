// Preloaded into the game (LD_PRELOAD) by end-to-end tests, to make happen
// at the right moment what cannot be timed from outside. It does nothing
// unless its variable is set in the game's environment:
//
//   JQ_FAIL_ALLOCATIONS_FROM=N  the Nth allocation of the process (malloc,
//                               calloc, realloc, aligned; the first is the C++
//                               runtime's reserve for exceptions) and every
//                               one after it fail, as when memory runs out.
//   JQ_STOP_IN_WAKE_DRAIN=1     the first read of the signal wake pipe (a
//                               non-blocking FIFO read 64 bytes at a time) is
//                               preceded by a SIGTSTP from kill, as a stop
//                               request arriving while others are serviced.

// The shim defines read() itself, which the C library's headers, when
// fortified, already define inline to check the buffer's size.
#undef _FORTIFY_SOURCE

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
ssize_t __read(int fd, void* buffer, std::size_t size);
}

namespace {

std::atomic<long> allocations{0};

long number_from_environment(const char* name) {
  const char* text = std::getenv(name);  // getenv allocates nothing
  long value = 0;
  if (text == nullptr) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

// Whether this allocation is to fail.
bool fails() {
  static const long first_failing = number_from_environment("JQ_FAIL_ALLOCATIONS_FROM");
  if (first_failing <= 0) return false;
  if (allocations.fetch_add(1) + 1 < first_failing) return false;
  errno = ENOMEM;
  return true;
}

bool is_wake_pipe_drain(int fd, std::size_t size) {
  struct stat status {};
  if (size != 64 || ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return fails() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return fails() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* pointer, std::size_t size) { return fails() ? nullptr : __libc_realloc(pointer, size); }
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return fails() ? nullptr : __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  return fails() ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (fails()) return ENOMEM;
  *result = __libc_memalign(alignment, size);
  return *result != nullptr ? 0 : ENOMEM;
}

ssize_t read(int fd, void* buffer, std::size_t size) {
  static const bool stop_in_drain = number_from_environment("JQ_STOP_IN_WAKE_DRAIN") == 1;
  static std::atomic<bool> stopped_once{false};
  if (stop_in_drain && is_wake_pipe_drain(fd, size) && !stopped_once.exchange(true)) {
    ::kill(::getpid(), SIGTSTP);
  }
  return __read(fd, buffer, size);
}

}  // extern "C"
