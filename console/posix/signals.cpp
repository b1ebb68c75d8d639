#include "console/posix/signals.h"

#include <unistd.h>
#include <csignal>

#include "console/posix/coverage.h"
#include "console/posix/signal_record.h"
#include "console/posix/terminal_hold.h"

namespace {

// Signals that the program's own faults raise: their state may be broken.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every other signal whose default action ends the process (SIGKILL aside,
// and SIGPIPE, which is ignored); the real-time signals are added at run time.
constexpr int ENDING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGSTKFLT};

// A fault of the program itself: one the kernel raised for an instruction
// (si_code above 0), or one the program sent itself, as abort() does. The
// same signal sent by kill from another process is no fault of ours.
bool raised_by_own_fault(int signal_number, const siginfo_t* info) {
  bool fault_signal = false;
  for (const int fault : FAULT_SIGNALS) fault_signal = fault_signal || fault == signal_number;
  if (!fault_signal) return false;
  return info == nullptr || info->si_code > 0 || info->si_pid == ::getpid();
}

// Ctrl+C and Ctrl+\ typed on the controlling terminal come from the kernel;
// kill, sigqueue and raise from a process.
bool typed_break_key(int signal_number, const siginfo_t* info) {
  return (signal_number == SIGINT || signal_number == SIGQUIT) && info != nullptr &&
         info->si_code == SI_KERNEL;
}

void install(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigfillset(&action.sa_mask);  // one handler at a time
  // No SA_RESTART: a blocking call returns, and a wait reports it woken.
  // The alternate stack lets a stack overflow still be handled.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(signal_number, &action, nullptr);
}

// Async-signal-safe: dies of the signal, by its default action.
[[noreturn]] void die_of(int signal_number) {
  save_coverage_counters();
  set_signal_action(signal_number, SIG_DFL);
  unblock_signal(signal_number);
  ::kill(::getpid(), signal_number);
  ::_exit(128 + signal_number);  // only if the signal did not end the process
}

void on_ending_signal(int signal_number, siginfo_t* info, void*) {
  if (typed_break_key(signal_number, info)) return;  // a break key: nothing happens
  if (raised_by_own_fault(signal_number, info)) {
    give_back_after_own_fault();
  } else {
    give_back_before_dying();
  }
  die_of(signal_number);
}

void on_recorded_signal(int signal_number, siginfo_t*, void*) {
  if (signal_number == SIGCONT) record_continue();
  if (signal_number == SIGWINCH) record_resize();
}

void install_alternate_stack() {
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  ::sigaltstack(&alternate, nullptr);
}

}  // namespace

void install_signal_handlers() {
  install_alternate_stack();
  for (const int fault : FAULT_SIGNALS) install(fault, on_ending_signal);
  for (const int ending : ENDING_SIGNALS)
    if (!ignored_at_start(ending)) install(ending, on_ending_signal);
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time)
    if (!ignored_at_start(real_time)) install(real_time, on_ending_signal);
  install(SIGCONT, on_recorded_signal);
  install(SIGWINCH, on_recorded_signal);
  set_signal_action(SIGPIPE, SIG_IGN);  // a closed output drops bytes instead
}

void die_by_signal(int signal_number) {
  give_back_before_dying();
  die_of(signal_number);
}
