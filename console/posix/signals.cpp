#include "console/posix/signals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Lock-free atomics are safe to touch from a handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> any_signal_pending{0};

namespace {

std::atomic<int> pending_terminate{0};
std::atomic<int> pending_stop{0};
std::atomic<int> pending_resume{0};
std::atomic<int> pending_resize{0};
int wake_pipe[2] = {-1, -1};

void record_signal(int signal_number) {
  const int saved_errno = errno;
  switch (signal_number) {
    case SIGTSTP: pending_stop = 1; break;
    case SIGCONT: pending_resume = 1; break;
    case SIGWINCH: pending_resize = 1; break;
    default: pending_terminate = signal_number; break;
  }
  any_signal_pending = 1;
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

void install(int signal_number, bool unless_ignored) {
  struct sigaction current {};
  if (unless_ignored && ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
    return;  // nohup and the like keep their meaning
  struct sigaction action {};
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns to look at the flags
  ::sigaction(signal_number, &action, nullptr);
}

void set_default(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void install_signal_handlers() {
  int ends[2];
  if (wake_pipe[0] < 0 && ::pipe(ends) == 0) {
    for (int i = 0; i < 2; ++i) {
      // Never on 0, 1 or 2: with a standard stream closed, the pipe would
      // otherwise take its place and be read or written as that stream.
      wake_pipe[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
      ::close(ends[i]);
      ::fcntl(wake_pipe[i], F_SETFL, ::fcntl(wake_pipe[i], F_GETFL) | O_NONBLOCK);
    }
  }
  for (const int terminating : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) install(terminating, true);
  install(SIGTSTP, true);
  install(SIGCONT, false);
  install(SIGWINCH, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);  // a closed output drops bytes instead
}

PendingSignals take_pending_signals() {
  any_signal_pending = 0;
  PendingSignals pending;
  pending.terminate = pending_terminate.exchange(0);
  pending.stop = pending_stop.exchange(0) != 0;
  pending.resumed = pending_resume.exchange(0) != 0;
  pending.resized = pending_resize.exchange(0) != 0;
  if (wake_pipe[0] >= 0) {
    char drain[64];
    while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  return pending;
}

int signal_wake_fd() { return wake_pipe[0]; }

void die_by_signal(int signal_number) {
  set_default(signal_number);
  unblock(signal_number);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // only if the signal did not end the process
}

void stop_by_signal() {
  set_default(SIGTSTP);
  unblock(SIGTSTP);
  ::raise(SIGTSTP);
  install(SIGTSTP, false);  // continued: record it again from here on
}
