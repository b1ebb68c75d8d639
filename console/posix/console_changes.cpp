#include "console/posix/console_changes.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/posix/signals.h"

namespace {

constexpr int MAX_TERMINALS = 2;

// One terminal's change and its undo.
struct TerminalChange {
  int fd;
  termios original;  // put back by every end
  termios game;      // what the game applies
};

// The one record. Plain fixed storage: flags a handler reads are sig_atomic_t.
struct ChangeRecord {
  TerminalChange terminals[MAX_TERMINALS];
  volatile std::sig_atomic_t terminal_count = 0;
  // The game's settings are (or are being) applied, so the originals need putting back.
  volatile std::sig_atomic_t terminals_changed = 0;
  // The output terminal through a description of its own, non-blocking, so
  // that a signal's end never waits on a terminal that stopped reading.
  volatile std::sig_atomic_t cursor_fd = -1;
  volatile std::sig_atomic_t cursor_hidden = 0;
  volatile std::sig_atomic_t input_fd = -1;
  const InputPosition* input_position = nullptr;
};

ChangeRecord record;

static_assert(std::atomic<long long>::is_always_lock_free);

// Interrupted by a signal (SIGCONT after a start in the background, say),
// the call is made again; a stop signal is acted on in its handler.
int get_attributes(int fd, termios& settings) {
  int result;
  while ((result = ::tcgetattr(fd, &settings)) != 0 && errno == EINTR) {}
  return result;
}

int set_attributes(int fd, const termios& settings) {
  int result;
  while ((result = ::tcsetattr(fd, TCSANOW, &settings)) != 0 && errno == EINTR) {}
  return result;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Async-signal-safe: the originals back, in the reverse order of set-up.
void put_originals_back() {
  for (int i = record.terminal_count - 1; i >= 0; --i)
    set_attributes(record.terminals[i].fd, record.terminals[i].original);
  record.terminals_changed = 0;
}

// Async-signal-safe: a seekable input's offset right after the last byte taken.
void give_back_unread_input() {
  if (record.input_fd >= 0 && record.input_position != nullptr)
    ::lseek(record.input_fd, static_cast<off_t>(record.input_position->taken_end()), SEEK_SET);
}

void open_cursor_description(int output_fd) {
  char name[PATH_MAX];
  if (::ttyname_r(output_fd, name, sizeof name) != 0) return;
  const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // Never on 0, 1 or 2, which a closed standard stream would leave free.
  const int kept = fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (kept != fd) ::close(fd);
  record.cursor_fd = kept;
}

}  // namespace

termios game_terminal_settings(const termios& original) {
  termios game = original;
  game.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  game.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  // A read returns at once with whatever is there, possibly nothing.
  game.c_cc[VMIN] = 0;
  game.c_cc[VTIME] = 0;
  return game;
}

int change_terminals(int input_fd, int output_fd) {
  int count = 0;
  for (const int fd : {input_fd, output_fd}) {
    if (!::isatty(fd)) continue;
    termios original{};
    if (get_attributes(fd, original) != 0) return errno;
    record.terminals[count++] = {fd, original, game_terminal_settings(original)};
  }
  record.terminal_count = count;
  if (count == 0) return 0;  // both redirected: nothing to change
  if (::isatty(output_fd)) open_cursor_description(output_fd);
  // From here on a signal puts the originals back, even one that comes
  // while a change is under way.
  record.terminals_changed = 1;
  for (int i = 0; i < count; ++i) {
    // TCSANOW: typed-ahead keys are kept.
    if (set_attributes(record.terminals[i].fd, record.terminals[i].game) != 0) {
      const int error = errno;
      put_originals_back();  // the ones not changed yet get what they have
      record.terminal_count = 0;
      return error;
    }
  }
  return 0;
}

void note_cursor_hidden(bool hidden) { record.cursor_hidden = hidden ? 1 : 0; }

long long InputPosition::taken_end() const {
  if (refilling.load(std::memory_order_relaxed) != 0)
    return offset_while_refilling.load(std::memory_order_relaxed);
  return buffer_offset.load(std::memory_order_relaxed) + (next->load(std::memory_order_relaxed) - buffer);
}

void remember_input(int fd, const InputPosition* position) {
  record.input_position = position;
  record.input_fd = fd;
}

bool terminal_held() { return record.terminals_changed != 0 || record.cursor_hidden != 0; }

void undo_changes_at_end() {
  if (record.terminals_changed) put_originals_back();
  give_back_unread_input();
}

void undo_changes_on_signal(bool rewind_input) {
  // Started in the background, the program would be stopped again by
  // SIGTTOU for touching the terminal; putting its own settings back is allowed.
  set_signal_action(SIGTTOU, SIG_IGN);

  if (record.cursor_hidden && record.cursor_fd >= 0) {
    // What the terminal does not take at once is dropped.
    [[maybe_unused]] const ssize_t written = ::write(record.cursor_fd, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
    record.cursor_hidden = 0;
  }
  if (record.terminals_changed) put_originals_back();
  if (rewind_input) give_back_unread_input();
}

void undo_terminal_changes_for_stop() {
  if (record.terminals_changed) put_originals_back();
}

void redo_terminal_changes_after_continue() {
  const int count = record.terminal_count;
  if (count == 0) return;
  termios now[MAX_TERMINALS]{};
  for (int i = 0; i < count; ++i) {
    if (get_attributes(record.terminals[i].fd, now[i]) != 0) now[i] = record.terminals[i].game;
  }
  // A signal's end must find whole settings in the record, never half of them.
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  for (int i = 0; i < count; ++i) {
    TerminalChange& change = record.terminals[i];
    if (same_settings(now[i], change.game)) continue;  // still ours: the originals stand
    change.original = now[i];
    change.game = game_terminal_settings(now[i]);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  record.terminals_changed = 1;
  for (int i = 0; i < count; ++i) set_attributes(record.terminals[i].fd, record.terminals[i].game);
}

void forget_changes() {
  if (record.cursor_fd >= 0) ::close(record.cursor_fd);
  record.cursor_fd = -1;
  record.cursor_hidden = 0;
  record.terminal_count = 0;
  record.terminals_changed = 0;
  record.input_fd = -1;
  record.input_position = nullptr;
}
