/*
 * Records the terminal settings, cursor state and input position in static storage, and puts them
 * back from there. Callers note each change; restore_on_signal_exit then undoes those the records
 * show as outstanding: cursor first, then settings, then input offset.
 */
#include "console/posix/exit_restore.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

constexpr char SHOW_CURSOR[] = "\x1b[?25h";
constexpr int MAX_TERMINALS = 2;

struct SavedTerminal {
  int fd;
  termios original;
};

SavedTerminal saved_terminals[MAX_TERMINALS];
volatile std::sig_atomic_t saved_count = 0;
volatile std::sig_atomic_t settings_applied = 0;
volatile std::sig_atomic_t cursor_fd = -1;
volatile std::sig_atomic_t cursor_hidden = 0;
volatile std::sig_atomic_t input_fd = -1;
const InputPosition* input_position = nullptr;

static_assert(std::atomic<long long>::is_always_lock_free);

}  // namespace

void remember_terminal(int fd, const termios& original) {
  if (saved_count == MAX_TERMINALS) return;
  saved_terminals[saved_count] = {fd, original};
  // Raised after the slot is filled, since restore_terminals reads every slot below the count.
  saved_count = saved_count + 1;
}

void forget_terminals() {
  settings_applied = 0;
  saved_count = 0;
}

void note_terminal_settings_applied(bool applied) { settings_applied = applied ? 1 : 0; }

void restore_terminals() {
  // If two entries name the same terminal, the settings remembered first are applied last and
  // stay.
  for (int i = saved_count - 1; i >= 0; --i) {
    // Made again if a signal interrupts it (SIGCONT after a start in the background).
    while (::tcsetattr(saved_terminals[i].fd, TCSANOW, &saved_terminals[i].original) != 0 && errno == EINTR) {
    }
  }
  // Cleared only after the loop, so a signal that arrives midway still finds the flag set and
  // restores everything again.
  settings_applied = 0;
}

void note_cursor_hidden(int fd, bool hidden) {
  cursor_fd = fd;
  cursor_hidden = hidden ? 1 : 0;
}

long long InputPosition::taken_end() const {
  // A refill changes the window and buffer_offset in separate steps, so their sum could mix old
  // and new values.
  if (refilling.load(std::memory_order_relaxed) != 0)
    return offset_while_refilling.load(std::memory_order_relaxed);
  // With buffer_offset 4096 and next 10 bytes into the buffer, the result is 4106.
  return buffer_offset.load(std::memory_order_relaxed) + (next->load(std::memory_order_relaxed) - buffer);
}

void remember_input(int fd, const InputPosition* position) {
  input_position = position;
  input_fd = fd;
}

void restore_on_signal_exit(bool rewind_input) {
  // Started in the background, the program would be stopped again by
  // SIGTTOU for touching the terminal; putting its own settings back is allowed.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, nullptr);

  if (cursor_hidden && cursor_fd >= 0) {
    // The size less one leaves out the string's terminating zero.
    [[maybe_unused]] const ssize_t written = ::write(cursor_fd, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    cursor_hidden = 0;
  }
  if (settings_applied) restore_terminals();
  if (rewind_input && input_fd >= 0 && input_position != nullptr)
    ::lseek(input_fd, static_cast<off_t>(input_position->taken_end()), SEEK_SET);
}
