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
//   JQ_CONTINUE_BEFORE_STOPPING=1  with JQ_STOP_BEFORE_WAIT: the first raise
//                               of that signal, or the first change of the
//                               signal mask that lets it in, after the
//                               terminal's settings were given back for it
//                               (tcsetattr), is preceded by a SIGCONT that waits,
//                               blocked, until then: a continue that comes at
//                               the last moment before the process stops.
//   JQ_CONTINUE_BEFORE_HOLDING=1  with JQ_STOP_BEFORE_WAIT: the process's
//                               first kill of that signal to itself (the
//                               stop a handler took sent again) is preceded
//                               by a SIGCONT from kill: a continue that
//                               comes after the last look for one.
//   JQ_STOP_AFTER_READING_SETTINGS=1  with JQ_STOP_BEFORE_WAIT: the first
//                               tcgetattr after that signal is followed by a
//                               SIGTSTP from kill: a Ctrl+Z typed in the
//                               instant after `fg`, while the program takes
//                               the terminal again.
//   JQ_STOP_AFTER_WRITE=N       the Nth write of the process is followed by
//                               a SIGTSTP from kill: a stop while the game
//                               draws.
//   JQ_CONTINUE_BEFORE_STOP_HANDLER=1  the first run of the process's own
//                               handler for a stop signal is preceded, inside
//                               the handler, by a SIGCONT from kill: a
//                               continue that comes as the stop arrives.
//   JQ_CONTINUE_AFTER_STOP_HANDLER=1  a SIGCONT from kill right after the
//                               process has first seen a stop: its own
//                               handler for it has run, or a poll found a
//                               signalfd ready. A stop cancelled at once,
//                               before the program has acted on it.
//   Either continue renames the process "jq-continued" (/proc/PID/comm),
//   so that a test can tell whether the program gave it the moment.
//   JQ_SIGNAL_AFTER_SHOW_CURSOR=S  the first write that shows the cursor
//                               mark (ESC [ ? 25 h) is followed by the signal
//                               S from kill: a kill -9 or a kill -STOP that
//                               lands on the way out.
//   JQ_STEAL_INPUT_AT_LOOK=N    the Nth look at the terminal of standard
//                               input, through any of its descriptors, that
//                               finds bytes waiting (FIONREAD, or a poll or
//                               ppoll that does not wait) is followed by a
//                               read of them through standard input, as by a
//                               second reader of the same terminal: the
//                               program's own read finds none.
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
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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

// Whether fd is a descriptor of the terminal that standard input is.
bool on_the_input_terminal(int fd) {
  struct stat input {
  }, other{};
  if (::fstat(0, &input) != 0 || !S_ISCHR(input.st_mode)) return false;
  return ::fstat(fd, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == input.st_rdev;
}

// Before a wait on standard input (or on an open file of the program's own
// for its terminal) without a time limit: the stop, once.
void before_wait(const pollfd* fds, nfds_t count, bool unlimited) {
  static const long stop = number_from_environment("JQ_STOP_BEFORE_WAIT");
  if (stop <= 0 || !unlimited || count < 1 || (fds[0].fd != 0 && !on_the_input_terminal(fds[0].fd)) ||
      stop_sent.exchange(true))
    return;
  real_kill(::getpid(), static_cast<int>(stop));
}

template <typename Function>
Function next_function(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// JQ_STEAL_INPUT_AT_LOOK: after a look at the input terminal found bytes
// waiting, the Nth such look has them read away, straight from the kernel.
void after_look_at_input(int fd, int waiting) {
  static const long steal_at = number_from_environment("JQ_STEAL_INPUT_AT_LOOK");
  static std::atomic<long> looks_finding_input{0};
  if (steal_at <= 0 || waiting <= 0 || !on_the_input_terminal(fd) ||
      looks_finding_input.fetch_add(1) + 1 != steal_at)
    return;
  char stolen[256];
  const std::size_t size =
      static_cast<std::size_t>(waiting) < sizeof stolen ? static_cast<std::size_t>(waiting) : sizeof stolen;
  [[maybe_unused]] const long taken = ::syscall(SYS_read, 0, stolen, size);
}

// The continues of JQ_CONTINUE_BEFORE_STOP_HANDLER and
// JQ_CONTINUE_AFTER_STOP_HANDLER, each sent once.
void continue_once(std::atomic<bool>& sent) {
  if (sent.exchange(true)) return;
  ::prctl(PR_SET_NAME, "jq-continued");
  real_kill(::getpid(), SIGCONT);
}

std::atomic<bool> continued_before_stop_handler{false};
std::atomic<bool> continued_after_stop_seen{false};

bool continue_after_stop_seen_wanted() {
  static const bool wanted = number_from_environment("JQ_CONTINUE_AFTER_STOP_HANDLER") == 1;
  return wanted;
}

bool is_signalfd(int fd) {
  char path[32] = "/proc/self/fd/";
  char digits[12];
  int length = 0;
  for (int value = fd; value > 0 || length == 0; value /= 10)
    digits[length++] = static_cast<char>('0' + value % 10);
  std::size_t at = std::strlen(path);
  while (length > 0) path[at++] = digits[--length];
  path[at] = '\0';
  char target[64];
  const ssize_t size = ::readlink(path, target, sizeof target - 1);
  if (size <= 0) return false;
  target[size] = '\0';
  return std::strcmp(target, "anon_inode:[signalfd]") == 0;
}

// After a poll or ppoll: one that does not wait and finds the input
// terminal ready is a look at it; one that finds a signalfd ready is a stop
// seen.
void after_poll(const pollfd* fds, nfds_t count, bool waits, int ready) {
  if (ready <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    if (!waits && (fds[i].revents & POLLIN) != 0) after_look_at_input(fds[i].fd, 1);
    if (continue_after_stop_seen_wanted() && is_signalfd(fds[i].fd)) continue_once(continued_after_stop_seen);
  }
}

// The program's handler of each stop signal, run by the one installed in
// its place, in either form.
using InfoHandler = void (*)(int, siginfo_t*, void*);
using PlainHandler = void (*)(int);
std::atomic<InfoHandler> stop_info_handlers[NSIG]{};
std::atomic<PlainHandler> stop_plain_handlers[NSIG]{};

void run_stop_handler(int signal_number, siginfo_t* info, void* context) {
  static const bool continue_before = number_from_environment("JQ_CONTINUE_BEFORE_STOP_HANDLER") == 1;
  if (continue_before) continue_once(continued_before_stop_handler);
  if (const InfoHandler handler = stop_info_handlers[signal_number].load(); handler != nullptr) {
    handler(signal_number, info, context);
  } else if (const PlainHandler plain = stop_plain_handlers[signal_number].load(); plain != nullptr) {
    plain(signal_number);
  }
  if (continue_after_stop_seen_wanted()) continue_once(continued_after_stop_seen);
}

bool is_stop_signal(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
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
  const int ready = next(fds, count, timeout);
  after_poll(fds, count, timeout != 0, ready);
  return ready;
}
int __poll_chk(pollfd* fds, nfds_t count, int timeout, std::size_t) { return poll(fds, count, timeout); }

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  before_wait(fds, count, timeout == nullptr);
  static const auto next = next_function<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  const int ready = next(fds, count, timeout, mask);
  after_poll(fds, count, timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_nsec != 0, ready);
  return ready;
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

int tcgetattr(int fd, termios* settings) {
  static const bool stop_after_reading = number_from_environment("JQ_STOP_AFTER_READING_SETTINGS") == 1;
  static std::atomic<bool> stopped_after_reading{false};
  static const auto next = next_function<int (*)(int, termios*)>("tcgetattr");
  const int result = next(fd, settings);
  if (stop_after_reading && stop_sent.load() && !stopped_after_reading.exchange(true))
    real_kill(::getpid(), SIGTSTP);
  return result;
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

int raise(int signal_number) {
  static const auto next = next_function<int (*)(int)>("raise");
  sigset_t before;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
  continue_before_stopping(signal_number);
  const int result = next(signal_number);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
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

int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static const auto next = next_function<int (*)(int, unsigned long, void*)>("ioctl");
  const int result = next(fd, request, argument);
  if (request == FIONREAD && result == 0) after_look_at_input(fd, *static_cast<int*>(argument));
  return result;
}

ssize_t write(int fd, const void* bytes, std::size_t size) {
  static const long after_show_cursor = number_from_environment("JQ_SIGNAL_AFTER_SHOW_CURSOR");
  static const long stop_after_write = number_from_environment("JQ_STOP_AFTER_WRITE");
  static std::atomic<bool> sent{false};
  static std::atomic<long> writes{0};
  static const auto next = next_function<ssize_t (*)(int, const void*, std::size_t)>("write");
  const ssize_t written = next(fd, bytes, size);
  if (stop_after_write > 0 && writes.fetch_add(1) + 1 == stop_after_write) real_kill(::getpid(), SIGTSTP);
  static constexpr char SHOW_CURSOR[] = "\x1b[?25h";
  if (after_show_cursor > 0 && ::memmem(bytes, size, SHOW_CURSOR, sizeof SHOW_CURSOR - 1) != nullptr &&
      !sent.exchange(true))
    real_kill(::getpid(), static_cast<int>(after_show_cursor));
  return written;
}

int sigaction(int signal_number, const struct sigaction* action, struct sigaction* before) {
  static const bool wrapped_handlers = number_from_environment("JQ_CONTINUE_BEFORE_STOP_HANDLER") == 1 ||
                                       number_from_environment("JQ_CONTINUE_AFTER_STOP_HANDLER") == 1;
  static const auto next =
      next_function<int (*)(int, const struct sigaction*, struct sigaction*)>("sigaction");
  if (!wrapped_handlers || action == nullptr || !is_stop_signal(signal_number))
    return next(signal_number, action, before);
  const bool with_info = (action->sa_flags & SA_SIGINFO) != 0;
  if (!with_info && (action->sa_handler == SIG_DFL || action->sa_handler == SIG_IGN))
    return next(signal_number, action, before);
  stop_info_handlers[signal_number] = with_info ? action->sa_sigaction : nullptr;
  stop_plain_handlers[signal_number] = with_info ? nullptr : action->sa_handler;
  struct sigaction wrapped = *action;
  wrapped.sa_flags |= SA_SIGINFO;
  wrapped.sa_sigaction = run_stop_handler;
  return next(signal_number, &wrapped, before);
}

}  // extern "C"
