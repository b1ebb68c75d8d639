/*
 * Drives the real game binary from outside and collects what it does, on a pseudo-terminal, with
 * files or over pipes. For a terminal run, PtyGame forks a shell-like parent that forks the game,
 * and feeds what it reads from the master side to a libvterm emulator, whose cells and cursor can
 * then be read. Output moves only while a pump or wait method runs, so the emulator shows the
 * state as of the last one. The file and pipe helpers use no emulator and return the raw bytes
 * with the wait status.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "console/code_page_437.h"

namespace {

// Measured on the steady clock, so a change of the system time cannot stretch or cut a time limit.
long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Puts errno's text in the exception, so it has to follow the system call directly, before another
// call can change errno.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

// --- VirtualTerminal ---

VirtualTerminal::VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // libvterm keeps the pointer to this table and to the object, which is why the table is a member
  // and the class cannot be copied.
  callbacks_.settermprop = &VirtualTerminal::on_settermprop;
  callbacks_.sb_pushline = &VirtualTerminal::on_sb_pushline;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // The screen must be reset before its first use; the callbacks are already set by then.
  vterm_screen_reset(screen_, 1);
}

// Frees the screen as well, which belongs to the terminal.
VirtualTerminal::~VirtualTerminal() { vterm_free(vterm_); }

int VirtualTerminal::on_settermprop(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VirtualTerminal*>(self)->cursor_visible_ = value->boolean != 0;
  return 1;
}

// Called when a line is pushed off the top. Its cells are dropped and only the count is kept.
int VirtualTerminal::on_sb_pushline(int, const VTermScreenCell*, void* self) {
  ++static_cast<VirtualTerminal*>(self)->scrolled_lines_;
  return 1;
}

void VirtualTerminal::resize(int rows, int columns) {
  // Kept in step with the emulator, because row() reads as many cells as columns_ says.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

void VirtualTerminal::feed(std::string_view bytes) {
  // The parser keeps its state between calls, so an escape sequence or character cut in two by a
  // read is completed by the next feed.
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

char32_t VirtualTerminal::glyph(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // A cell that was never written holds 0 and reads as a space, the same as a written space.
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VirtualTerminal::row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    char bytes[4];
    text.append(bytes, encode_utf8(glyph(row, column), bytes));
  }
  // In a blank row nothing is found, and npos + 1 is 0, so the whole text goes. For "ab  " the
  // last match is at 1 and the cut starts at 2.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int VirtualTerminal::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int VirtualTerminal::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

// --- PtyGame ---

termios PtyGame::open_terminal(int rows, int columns, int& master, int& slave) {
  // O_NOCTTY keeps the terminal from becoming the test program's own, and O_CLOEXEC keeps this
  // descriptor out of the game.
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(master >= 0, "posix_openpt");
  check(::grantpt(master) == 0 && ::unlockpt(master) == 0, "grantpt");
  // The test holds this end open for as long as the object lives, so the master side is not hung
  // up when the game ends and the settings can still be read afterwards.
  slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(slave >= 0, "open slave");
  // Set before the fork, so the game finds the right size when it first asks.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(slave, TIOCSWINSZ, &size);
  termios settings{};
  ::tcgetattr(slave, &settings);
  return settings;
}

// The child plays the shell: it leads a session on the terminal and runs the
// game as its foreground job, so that the game's process group is not
// orphaned and can be stopped as under a real shell. It ends as the game did.
PtyGame::PtyGame(int rows, int columns, ChildInput input)
    : terminal(rows, columns), settings_before(open_terminal(rows, columns, master_, slave_)) {
  // Copied, since ptsname returns a buffer that a later call may overwrite.
  const std::string slave_name = ::ptsname(master_);
  // Carries the game's pid up to the test, which is the game's grandparent and would not learn it
  // from fork.
  int pid_pipe[2];
  check(::pipe2(pid_pipe, O_CLOEXEC) == 0, "pipe");
  pid_ = ::fork();
  check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    ::setsid();
    // Opened after setsid and without O_NOCTTY, because only a session leader that has no terminal
    // yet can acquire one.
    const int tty = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0) ::_exit(120);
    ::ioctl(tty, TIOCSCTTY, 0);
    const pid_t game = ::fork();
    // Both parent and child set the process group, so it is in place whichever runs first. SIGTTOU
    // is ignored around tcsetpgrp, which would otherwise stop a caller in a background group, and
    // then restored, as an ignored signal stays ignored across exec.
    if (game == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(tty, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      const int in = input == ChildInput::terminal ? tty : ::open("/dev/null", O_RDONLY);
      ::dup2(in, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      ::execl(JQ_BINARY, JQ_BINARY, static_cast<char*>(nullptr));
      ::_exit(121);
    }
    ::setpgid(game, game);
    [[maybe_unused]] const ssize_t sent = ::write(pid_pipe[1], &game, sizeof game);
    int status = 0;
    // Without WUNTRACED this returns only when the game ends, so a stopped game keeps its parent
    // waiting.
    while (::waitpid(game, &status, 0) < 0 && errno == EINTR) {
    }
    // Dies of the same signal as the game, so the status the test collects shows the signal and
    // not an exit code.
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
  }
  ::close(pid_pipe[1]);
  // Blocks until the pid arrives. This process closed its write end first, so a child that dies
  // early gives an end of file, and an exception in place of a hang.
  check(::read(pid_pipe[0], &game_pid_, sizeof game_pid_) == sizeof game_pid_, "read the game's pid");
  ::close(pid_pipe[0]);
}

PtyGame::~PtyGame() {
  // After exit the child has been reaped and its pid may be in use again, so it must not be killed
  // then.
  if (!exited_) {
    ::kill(game_pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
}

void PtyGame::send(std::string_view bytes) {
  check(::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write to terminal");
}

// False stands for a timeout, an error and an end alike; callers ask waitpid to tell whether the
// child is gone.
bool PtyGame::pump_once(int timeout_ms) {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  const ssize_t count = ::read(master_, buffer, sizeof buffer);
  if (count <= 0) return false;
  terminal.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
  return true;
}

bool PtyGame::pump_until(const std::function<bool()>& done, int limit_ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (elapsed_ms(start) > limit_ms) return false;
    // Only a quiet 20 ms leads to a look at the child. Once it has exited, reading goes on until
    // nothing is left, and done() then decides the result.
    if (!pump_once(20) && !exited_) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    } else if (exited_ && !pump_once(0)) {
      return done();
    }
  }
  return true;
}

int PtyGame::wait_for_exit(int limit_ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!exited_) {
    // Reading has to go on during the wait: a game blocked on a full terminal buffer would never
    // end.
    while (pump_once(0)) {
    }
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (elapsed_ms(start) > limit_ms) throw std::runtime_error("the game did not end in time");
    pump_once(20);
  }
  // The last output may still be in the terminal after the exit; 50 quiet milliseconds count as
  // its end.
  while (pump_once(50)) {
  }
  return status_;
}

void PtyGame::signal(int signal_number) { ::kill(game_pid_, signal_number); }

void PtyGame::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  terminal.resize(rows, columns);
}

bool PtyGame::game_stopped() const {
  const std::string path = "/proc/" + std::to_string(game_pid_) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[512];
  const ssize_t count = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (count <= 0) return false;
  buffer[count] = '\0';
  // The last parenthesis is the one to find, as the name may contain some itself: in "42 (a) b) T
  // 41" the state is T.
  const char* after_name = std::strrchr(buffer, ')');  // the state follows "pid (name) "
  return after_name != nullptr && after_name[1] == ' ' && after_name[2] == 'T';
}

termios PtyGame::slave_settings() const {
  termios settings{};
  ::tcgetattr(slave_, &settings);
  return settings;
}

// Compares the flag words and control characters; speeds are not looked at.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// --- Files ---

FileRun run_with_files(const std::string& input_path, bool close_output) {
  // An array and not a pointer to a literal, because mkostemp writes the final name into it.
  char output_path[] = "/tmp/jabberquackery-run-XXXXXX";
  const int output_fd = ::mkostemp(output_path, O_CLOEXEC);
  check(output_fd >= 0, "mkstemp");
  const pid_t pid = ::fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    if (input_path.empty()) {
      ::close(0);
    } else {
      const int input_fd = ::open(input_path.c_str(), O_RDONLY);
      ::dup2(input_fd, 0);
    }
    if (close_output) {
      ::close(1);
    } else {
      ::dup2(output_fd, 1);
    }
    ::execl(JQ_BINARY, JQ_BINARY, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  FileRun run;
  ::waitpid(pid, &run.status, 0);
  // The game wrote through a copy of output_fd that shares its file offset, which now stands at
  // the end and must go back to 0 before reading.
  char buffer[65536];
  ssize_t count;
  ::lseek(output_fd, 0, SEEK_SET);
  while ((count = ::read(output_fd, buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(count));
  ::close(output_fd);
  ::unlink(output_path);
  return run;
}

// --- Pipes ---

PipedGame start_through_pipes() {
  ::signal(SIGPIPE, SIG_IGN);  // the game may stop reading before all input is written
  // Without O_CLOEXEC the game would inherit the write end of its own input and never see that
  // input end.
  int to_child[2], from_child[2];
  check(::pipe2(to_child, O_CLOEXEC) == 0 && ::pipe2(from_child, O_CLOEXEC) == 0, "pipe");
  const pid_t pid = ::fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::execl(JQ_BINARY, JQ_BINARY, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  // The caller now owns both descriptors and has to reap the pid.
  return {pid, to_child[1], from_child[0]};
}

bool write_everything(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write may take only part of the bytes, hence the loop; a closed reader ends it here.
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

PipeRun run_through_pipes(const std::string& input) {
  const PipedGame game = start_through_pipes();
  // Writes on a second thread while this one reads. With one thread, long input and long output
  // could fill both pipes and leave each side waiting for the other. Closing the input is what
  // tells the game that it has ended.
  std::thread writer([&] {
    write_everything(game.input, input);
    ::close(game.input);
  });
  PipeRun run;
  char buffer[65536];
  ssize_t count;
  while ((count = ::read(game.output, buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(count));
  ::close(game.output);
  // The thread uses input and game by reference, so it must finish before they go.
  writer.join();
  ::waitpid(game.pid, &run.status, 0);
  return run;
}
