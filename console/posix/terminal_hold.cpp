#include "console/posix/terminal_hold.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/posix/fd_io.h"
#include "console/posix/signal_record.h"

namespace {

constexpr int MAX_TERMINALS = 2;
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// One terminal's change and its undo.
struct TerminalChange {
  int fd;
  bool keys_read;    // the game reads its keys, or it only shows the screen
  termios original;  // put back by every end
  termios game;      // what the game applies
};

// The one record. Plain fixed storage: what a handler reads is sig_atomic_t.
struct HoldRecord {
  TerminalChange terminals[MAX_TERMINALS];
  volatile std::sig_atomic_t terminal_count = 0;
  volatile std::sig_atomic_t state = static_cast<int>(TerminalState::not_held);
  // The game's settings are (or are being) applied, so the originals need putting back.
  volatile std::sig_atomic_t settings_changed = 0;
  // Where the display hid the cursor mark, and how far down it drew.
  volatile std::sig_atomic_t cursor_fd = -1;
  volatile std::sig_atomic_t cursor_hidden = 0;
  volatile std::sig_atomic_t drawn_down_to = 0;
  // The program's own non-blocking descriptions of its terminals, or -1.
  volatile std::sig_atomic_t own_keys_fd = -1;
  volatile std::sig_atomic_t own_output_fd = -1;
  volatile std::sig_atomic_t given_keys_fd = -1;
  volatile std::sig_atomic_t given_output_fd = -1;
  // Readable while a stop signal is pending (never read), or -1: then a
  // handler takes the stops and records them here.
  volatile std::sig_atomic_t stop_fd = -1;
  volatile std::sig_atomic_t recorded_stop = 0;
  volatile std::sig_atomic_t continues_at_stop = 0;
  // The originals were put back for the stop (not in the background).
  volatile std::sig_atomic_t originals_back_for_stop = 0;
  // The SIGTTIN sent for a read from the background, and the continues so far then.
  bool background_read_stopped = false;
  unsigned continues_at_background_read = 0;
  volatile std::sig_atomic_t input_fd = -1;
  const InputPosition* input_position = nullptr;
};

HoldRecord record;
// The stop signals the program acts on itself (not the ones ignored when it started).
sigset_t stops;

static_assert(std::atomic<long long>::is_always_lock_free);

void set_state(TerminalState state) { record.state = static_cast<int>(state); }

// --- Settings ---

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios settings_for(const TerminalChange& change, const termios& original) {
  return change.keys_read ? game_terminal_settings(original) : screen_terminal_settings(original);
}

// Async-signal-safe. Interrupted by a signal, the call is made again.
int set_attributes(int fd, const termios& settings) {
  int result;
  while ((result = ::tcsetattr(fd, TCSANOW, &settings)) != 0 && errno == EINTR) {}
  return result;
}

// Async-signal-safe: the originals back, in the reverse order of set-up.
void put_originals_back() {
  for (int i = record.terminal_count - 1; i >= 0; --i)
    set_attributes(record.terminals[i].fd, record.terminals[i].original);
  record.settings_changed = 0;
}

// Async-signal-safe: whether every terminal in the record is in the
// foreground of this process's group (or cannot say), so that its settings
// may be read and set.
bool terminals_in_the_foreground() {
  for (int i = 0; i < record.terminal_count; ++i) {
    const pid_t foreground = ::tcgetpgrp(record.terminals[i].fd);
    if (foreground >= 0 && foreground != ::getpgrp()) return false;
  }
  return true;
}

// Async-signal-safe: a seekable input's offset right after the last byte taken.
void give_back_unread_input() {
  if (record.input_fd >= 0 && record.input_position != nullptr)
    ::lseek(record.input_fd, static_cast<off_t>(record.input_position->taken_end()), SEEK_SET);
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

// Both descriptors lead to the same terminal, or to the same pipe.
bool same_file(int a, int b) {
  if (same_terminal(a, b)) return true;
  struct stat first {
  }, second{};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISFIFO(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The program's own description of the terminal (or pipe) behind fd,
// non-blocking, or -1. Through /proc, never by a name: the same file it
// was given.
int open_own_description(int fd, int access) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int own = ::open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return -1;
  if (!same_file(own, fd)) {
    ::close(own);
    return -1;
  }
  return own;
}

void close_own_descriptor(volatile std::sig_atomic_t& fd) {
  const int open = fd;
  fd = -1;
  if (open >= 0) ::close(open);
}

// Nothing is drawn or read after the end: the terminal is left with the
// descriptions the program was given.
void close_own_descriptors() {
  if (record.own_output_fd == record.own_keys_fd) record.own_output_fd = -1;
  close_own_descriptor(record.own_output_fd);
  close_own_descriptor(record.own_keys_fd);
  close_own_descriptor(record.stop_fd);
}

// --- Stops ---

bool stop_unless_continued(int signal_number, unsigned seen);

// Where no signalfd could be had: the handler of a stop while the terminal
// is held records it for the loop, which gives the terminal back and then
// sends the stop again. With the terminal given back already, it stops the
// process at once, as the default action would. Async-signal-safe.
void on_held_stop(int signal_number) {
  if (record.state != static_cast<int>(TerminalState::held)) {
    const int saved_errno = errno;
    stop_unless_continued(signal_number, continues_so_far());
    errno = saved_errno;
    return;
  }
  record.continues_at_stop = static_cast<std::sig_atomic_t>(continues_so_far());
  record.recorded_stop = signal_number;
  note_signal_pending();
}

// The stop signals' way while the terminal is held: blocked, for the
// signalfd to see, or taken by the handler that records them.
void hold_the_stops(AllSignalsBlocked& step) {
  if (record.stop_fd >= 0) {
    step.keep_blocked_after(stops);
  } else {
    for (const int stop : STOP_SIGNALS)
      if (sigismember(&stops, stop) == 1) set_signal_action(stop, on_held_stop);
  }
}

// The stop signals' way with nothing held: their default action, unblocked.
void release_the_stops(AllSignalsBlocked& step) {
  for (const int stop : STOP_SIGNALS)
    if (sigismember(&stops, stop) == 1) set_signal_action(stop, SIG_DFL);
  step.let_in_after(stops);
}

// Stops the process by signal_number, sent now, unless a continue came since
// `seen`; returns once continued. True if a continue came (the process was
// continued, or the stop cancelled), false if the system dropped the stop
// (an orphaned process group is never stopped). The stop is blocked while it
// is sent and until the count is looked at, so that a continue that comes
// after the sending cancels it in the kernel; one that came before is
// counted, and the stop is then taken out of the pending ones unacted on.
// Async-signal-safe.
bool stop_unless_continued(int signal_number, unsigned seen) {
  sigset_t before;
  ::sigprocmask(SIG_SETMASK, nullptr, &before);
  set_signal_action(signal_number, SIG_DFL);
  block_signal(signal_number);
  unblock_signal(SIGCONT);
  ::kill(::getpid(), signal_number);
  if (continues_so_far() != seen) {
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal_number);
    const timespec now{0, 0};
    ::sigtimedwait(&own, nullptr, &now);  // thrown away, not acted on
  }
  unblock_signal(signal_number);  // stopped here, if still pending
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // Where a handler takes the stops, it takes this one again.
  if (record.stop_fd < 0 && record.state != static_cast<int>(TerminalState::not_held) &&
      record.state != static_cast<int>(TerminalState::ended))
    set_signal_action(signal_number, on_held_stop);
  return continues_so_far() != seen;
}

bool stop_pending_in_the_kernel() {
  sigset_t waiting;
  ::sigpending(&waiting);
  for (const int stop : STOP_SIGNALS)
    if (sigismember(&stops, stop) == 1 && sigismember(&waiting, stop) == 1) return true;
  return false;
}

// Continued in the background (`bg`, or kill -CONT while the shell holds
// the terminal): the terminal is the shell's, and nothing of it is read or
// changed until the shell hands it back. The program stops as the terminal
// stops a background job that touches it. False if it is still in the
// background: the system dropped the stop (an orphaned group is never
// stopped).
bool wait_for_the_foreground() {
  if (sigismember(&stops, SIGTTOU) != 1) return true;  // ignored: the terminal lets the program change it
  while (!terminals_in_the_foreground()) {
    set_state(TerminalState::waiting_for_the_foreground);
    if (!stop_unless_continued(SIGTTOU, continues_so_far())) return false;
  }
  return true;
}

// Which settings become the ones to put back when the terminal is taken.
enum class Originals {
  found_at_start_up,        // as found; one that cannot be read fails the start
  as_found_now,             // as found, whatever they are
  kept_if_still_the_games,  // as found, unless they are still the game's
};

// The one step of taking the terminals: read, record, apply, with every
// signal blocked so that none finds it half done. In the background it
// waits for the foreground first: a blocked SIGTTOU would not stop a change
// made there. 0, or the errno of the call that failed (nothing then stays
// changed).
int take(Originals originals) {
  const int count = record.terminal_count;
  for (;;) {
    const bool in_the_foreground = wait_for_the_foreground();
    AllSignalsBlocked step;
    // Taken away again in between: wait once more.
    if (in_the_foreground && sigismember(&stops, SIGTTOU) == 1 && !terminals_in_the_foreground()) continue;
    // An orphaned group in the background: the terminal refuses the change,
    // as it refuses it to any such process.
    if (!in_the_foreground) unblock_signal(SIGTTOU);
    for (int i = 0; i < count; ++i) {
      TerminalChange& change = record.terminals[i];
      termios now{};
      if (::tcgetattr(change.fd, &now) != 0) {
        if (originals == Originals::found_at_start_up) return errno;
        now = change.game;
      }
      if (originals == Originals::kept_if_still_the_games && same_settings(now, change.game)) continue;
      change.original = now;
      change.game = settings_for(change, now);
    }
    // From here on a signal puts the originals back, even one that comes
    // while a change is under way.
    record.settings_changed = 1;
    for (int i = 0; i < count; ++i) {
      // TCSANOW: typed-ahead keys are kept.
      if (set_attributes(record.terminals[i].fd, record.terminals[i].game) != 0 &&
          originals == Originals::found_at_start_up) {
        const int error = errno;
        put_originals_back();  // the ones not changed yet get what they have
        return error;
      }
    }
    set_state(TerminalState::held);
    hold_the_stops(step);
    return 0;
  }
}

// --- Looks and waits that see a pending stop ---

// A descriptor's events, and beside them the stop signalfd where there is
// one: a stop pending in the kernel makes it readable.
struct WatchedWithTheStops {
  pollfd fds[2];
  nfds_t count;
  const pollfd& watched() const { return fds[0]; }
  bool stop_seen() const { return count == 2 && fds[1].revents != 0; }
};

WatchedWithTheStops watched_with_the_stops(int fd, short events) {
  return {{{fd, events, 0}, {record.stop_fd, POLLIN, 0}}, record.stop_fd >= 0 ? nfds_t{2} : nfds_t{1}};
}

// --- Writes that never wait ---

// Async-signal-safe. In a handler every signal is blocked, and none would
// interrupt a write that waits: the guard is an alarm, let in for the write
// alone, after which the write returns with what it took.
void on_guard_alarm(int) {}

void write_guarded(int fd, const char* bytes, std::size_t size) {
  set_signal_action(SIGALRM, on_guard_alarm);
  itimerval guard{};
  guard.it_value.tv_usec = 20'000;
  ::setitimer(ITIMER_REAL, &guard, nullptr);
  unblock_signal(SIGALRM);
  [[maybe_unused]] const ssize_t written = ::write(fd, bytes, size);
  block_signal(SIGALRM);
  guard.it_value.tv_usec = 0;
  ::setitimer(ITIMER_REAL, &guard, nullptr);
}

// Async-signal-safe: the bytes that show the cursor at the start of the
// line below what was drawn.
std::size_t cursor_at_the_end(char* bytes) {
  std::size_t length = 0;
  const auto append = [&](const char* text) {
    while (*text != '\0') bytes[length++] = *text++;
  };
  const int row = record.drawn_down_to;
  if (row > 0) {
    append("\x1b[");
    char digits[12];
    int count = 0;
    for (int value = row; value > 0; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
    while (count > 0) bytes[length++] = digits[--count];
    append("H\r\n");  // at the bottom row the line feed scrolls
  }
  append(SHOW_CURSOR);
  return length;
}

// Async-signal-safe: shows the cursor again for an end by a signal.
void show_cursor_before_dying() {
  if (!record.cursor_hidden || record.cursor_fd < 0) return;
  char bytes[32];
  const std::size_t length = cursor_at_the_end(bytes);
  write_at_once(output_descriptor(record.cursor_fd), bytes, length);
  record.cursor_hidden = 0;
}

void give_back_on_signal() {
  set_state(TerminalState::ended);
  // Started in the background, the program would be stopped again by
  // SIGTTOU for touching the terminal; putting its own settings back is allowed.
  set_signal_action(SIGTTOU, SIG_IGN);
  show_cursor_before_dying();
  // In the background the terminal is the shell's, in the shell's own
  // settings: they are not the program's to overwrite.
  if (record.settings_changed && terminals_in_the_foreground()) put_originals_back();
}

}  // namespace

termios game_terminal_settings(const termios& original) {
  termios game = original;
  game.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  game.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  // A read waits for one byte; the program's own reads look first.
  game.c_cc[VMIN] = 1;
  game.c_cc[VTIME] = 0;
  return game;
}

termios screen_terminal_settings(const termios& original) {
  termios screen = original;
  screen.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return screen;
}

TerminalState terminal_state() { return static_cast<TerminalState>(record.state); }

int take_the_terminals(int input_fd, int output_fd) {
  int count = 0;
  const bool input_is_terminal = ::isatty(input_fd) == 1;
  TerminalChange found[MAX_TERMINALS];
  for (const int fd : {input_fd, output_fd}) {
    if (!::isatty(fd)) continue;
    TerminalChange& change = found[count++];
    change.fd = fd;
    change.keys_read = fd == input_fd || (input_is_terminal && same_terminal(fd, input_fd));
  }
  if (count == 0) return 0;  // both redirected: nothing to hold

  sigemptyset(&stops);
  for (const int stop : STOP_SIGNALS)
    if (!ignored_at_start(stop)) sigaddset(&stops, stop);
  // One description of the program's own serves the keys and the screen
  // when both are the same terminal. The signalfd comes first: a low
  // descriptor limit may leave room for one only.
  record.stop_fd = ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  // The same access as the description given: a terminal given only for
  // writing stays one that keys cannot be read from.
  const int input_access = ::fcntl(input_fd, F_GETFL) & O_ACCMODE;
  const bool keys_on_screen = count == 2 && found[1].keys_read && input_access == O_RDWR;
  if (input_is_terminal) {
    record.given_keys_fd = input_fd;
    record.own_keys_fd = open_own_description(input_fd, input_access);
  }
  struct stat output {};
  const bool output_is_pipe = ::fstat(output_fd, &output) == 0 && S_ISFIFO(output.st_mode);
  // A pipe's writes wait for its reader: on an open file of its own the
  // game waits for room where it sees a stop (the pipe's own is shared).
  if (found[count - 1].fd == output_fd || output_is_pipe) {
    record.given_output_fd = output_fd;
    record.own_output_fd = keys_on_screen ? record.own_keys_fd : open_own_description(output_fd, O_WRONLY);
  }

  for (int i = 0; i < count; ++i) record.terminals[i] = found[i];
  record.terminal_count = count;
  const int error = take(Originals::found_at_start_up);
  if (error != 0) {
    record.terminal_count = 0;
    set_state(TerminalState::not_held);
  }
  return error;
}

int keys_descriptor(int given_fd) {
  return given_fd == record.given_keys_fd && record.own_keys_fd >= 0 ? record.own_keys_fd : given_fd;
}

int output_descriptor(int given_fd) {
  return given_fd == record.given_output_fd && record.own_output_fd >= 0 ? record.own_output_fd : given_fd;
}

void note_cursor_hidden(int output_fd) {
  record.cursor_hidden = 0;
  record.cursor_fd = output_fd;
  record.cursor_hidden = 1;
}

void note_cursor_shown() { record.cursor_hidden = 0; }

void note_drawn_down_to(int row) { record.drawn_down_to = row; }

long long InputPosition::taken_end() const {
  if (refilling.load(std::memory_order_relaxed) != 0)
    return offset_while_refilling.load(std::memory_order_relaxed);
  return buffer_offset.load(std::memory_order_relaxed) + (next->load(std::memory_order_relaxed) - buffer);
}

void remember_input(int fd, const InputPosition* position) {
  record.input_position = position;
  record.input_fd = fd;
}

InputLook look_at_input(int fd) {
  WatchedWithTheStops looked = watched_with_the_stops(fd, POLLIN);
  ++io_counters().polls;
  const int ready = ::poll(looked.fds, looked.count, 0);
  if (ready <= 0) return InputLook::nothing;
  if (looked.stop_seen()) {
    // The stop first: the shell may have taken the terminal already, and a
    // read from the background would fail.
    note_signal_pending();
    return InputLook::nothing;
  }
  if ((looked.watched().revents & POLLIN) != 0) return InputLook::bytes;
  if ((looked.watched().revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return InputLook::gone;
  return InputLook::nothing;
}

void look_for_a_stop() {
  if (record.stop_fd < 0) return;
  pollfd looked{record.stop_fd, POLLIN, 0};
  ++io_counters().polls;
  if (::poll(&looked, 1, 0) == 1) note_signal_pending();
}

bool stop_for_a_read_in_the_background(int fd) {
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground < 0 || foreground == ::getpgrp() || sigismember(&stops, SIGTTIN) != 1) return false;
  // The last one sent changed nothing: the system dropped it, as it drops
  // every stop of an orphaned group, and the read would fail again at once.
  if (record.background_read_stopped && record.continues_at_background_read == continues_so_far())
    return false;
  record.background_read_stopped = true;
  record.continues_at_background_read = continues_so_far();
  ::kill(::getpid(), SIGTTIN);
  note_signal_pending();
  return true;
}

WaitResult wait_for(int fd, short events, int timeout_ms) {
  sigset_t recorded;
  sigemptyset(&recorded);
  sigaddset(&recorded, SIGCONT);
  sigaddset(&recorded, SIGWINCH);
  if (record.stop_fd < 0) sigorset(&recorded, &recorded, &stops);
  sigset_t outside;
  ::sigprocmask(SIG_BLOCK, &recorded, &outside);
  WaitResult result = WaitResult::woken;
  if (!signal_pending()) {
    WatchedWithTheStops watched = watched_with_the_stops(fd, events);
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    ++io_counters().polls;
    // The mask of outside the wait: the recorded signals come in only here.
    const int ready = ::ppoll(watched.fds, watched.count, timeout_ms >= 0 ? &limit : nullptr, &outside);
    const short revents = watched.watched().revents;
    if (ready > 0 && watched.stop_seen()) {
      note_signal_pending();
    } else if (ready > 0 && (revents & events) == 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      result = WaitResult::gone;
    } else if (ready >= 0 || errno != EINTR) {
      result = WaitResult::ready;
    }
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  return result;
}

bool write_waking(int fd, const char* data, std::size_t size) {
  const auto room_unless_woken = [](int waiting_fd) {
    switch (wait_for(waiting_fd, POLLOUT, -1)) {
      case WaitResult::ready: return 0;
      case WaitResult::woken: return EINTR;
      case WaitResult::gone: break;
    }
    return EPIPE;  // hung up: the rest is dropped
  };
  return write_all(fd, data, size, room_unless_woken) != EINTR;
}

int wait_for_room_acting_on_stops(int fd) {
  for (;;) {
    WatchedWithTheStops watched = watched_with_the_stops(fd, POLLOUT);
    ++io_counters().polls;
    // The continues and resizes are left for the loop: their records are
    // not looked at, so they do not end this wait.
    const int ready = ::poll(watched.fds, watched.count, -1);
    if (ready < 0 && errno != EINTR) return errno;
    const short revents = watched.watched().revents;
    if (ready > 0 && revents != 0) return (revents & POLLOUT) != 0 ? 0 : EPIPE;
    if (stop_waiting()) {
      give_back_for_stop();
      let_the_stop_in();
      take_back_after_stop();
    }
  }
}

void write_at_once(int fd, const char* data, std::size_t size) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) != 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, data, size);
    return;
  }
  // A description shared with others, whose flags are not the program's to
  // change: only a write the terminal has room for, and under a guard.
  pollfd room{fd, POLLOUT, 0};
  if (::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) write_guarded(fd, data, size);
}

void write_before_a_stop(int fd, const char* data, std::size_t size) {
  pollfd room{fd, POLLOUT, 0};
  const bool backed_up = ::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0;
  // In the background what waits there may be another program's.
  if (backed_up && terminals_in_the_foreground()) ::tcflush(fd, TCOFLUSH);
  write_at_once(fd, data, size);
}

bool stop_waiting() {
  if (record.stop_fd >= 0) return stop_pending_in_the_kernel();
  if (record.recorded_stop == 0) return false;
  // A continue since the stop was recorded cancels it, as in the kernel.
  if (static_cast<unsigned>(record.continues_at_stop) != continues_so_far()) {
    record.recorded_stop = 0;
    return false;
  }
  return true;
}

void give_back_for_stop() {
  set_state(TerminalState::given_back_for_stop);
  // The shell may have taken the terminal back before this runs (when
  // another process of the job stopped first): what it set there is its own.
  record.originals_back_for_stop = record.settings_changed && terminals_in_the_foreground();
  if (record.originals_back_for_stop) put_originals_back();
  record.settings_changed = 0;
}

void let_the_stop_in() {
  if (record.stop_fd >= 0) {
    // Still pending, the stop stops the process as the mask lets it in; a
    // continue that came since has taken it away in the kernel.
    unblock_signals(stops);
    block_signals(stops);
  } else {
    const int stop = record.recorded_stop;
    record.recorded_stop = 0;
    if (stop != 0) stop_unless_continued(stop, static_cast<unsigned>(record.continues_at_stop));
  }
  forget_recorded_continue();
}

void take_back_after_stop() {
  if (record.terminal_count == 0) return;
  // Given back in the background, the game's settings may still be there
  // (a supervisor that took the terminal changes none): the originals stand.
  take(record.originals_back_for_stop ? Originals::as_found_now : Originals::kept_if_still_the_games);
}

void take_back_after_unseen_stop() {
  if (record.terminal_count > 0) take(Originals::kept_if_still_the_games);
}

void give_back_at_end() {
  const bool was_holding = record.state != static_cast<int>(TerminalState::not_held) &&
                           record.state != static_cast<int>(TerminalState::ended);
  {
    AllSignalsBlocked step;
    if (record.settings_changed) put_originals_back();
    give_back_unread_input();
    set_state(TerminalState::ended);
    if (was_holding) release_the_stops(step);
  }  // a stop that came meanwhile stops the process here
  close_own_descriptors();
}

void give_back_before_dying() {
  give_back_on_signal();
  give_back_unread_input();
}

void give_back_after_own_fault() { give_back_on_signal(); }
