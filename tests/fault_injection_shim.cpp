// Preloaded into the game (LD_PRELOAD) by end-to-end tests, to make happen
// at the right moment what cannot be timed from outside. It does nothing
// unless its variable is set in the game's environment:
//
//   JQ_FAIL_ALLOCATIONS_FROM=N  the Nth allocation of the process (malloc,
//                               calloc, realloc, aligned; the first is the C++
//                               runtime's reserve for exceptions) and every
//                               one after it fail, as when memory runs out.
//   JQ_FILE_LIMIT=N             the process may have only N descriptors
//                               open, as under `ulimit -n N`.
//   JQ_STOP_BEFORE_WAIT=S       the first wait on standard input without a
//                               time limit (poll or ppoll) is preceded by the
//                               signal S from kill, as a stop that comes just
//                               before the wait begins.
//   JQ_CONTINUE_IN_GIVE_BACK=1  with JQ_STOP_BEFORE_WAIT: the first tcsetattr
//                               after that signal is preceded by a SIGCONT,
//                               as a continue that comes while the stop is
//                               acted on.
//   JQ_CONTINUE_BEFORE_STOPPING=1  with JQ_STOP_BEFORE_WAIT: the first
//                               change of the signal mask that lets that
//                               signal in, after the
//                               terminal's settings were given back for it
//                               (tcsetattr), is preceded by a SIGCONT that waits,
//                               blocked, until then: a continue that comes at
//                               the last moment before the process stops.
//   JQ_CONTINUE_BEFORE_HOLDING=1  with JQ_STOP_BEFORE_WAIT: the process's
//                               first kill of that signal to itself (its
//                               handler making the stop pending again) is
//                               preceded by a SIGCONT from kill: a continue
//                               that comes after the handler's last look.
//   JQ_STILL_MONOTONIC_CLOCK=1  the monotonic clock never moves, so that no
//                               grace the program measures on it runs out:
//                               a key sent in pieces is one key however long
//                               the test takes between them.
//   JQ_RUN_AS_NOBODY=1          the process takes the user and group 65534
//                               before main, as `setpriv --reuid=65534` does:
//                               it cannot open its terminal again by name.

// The functions defined here replace the C library's: its checked inline
// wrappers must not stand in their way.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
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

// The C library's kill, looked up before main: the stop that a wait is
// preceded by is sent with it, and so is what the replacement below sends.
int (*real_kill)(pid_t, int) = nullptr;

std::atomic<bool> stop_sent{false};
std::atomic<bool> continue_sent{false};
std::atomic<bool> settings_given_back{false};

// Before a wait on standard input without a time limit: the stop, once.
void before_wait(const pollfd* fds, nfds_t count, bool unlimited) {
  static const long stop = number_from_environment("JQ_STOP_BEFORE_WAIT");
  if (stop <= 0 || !unlimited || count < 1 || fds[0].fd != 0 || stop_sent.exchange(true)) return;
  real_kill(::getpid(), static_cast<int>(stop));
}

template <typename Function>
Function next_function(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void set_up_the_process() {
  real_kill = next_function<int (*)(pid_t, int)>("kill");
  if (const long limit = number_from_environment("JQ_FILE_LIMIT"); limit > 0) {
    const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (number_from_environment("JQ_RUN_AS_NOBODY") == 1) {
    ::setgroups(0, nullptr);
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(119);
  }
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

// The C library declares the descriptors as only written by poll; they are
// read here, as the system call reads them.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
int poll(pollfd* fds, nfds_t count, int timeout) {
  before_wait(fds, count, timeout < 0);
  static const auto next = next_function<int (*)(pollfd*, nfds_t, int)>("poll");
  return next(fds, count, timeout);
}
int __poll_chk(pollfd* fds, nfds_t count, int timeout, std::size_t) { return poll(fds, count, timeout); }

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  before_wait(fds, count, timeout == nullptr);
  static const auto next = next_function<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  return next(fds, count, timeout, mask);
}
int __ppoll_chk(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask, std::size_t) {
  return ppoll(fds, count, timeout, mask);
}

#pragma GCC diagnostic pop

int clock_gettime(clockid_t clock, timespec* now) {
  static const bool still = number_from_environment("JQ_STILL_MONOTONIC_CLOCK") == 1;
  if (still && clock == CLOCK_MONOTONIC) {
    *now = timespec{1000, 0};
    return 0;
  }
  static const auto next = next_function<int (*)(clockid_t, timespec*)>("clock_gettime");
  return next(clock, now);
}

int tcsetattr(int fd, int when, const termios* settings) {
  static const bool continue_in_give_back = number_from_environment("JQ_CONTINUE_IN_GIVE_BACK") == 1;
  if (continue_in_give_back && stop_sent.load() && !continue_sent.exchange(true)) ::kill(::getpid(), SIGCONT);
  if (stop_sent.load()) settings_given_back = true;
  static const auto next = next_function<int (*)(int, int, const termios*)>("tcsetattr");
  return next(fd, when, settings);
}

// The SIGCONT of JQ_CONTINUE_BEFORE_STOPPING, left waiting: the caller's
// next step decides whether it is handled or thrown away.
bool continue_before_stopping(int signal_number) {
  static const bool enabled = number_from_environment("JQ_CONTINUE_BEFORE_STOPPING") == 1;
  static const long stop = number_from_environment("JQ_STOP_BEFORE_WAIT");
  if (!enabled || signal_number != stop || !settings_given_back.load() || continue_sent.exchange(true))
    return false;
  static const auto next_sigprocmask = next_function<int (*)(int, const sigset_t*, sigset_t*)>("sigprocmask");
  sigset_t continue_only;
  sigemptyset(&continue_only);
  sigaddset(&continue_only, SIGCONT);
  next_sigprocmask(SIG_BLOCK, &continue_only, nullptr);
  ::kill(::getpid(), SIGCONT);
  return true;
}

int kill(pid_t pid, int signal_number) {
  static const bool continue_before_holding = number_from_environment("JQ_CONTINUE_BEFORE_HOLDING") == 1;
  static const long stop = number_from_environment("JQ_STOP_BEFORE_WAIT");
  if (continue_before_holding && signal_number == stop && pid == ::getpid() && stop_sent.load() &&
      !continue_sent.exchange(true))
    real_kill(pid, SIGCONT);
  return real_kill(pid, signal_number);
}

int sigprocmask(int how, const sigset_t* set, sigset_t* before) {
  static const auto next = next_function<int (*)(int, const sigset_t*, sigset_t*)>("sigprocmask");
  static const long stop = number_from_environment("JQ_STOP_BEFORE_WAIT");
  if (stop > 0 && set != nullptr) {
    sigset_t now;
    next(SIG_SETMASK, nullptr, &now);
    const int signal_number = static_cast<int>(stop);
    const bool lets_it_in = sigismember(&now, signal_number) == 1 &&
                            ((how == SIG_UNBLOCK && sigismember(set, signal_number) == 1) ||
                             (how == SIG_SETMASK && sigismember(set, signal_number) == 0));
    if (lets_it_in && continue_before_stopping(signal_number)) {
      const int result = next(how, set, before);
      if (before != nullptr) *before = now;
      // Unless the new mask says otherwise, SIGCONT is as it was.
      if (how != SIG_SETMASK && sigismember(&now, SIGCONT) == 0) {
        sigset_t continue_only;
        sigemptyset(&continue_only);
        sigaddset(&continue_only, SIGCONT);
        next(SIG_UNBLOCK, &continue_only, nullptr);
      }
      return result;
    }
  }
  return next(how, set, before);
}

}  // extern "C"
