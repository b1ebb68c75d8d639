#include "console/posix/console_changes.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
  bool keys_read;    // the game reads its keys, or it only shows the screen
  termios original;  // put back by every end
  termios game;      // what the game applies
};

// The one record. Plain fixed storage: flags a handler reads are sig_atomic_t.
struct ChangeRecord {
  TerminalChange terminals[MAX_TERMINALS];
  volatile std::sig_atomic_t terminal_count = 0;
  // The game's settings are (or are being) applied, so the originals need putting back.
  volatile std::sig_atomic_t terminals_changed = 0;
  // Where the display hid the cursor mark: its own descriptor.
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

// With give_up_once_continued, a call that the terminal interrupted by
// stopping the program (the shell had taken the terminal) is not made again
// once the program is continued: the terminal then holds what the shell
// left there. Async-signal-safe.
int set_attributes(int fd, const termios& settings, bool give_up_once_continued = false) {
  const unsigned seen = continues_so_far();
  int result;
  while ((result = ::tcsetattr(fd, TCSANOW, &settings)) != 0 && errno == EINTR) {
    if (give_up_once_continued && continues_so_far() != seen) break;
  }
  return result;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Async-signal-safe: the originals back, in the reverse order of set-up;
// with give_up_once_continued, none more after a call given up.
void put_originals_back(bool give_up_once_continued = false) {
  for (int i = record.terminal_count - 1; i >= 0; --i) {
    if (set_attributes(record.terminals[i].fd, record.terminals[i].original, give_up_once_continued) != 0 &&
        give_up_once_continued && errno == EINTR)
      break;
  }
  record.terminals_changed = 0;
}

// Async-signal-safe: a seekable input's offset right after the last byte taken.
void give_back_unread_input() {
  if (record.input_fd >= 0 && record.input_position != nullptr)
    ::lseek(record.input_fd, static_cast<off_t>(record.input_position->taken_end()), SEEK_SET);
}

termios settings_for(const TerminalChange& change, const termios& original) {
  return change.keys_read ? game_terminal_settings(original) : screen_terminal_settings(original);
}

// The device number of the terminal behind fd: /dev/tty and /dev/console
// stand for another one, which Linux names with TIOCGDEV.
bool terminal_device(int fd, dev_t& device) {
#ifdef TIOCGDEV
  unsigned int number = 0;
  if (::ioctl(fd, TIOCGDEV, &number) == 0) {
    device = static_cast<dev_t>(number);
    return true;
  }
#endif
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  device = status.st_rdev;
  return true;
}

// Both descriptors lead to the same terminal.
bool same_terminal(int a, int b) {
  dev_t first = 0, second = 0;
  return terminal_device(a, first) && terminal_device(b, second) && first == second;
}

// Async-signal-safe: the bytes go to fd only if it takes them at once. The
// descriptor's open file is shared (with the shell, say), so it is
// non-blocking only for this one write, inside a handler that nothing
// interrupts.
void write_at_once(int fd, const char* bytes, std::size_t size) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  [[maybe_unused]] const ssize_t written = ::write(fd, bytes, size);
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
}

}  // namespace

termios game_terminal_settings(const termios& original) {
  termios game = original;
  game.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  game.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  // A read waits for one byte; the poll looks first (terminal_keys.h).
  game.c_cc[VMIN] = 1;
  game.c_cc[VTIME] = 0;
  return game;
}

termios screen_terminal_settings(const termios& original) {
  termios screen = original;
  screen.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return screen;
}

int change_terminals(int input_fd, int output_fd) {
  int count = 0;
  const bool input_is_terminal = ::isatty(input_fd) == 1;
  for (const int fd : {input_fd, output_fd}) {
    if (!::isatty(fd)) continue;
    termios original{};
    if (get_attributes(fd, original) != 0) return errno;
    TerminalChange& change = record.terminals[count++];
    change.fd = fd;
    change.keys_read = fd == input_fd || (input_is_terminal && same_terminal(fd, input_fd));
    change.original = original;
    change.game = settings_for(change, original);
  }
  record.terminal_count = count;
  if (count == 0) return 0;  // both redirected: nothing to change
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

void note_cursor_hidden(int output_fd, bool hidden) {
  record.cursor_hidden = 0;
  record.cursor_fd = output_fd;
  record.cursor_hidden = hidden ? 1 : 0;
}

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
    write_at_once(record.cursor_fd, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);  // the rest is dropped
    record.cursor_hidden = 0;
  }
  // In the background the terminal is the shell's, in the shell's own
  // settings: they are not the program's to overwrite.
  if (record.terminals_changed && terminals_in_the_foreground()) put_originals_back();
  if (rewind_input) give_back_unread_input();
}

void undo_terminal_changes_for_stop() {
  // The shell may take the terminal back before this runs (when another
  // process of the job stopped first): the terminal then refuses the
  // change and stops the program. Once it is continued, the terminal holds
  // what the shell left there, a `stty` made meanwhile included, and that
  // is not the program's to write over: what it finds is read on continue.
  if (record.terminals_changed) put_originals_back(true);
}

bool terminals_in_the_foreground() {
  for (int i = 0; i < record.terminal_count; ++i) {
    const pid_t foreground = ::tcgetpgrp(record.terminals[i].fd);
    if (foreground >= 0 && foreground != ::getpgrp()) return false;
  }
  return true;
}

void redo_terminal_changes_after_continue(bool after_own_stop) {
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
    // A stop not seen that left the game's settings on: the originals stand.
    if (!after_own_stop && same_settings(now[i], change.game)) continue;
    change.original = now[i];
    change.game = settings_for(change, now[i]);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  record.terminals_changed = 1;
  for (int i = 0; i < count; ++i) set_attributes(record.terminals[i].fd, record.terminals[i].game);
}

void forget_changes() {
  record.cursor_fd = -1;
  record.cursor_hidden = 0;
  record.terminal_count = 0;
  record.terminals_changed = 0;
  record.input_fd = -1;
  record.input_position = nullptr;
}
