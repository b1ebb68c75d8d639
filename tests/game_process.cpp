// How the end-to-end tests run the game. Three ways, each with deadlines:
//
// PtyGame: a shell-like parent on a pseudo-terminal.
//   The test opens the terminal (master and slave) and types any
//   typed_ahead keys, then forks the shell. The shell calls setsid, opens the
//   slave as its controlling terminal and forks the game, which takes a
//   process group of its own and, unless started in the background, makes it
//   the terminal's foreground group (SIGTTOU ignored for that one call).
//   The game's streams are then mapped as PtyOptions say, every signal set
//   to its default but ignored_signals, and the binary is run with the
//   environment added. The shell ignores ignored_signals too, as a shell
//   started under `nohup` does, and keeps no copy of the master, so that
//   hang_up() (the test closing it) hangs the terminal up. With
//   on_the_tests_open_file the game's terminal streams are the test's own
//   open file of the slave, whose flags terminal_file_flags() reads after
//   the game has ended. The shell sends the game's pid to the test through
//   a pipe and waits for the game; it then ends as the game did (the same
//   exit status, or the same signal raised on itself), so the test's
//   waitpid on the shell reads the game's end. Since the shell is in the
//   game's session but outside its group, the group is never orphaned, and
//   a stop signal stops the game as under a real shell.
//   The test acts as the user and as the shell's own job control:
//     signal(S)                  kill(game, S), as `kill -S %1`.
//     bring_to_foreground()      SIGUSR1 to the shell, which, as `fg` does,
//                                makes the game's group the foreground group
//                                and sends SIGCONT to the group. Nothing is
//                                waited for: the caller watches the screen or
//                                game_stopped().
//     shell_takes_the_terminal() SIGUSR2 to the shell, which makes its own
//                                group the foreground group, as a shell does
//                                when its job stops; it waits until the
//                                terminal says so, or throws. From then on a
//                                resize signals the shell, not the game, and
//                                the game in the background is stopped by
//                                SIGTTOU when it changes the terminal.
//     change_settings, resize, suspend_output, hang_up
//                                act on the terminal as `stty`, the window,
//                                Ctrl+S and closing the window would.
//   A test that stops the game usually sends SIGTSTP, waits for
//   game_stopped(), calls shell_takes_the_terminal(), changes what it wants,
//   then bring_to_foreground() and waits for the title to be repainted.
//
// RedirectedGame: the game with its standard streams on pipes, files or the
//   test's descriptors, in a process group of its own under the test;
//   run_redirected runs one to its end.
//
// run_orphaned_in_the_background: the game in an orphaned background group
//   on a terminal, where the terminal refuses to be set up.
//
// Environment switches. JQ_TEST_BINARY, read here, runs the tests against
// another build of the game. The others are read by the fault injection
// shim (fault_injection_shim.cpp), preloaded with with_fault_injection, to
// make happen inside the game what the test cannot time from outside:
//   JQ_FAIL_ALLOCATIONS_FROM=N  from the Nth allocation on, every one fails.
//   JQ_FILE_LIMIT=N             at start: no more than N open descriptors.
//   JQ_RUN_AS_NOBODY=1          at start: the game runs as user 65534.
//   JQ_STILL_MONOTONIC_CLOCK=1  always: the monotonic clock stands still.
//   JQ_STOP_BEFORE_WAIT=S       just before the game's first wait on standard
//                               input with no time limit, it is sent S
//                               (a stop signal) once.
//   The next three act only with JQ_STOP_BEFORE_WAIT, each sending one
//   SIGCONT once, while the game acts on that stop:
//   JQ_CONTINUE_IN_GIVE_BACK=1    before its first tcsetattr after S, that
//                                 is while it gives the terminal back;
//   JQ_CONTINUE_BEFORE_STOPPING=1 after it gave the settings back, before it
//                                 raises S or unblocks S to stop, and held
//                                 blocked until then;
//   JQ_CONTINUE_BEFORE_HOLDING=1  before its handler sends S to the game
//                                 itself again (kill), after its last look.
//   JQ_CONTINUE_AFTER_STOP_HANDLER=1  right after the game's first handler
//                                 of a stop signal has run, one SIGCONT.
//   JQ_SIGNAL_AFTER_SHOW_CURSOR=S right after the game's first write that
//                                 shows the cursor mark, the signal S once.
//   JQ_STEAL_INPUT_AT_LOOK=N      right after the game's Nth look at its
//                                 input (FIONREAD, or a poll that does not
//                                 wait) that finds bytes waiting, they are
//                                 read away, as by a second reader.
//   The stop and the continues show that they fired: without the stop the
//   game waits unstopped (Stop.*) and draws its title only once
//   (ContinueRightAfterStop*, which looks for the repaint); without the
//   continue it stays stopped where that test waits for a round.

#include "game_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

long elapsed_ms(SteadyClock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count();
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The game starts as from a shell that left every signal at its default
// action, but for those given: what this test process set for itself (its
// SIGPIPE ignored, say) is not the game's.
void reset_signals(const std::vector<int>& ignored) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
  for (const int signal_number : ignored) ::signal(signal_number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void exec_game(const std::vector<std::string>& environment = {},
                            const std::vector<int>& ignored_signals = {}) {
  for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
  const rlimit no_core{0, 0};  // the signal tests end it by signals that dump core
  ::setrlimit(RLIMIT_CORE, &no_core);
  reset_signals(ignored_signals);
  // JQ_TEST_BINARY runs these tests against another build of the game.
  const char* binary = std::getenv("JQ_TEST_BINARY");
  if (binary == nullptr || *binary == '\0') binary = JQ_BINARY;
  ::execl(binary, binary, static_cast<char*>(nullptr));
  ::_exit(121);
}

// Closes a descriptor that may have been closed already (-1).
void close_once(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A file for a child's standard input or output, removed by the caller.
int make_temp_file(std::string& path) {
  char name[] = "/tmp/jabberquackery-run-XXXXXX";
  const int fd = ::mkostemp(name, O_CLOEXEC);
  check(fd >= 0, "mkstemp");
  path = name;
  return fd;
}

std::string read_whole_file(int fd) {
  std::string bytes;
  char buffer[65536];
  ssize_t count;
  for (off_t offset = 0; (count = ::pread(fd, buffer, sizeof buffer, offset)) > 0; offset += count)
    bytes.append(buffer, static_cast<std::size_t>(count));
  return bytes;
}

// In the shell-like parent: its terminal and its job, for the handler that
// brings the job to the foreground as `fg` does.
int shell_terminal = -1;
pid_t shell_job = -1;

void foreground_the_job(int) {
  ::tcsetpgrp(shell_terminal, shell_job);
  ::kill(-shell_job, SIGCONT);
}

void take_the_terminal(int) { ::tcsetpgrp(shell_terminal, ::getpgrp()); }

}  // namespace

// --- PtyGame ---

termios PtyGame::open_terminal(int rows, int columns, int& master, int& slave) {
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(master >= 0, "posix_openpt");
  check(::grantpt(master) == 0 && ::unlockpt(master) == 0, "grantpt");
  slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(slave >= 0, "open slave");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(slave, TIOCSWINSZ, &size);
  termios settings{};
  ::tcgetattr(slave, &settings);
  return settings;
}

namespace {

PtyOptions sized(int rows, int columns, ChildInput input) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  options.input = input;
  return options;
}

}  // namespace

PtyGame::PtyGame(int rows, int columns, ChildInput input) : PtyGame(sized(rows, columns, input)) {}

PtyGame::PtyGame(const PtyOptions& options)
    : terminal(options.rows, options.columns),
      settings_before(open_terminal(options.rows, options.columns, master_, slave_)) {
  ::signal(SIGPIPE, SIG_IGN);  // a game that has ended no longer reads its input pipe
  if (!options.typed_ahead.empty()) send(options.typed_ahead);
  const Streams streams = open_streams(options);
  start_shell_and_game(options, streams);
  keep_test_ends(streams);
}

// The pipes and the file the game gets in place of the terminal, if any;
// the ends on the terminal itself are opened in the game's process.
PtyGame::Streams PtyGame::open_streams(const PtyOptions& options) {
  Streams streams;
  int ends[2];
  if (options.input == ChildInput::pipe) {
    check(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
    streams.game_input = ends[0];
    streams.test_input = ends[1];
  }
  if (options.output == ChildOutput::pipe) {
    check(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
    streams.test_output = ends[0];
    streams.game_output = ends[1];
  }
  if (options.output == ChildOutput::file) {
    output_fd_ = make_temp_file(output_path_);
    streams.game_output = output_fd_;
  }
  if (options.input == ChildInput::file) {
    input_fd_ = make_temp_file(input_path_);
    check(write_everything(input_fd_, options.input_file), "write the input file");
    ::lseek(input_fd_, 0, SEEK_SET);
    streams.game_input = input_fd_;
  }
  return streams;
}

namespace {

// In the game's process: its standard streams as the options say, the
// terminal (tty) wherever they name it.
void map_streams(const PtyOptions& options, int tty, int redirected_input, int redirected_output) {
  int in = tty;
  if (options.input == ChildInput::dev_tty) in = ::open("/dev/tty", O_RDONLY);
  if (options.input == ChildInput::empty_file) in = ::open("/dev/null", O_RDONLY);
  if (options.input == ChildInput::pipe || options.input == ChildInput::file) in = redirected_input;
  if (options.input == ChildInput::write_only_terminal) in = ::open("/dev/tty", O_WRONLY);
  int out = tty;
  if (options.output == ChildOutput::dev_tty) out = ::open("/dev/tty", O_WRONLY);
  if (options.output == ChildOutput::file || options.output == ChildOutput::pipe) out = redirected_output;
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(tty, 2);
}

}  // namespace

// The child plays the shell: it leads a session on the terminal and runs the
// game as its foreground job (or in the background), so that the game's
// process group is not orphaned and can be stopped as under a real shell. It
// ends as the game did.
void PtyGame::start_shell_and_game(const PtyOptions& options, const Streams& streams) {
  const std::string slave_name = ::ptsname(master_);
  int pid_pipe[2];
  check(::pipe2(pid_pipe, O_CLOEXEC) == 0, "pipe");
  pid_ = ::fork();
  check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    // The test's ends are the test's alone: a pipe's end is seen only once
    // the test closes it.
    if (streams.test_input >= 0) ::close(streams.test_input);
    if (streams.test_output >= 0) ::close(streams.test_output);
    ::close(master_);  // and so is the terminal's master: closing it hangs the terminal up
    ::setsid();
    const int tty = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0) ::_exit(120);
    ::ioctl(tty, TIOCSCTTY, 0);
    const pid_t game = ::fork();
    if (game == 0) {
      ::setpgid(0, 0);
      if (!options.background) {
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(tty, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
      }
      map_streams(options, options.on_the_tests_open_file ? slave_ : tty, streams.game_input,
                  streams.game_output);
      exec_game(options.environment, options.ignored_signals);
    }
    ::setpgid(game, game);
    shell_terminal = tty;
    shell_job = game;
    ::signal(SIGTTOU, SIG_IGN);  // as shells do, to take the terminal from the background
    // A shell started with signals ignored (`nohup sh`) ignores them too:
    // the hang-up the terminal sends the session's leader does not end it.
    for (const int signal_number : options.ignored_signals) ::signal(signal_number, SIG_IGN);
    ::signal(SIGUSR1, foreground_the_job);
    ::signal(SIGUSR2, take_the_terminal);
    [[maybe_unused]] const ssize_t sent = ::write(pid_pipe[1], &game, sizeof game);
    int status = 0;
    while (::waitpid(game, &status, 0) < 0 && errno == EINTR) {}
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::kill(::getpid(), WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
  }
  ::close(pid_pipe[1]);
  check(::read(pid_pipe[0], &game_pid_, sizeof game_pid_) == sizeof game_pid_, "read the game's pid");
  ::close(pid_pipe[0]);
}

// The game's ends of its pipes are closed here, so that the test sees the
// end of a pipe when the game closes it or ends.
void PtyGame::keep_test_ends(const Streams& streams) {
  if (streams.test_input >= 0) ::close(streams.game_input);
  if (streams.test_output >= 0) ::close(streams.game_output);
  input_pipe_ = streams.test_input;
  output_pipe_ = streams.test_output;
}

PtyGame::~PtyGame() {
  if (!exited_) {
    ::kill(game_pid_, SIGKILL);
    ::kill(game_pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_input_pipe();
  close_output_pipe();
  if (output_fd_ >= 0) {
    ::close(output_fd_);
    ::unlink(output_path_.c_str());
  }
  if (input_fd_ >= 0) {
    ::close(input_fd_);
    ::unlink(input_path_.c_str());
  }
  ::close(master_);
  ::close(slave_);
}

void PtyGame::close_input_pipe() { close_once(input_pipe_); }

void PtyGame::close_output_pipe() { close_once(output_pipe_); }

std::string PtyGame::take_unread_input() {
  // Read as a program after the game would, without waiting for a line.
  const termios before = slave_settings();
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  std::string bytes;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(slave_, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(count));
  ::tcsetattr(slave_, TCSANOW, &before);
  return bytes;
}

std::string PtyGame::output_file() const {
  return output_fd_ >= 0 ? read_whole_file(output_fd_) : std::string();
}

void PtyGame::send(std::string_view bytes) {
  check(::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "write to terminal");
}

void PtyGame::type_while_pumping(std::string_view bytes, int limit_ms) {
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  auto last_progress = SteadyClock::now();
  while (!bytes.empty()) {
    pollfd ready{master_, POLLIN | POLLOUT, 0};
    if (::poll(&ready, 1, 20) > 0 && (ready.revents & POLLOUT) != 0) {
      const ssize_t count = ::write(master_, bytes.data(), bytes.size());
      if (count > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(count));
        last_progress = SteadyClock::now();
      }
    }
    while (pump_once(0)) last_progress = SteadyClock::now();
    if (elapsed_ms(last_progress) > limit_ms) {
      ::fcntl(master_, F_SETFL, flags);
      throw std::runtime_error(std::to_string(bytes.size()) +
                               " bytes could not be typed; the screen:" + screen());
    }
  }
  ::fcntl(master_, F_SETFL, flags);
}

bool PtyGame::pump_once(int timeout_ms) {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  const ssize_t count = ::read(master_, buffer, sizeof buffer);
  if (count <= 0) return false;
  const std::string_view bytes(buffer, static_cast<std::size_t>(count));
  terminal_bytes_.append(bytes);
  terminal.feed(bytes);
  return true;
}

bool PtyGame::pump_until(const std::function<bool()>& done, int limit_ms) {
  const auto start = SteadyClock::now();
  while (!done()) {
    if (elapsed_ms(start) > limit_ms) return false;
    if (!pump_once(20) && !exited_) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    } else if (exited_) {
      drain();  // all the game wrote: nothing more will come
      return done();
    }
  }
  return true;
}

void PtyGame::pump_for(int ms) {
  const auto start = SteadyClock::now();
  while (elapsed_ms(start) < ms) {
    if (!pump_once(5) && !exited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  }
}

int PtyGame::wait_for_exit(int limit_ms, const std::function<bool()>& stuck) {
  const auto start = SteadyClock::now();
  while (!exited_) {
    while (pump_once(0)) {}
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (stuck && stuck()) throw std::runtime_error("the game is stuck; the screen:\n" + screen());
    if (elapsed_ms(start) > limit_ms)
      throw std::runtime_error("the game did not end in " + std::to_string(limit_ms) + " ms; the screen:\n" +
                               screen());
    pump_once(20);
  }
  drain();
  return status_;
}

// A read of the terminal's master first waits for what is still on its way
// from the other side; only then does a non-blocking one find nothing.
void PtyGame::drain() {
  const int flags = ::fcntl(master_, F_GETFL);
  ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  char buffer[65536];
  ssize_t count;
  while ((count = ::read(master_, buffer, sizeof buffer)) > 0) {
    const std::string_view bytes(buffer, static_cast<std::size_t>(count));
    terminal_bytes_.append(bytes);
    terminal.feed(bytes);
  }
  ::fcntl(master_, F_SETFL, flags);
}

bool title_drawn(const VirtualTerminal& terminal) {
  return terminal.row(2).find("Jabberquackery") != std::string::npos &&
         terminal.row(8).find("Press any key") != std::string::npos &&
         (terminal.rows() < 23 || terminal.row(23).find("Marrowick") != std::string::npos);
}

void PtyGame::wait_for_title() {
  if (!pump_until([this] { return title_drawn(terminal); }))
    throw std::runtime_error("the title screen did not show; the screen:" + screen());
}

void PtyGame::signal(int signal_number) { ::kill(game_pid_, signal_number); }

bool PtyGame::wait_until_input_read() {
  return wait_for_process(
      game_pid_, [this](const ProcessView& view) { return view.state == 'S' && unread_input_count() == 0; });
}

int PtyGame::unread_input_count() const { return bytes_queued(slave_); }

std::string PtyGame::screen() const {
  std::string rows = "\n";
  for (int row = 1; row <= terminal.rows(); ++row) {
    const std::string number = std::to_string(row);
    rows += std::string(3 - number.size(), ' ') + number + "|" + terminal.row(row) + "\n";
  }
  return rows + (exited_ ? "(the game has ended)\n" : "(the game is running)\n");
}

void PtyGame::bring_to_foreground() { ::kill(pid_, SIGUSR1); }

void PtyGame::shell_takes_the_terminal() {
  ::kill(pid_, SIGUSR2);
  // Done once the terminal's foreground group is the shell's.
  const auto start = SteadyClock::now();
  pid_t foreground;
  while ((foreground = ::tcgetpgrp(master_)) != pid_) {
    if (elapsed_ms(start) > 5000)
      throw std::runtime_error("the shell did not take the terminal in 5000 ms: its foreground group is " +
                               std::to_string(foreground) + ", the shell's " + std::to_string(pid_) +
                               ", the game's " + std::to_string(game_pid_) + "; the screen:" + screen());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PtyGame::suspend_output(bool suspended) { ::tcflow(slave_, suspended ? TCOOFF : TCOON); }

void PtyGame::hang_up() { close_once(master_); }

int PtyGame::terminal_file_flags() const { return ::fcntl(slave_, F_GETFL); }

void PtyGame::change_settings(const termios& settings) { ::tcsetattr(slave_, TCSANOW, &settings); }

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
  const char* after_name = std::strrchr(buffer, ')');  // the state follows "pid (name) "
  return after_name != nullptr && after_name[1] == ' ' && after_name[2] == 'T';
}

termios PtyGame::slave_settings() const {
  termios settings{};
  ::tcgetattr(slave_, &settings);
  return settings;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string flags_of(const termios& settings) {
  return "lflag " + std::to_string(settings.c_lflag) + ", iflag " + std::to_string(settings.c_iflag) +
         ", VMIN " + std::to_string(settings.c_cc[VMIN]) + ", VTIME " + std::to_string(settings.c_cc[VTIME]);
}

std::string describe_wait_status(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  const auto named = [](int signal_number) {
    const char* name = sigabbrev_np(signal_number);
    return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal_number);
  };
  if (WIFSIGNALED(wait_status)) return "killed by " + named(WTERMSIG(wait_status));
  if (WIFSTOPPED(wait_status)) return "stopped by " + named(WSTOPSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void expect_normal_end(int wait_status) {
  ASSERT_TRUE(WIFEXITED(wait_status)) << describe_wait_status(wait_status);
  EXPECT_EQ(WEXITSTATUS(wait_status), 0);
}

void expect_normal_end(PtyGame& game) {
  const int status = game.wait_for_exit();
  SCOPED_TRACE("the screen at the end:" + game.screen());
  expect_normal_end(status);
}

std::vector<std::string> with_fault_injection(const std::string& setting) {
  // LD_PRELOAD splits its list at spaces, and the build folder's path may
  // hold one: the shim is named there without a folder, and the loader
  // finds it through LD_LIBRARY_PATH, which splits only at colons.
  return {std::string("LD_LIBRARY_PATH=") + JQ_FAULT_INJECTION_SHIM_DIR,
          std::string("LD_PRELOAD=") + JQ_FAULT_INJECTION_SHIM_NAME, setting};
}

std::vector<std::string> with_fault_injections(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = with_fault_injection(settings.front());
  environment.insert(environment.end(), settings.begin() + 1, settings.end());
  return environment;
}

// --- Waiting with deadlines ---

bool read_some(int fd, std::string& into, int limit_ms) {
  pollfd ready{fd, POLLIN, 0};
  const int woke = ::poll(&ready, 1, limit_ms);
  if (woke == 0) throw std::runtime_error("the game wrote nothing in " + std::to_string(limit_ms) + " ms");
  check(woke > 0, "poll");
  char buffer[65536];
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  if (count <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(count));
  return true;
}

int wait_for_child(pid_t pid, int limit_ms, const std::function<bool(const ProcessView&)>& stuck) {
  const auto start = SteadyClock::now();
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    check(ended == 0 || errno == EINTR, "waitpid");
    const bool gave_up = stuck && stuck(view_process(pid));
    if (gave_up || elapsed_ms(start) > limit_ms) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      throw std::runtime_error(gave_up ? "the game waits for what will never come"
                                       : "the game did not end in " + std::to_string(limit_ms) + " ms");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool asleep_in_a_wait(const ProcessView& view) {
  if (view.state != 'S') return false;
  for (const long call : {long{SYS_ppoll}, long{SYS_pselect6}, long{SYS_epoll_pwait},
#ifdef SYS_poll
                          long{SYS_poll}, long{SYS_select}, long{SYS_epoll_wait}
#endif
       })
    if (view.syscall == call) return true;
  return false;
}

namespace {

// Asleep in a read or in a wait for a descriptor (not in a write).
bool waiting_on_a_descriptor(const ProcessView& view) {
  return asleep_in_a_wait(view) || (view.state == 'S' && view.syscall == SYS_read);
}

}  // namespace

// --- Redirected streams ---

namespace {

// In the game's process: the descriptor becomes the stream, or the stream
// is closed.
void redirect(int fd, int stream) {
  if (fd < 0)
    ::close(stream);
  else
    ::dup2(fd, stream);
}

int make_temp_file_holding(const std::string& bytes, std::string& path) {
  const int fd = make_temp_file(path);
  check(write_everything(fd, bytes), "write the input file");
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

}  // namespace

RedirectedGame::RedirectedGame(const RedirectOptions& options) {
  ::signal(SIGPIPE, SIG_IGN);             // the game may stop reading before all input is written
  int game_input = -1, game_output = -1;  // the descriptors its streams become; -1: closed
  int ends[2];
  switch (options.input) {
    case Redirect::pipe:
      check(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
      game_input = ends[0];
      input_ = ends[1];
      break;
    case Redirect::write_end:
      check(::pipe2(write_end_pipe_, O_CLOEXEC) == 0, "pipe");
      game_input = write_end_pipe_[1];
      break;
    case Redirect::file:
      input_file_.fd = make_temp_file_holding(options.input_bytes, input_file_.path);
      game_input = input_file_.fd;
      break;
    case Redirect::descriptor: game_input = options.input_descriptor; break;
    case Redirect::closed: break;
  }
  switch (options.output) {
    case Redirect::pipe:
      check(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
      output_ = ends[0];
      game_output = ends[1];
      if (options.output_non_blocking)
        ::fcntl(game_output, F_SETFL, ::fcntl(game_output, F_GETFL) | O_NONBLOCK);
      break;
    case Redirect::file:
      output_file_.fd = make_temp_file(output_file_.path);
      game_output = output_file_.fd;
      break;
    case Redirect::descriptor: game_output = options.output_descriptor; break;
    case Redirect::closed:
    case Redirect::write_end: break;
  }
  errors_file_.fd = make_temp_file(errors_file_.path);
  pid_ = ::fork();
  check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    redirect(game_input, 0);
    redirect(game_output, 1);
    ::dup2(errors_file_.fd, 2);
    ::setpgid(0, 0);
    exec_game(options.environment);
  }
  // The game's ends of its pipes are its own: the test sees a pipe's end
  // when the game closes it or ends.
  if (options.input == Redirect::pipe) ::close(game_input);
  if (options.output == Redirect::pipe) ::close(game_output);
}

RedirectedGame::~RedirectedGame() {
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  close_input();
  close_output();
  for (int& fd : write_end_pipe_) close_once(fd);
  for (const File* file : {&input_file_, &output_file_, &errors_file_}) {
    if (file->fd < 0) continue;
    ::close(file->fd);
    ::unlink(file->path.c_str());
  }
}

void RedirectedGame::close_input() { close_once(input_); }

void RedirectedGame::close_output() { close_once(output_); }

int RedirectedGame::wait_for_end(int limit_ms, const std::function<bool(const ProcessView&)>& stuck) {
  try {
    const int status = wait_for_child(pid_, limit_ms, stuck);
    ended_ = true;
    return status;
  } catch (...) {
    ended_ = true;  // killed and waited for
    throw;
  }
}

std::string RedirectedGame::errors() const { return read_whole_file(errors_file_.fd); }

std::string RedirectedGame::output_file() const {
  return output_file_.fd >= 0 ? read_whole_file(output_file_.fd) : std::string();
}

bool read_output_of(const RedirectedGame& game, std::string& into, int limit_ms) {
  const auto start = SteadyClock::now();
  for (;;) {
    pollfd ready{game.output(), POLLIN, 0};
    if (::poll(&ready, 1, 5) > 0) {
      char buffer[65536];
      const ssize_t count = ::read(game.output(), buffer, sizeof buffer);
      if (count <= 0) return false;
      into.append(buffer, static_cast<std::size_t>(count));
      return true;
    }
    // Looked at in this order: the game asleep on its input cannot write
    // meanwhile, so an empty output pipe after it stays empty.
    if (waiting_on_a_descriptor(view_process(game.pid())) && bytes_queued(game.input()) == 0 &&
        bytes_queued(game.output()) == 0)
      throw std::runtime_error("the game waits for more input and writes nothing more");
    if (elapsed_ms(start) > limit_ms)
      throw std::runtime_error("the game wrote nothing in " + std::to_string(limit_ms) + " ms");
  }
}

bool write_everything(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

RedirectedRun run_redirected(const RedirectOptions& options, int limit_ms) {
  RedirectedGame game(options);
  std::thread writer;
  if (options.input == Redirect::pipe)
    writer = std::thread([&game, &options] {
      write_everything(game.input(), options.input_bytes);
      game.close_input();
    });
  RedirectedRun run;
  try {
    if (options.output == Redirect::pipe) {
      while (read_some(game.output(), run.output, limit_ms)) {}
      game.close_output();
    }
    // Input that cannot grow, output that nobody waits on: the game has
    // nothing to wait for, and asleep on a descriptor it waits for ever.
    const bool input_can_grow = options.input == Redirect::pipe || options.input == Redirect::descriptor;
    const bool output_awaited = options.output == Redirect::pipe || options.output == Redirect::descriptor;
    run.status = game.wait_for_end(limit_ms, [&](const ProcessView& view) {
      return !input_can_grow && !output_awaited && waiting_on_a_descriptor(view);
    });
  } catch (...) {
    ::kill(game.pid(), SIGKILL);  // the writer's pipe breaks, and it ends
    if (writer.joinable()) writer.join();
    throw;
  }
  if (writer.joinable()) writer.join();
  run.errors = game.errors();
  if (options.output == Redirect::file) run.output = game.output_file();
  return run;
}

// --- What the kernel tells of a process ---

namespace {

std::string read_proc_file(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  ::close(fd);
  return text;
}

}  // namespace

ProcessView view_process(pid_t pid) {
  ProcessView view;
  const std::string stat = read_proc_file(pid, "stat");
  const std::size_t after_name = stat.rfind(')');  // the state follows "pid (name) "
  if (after_name == std::string::npos || after_name + 2 >= stat.size()) return view;
  view.state = stat[after_name + 2];
  // "running", or the call's number and its arguments in hexadecimal.
  const std::string call = read_proc_file(pid, "syscall");
  if (!call.empty() && call[0] >= '0' && call[0] <= '9') {
    char* rest = nullptr;
    view.syscall = std::strtol(call.c_str(), &rest, 10);
    view.first_argument = std::strtol(rest, nullptr, 16);
  }
  return view;
}

bool continue_injected(pid_t pid) { return read_proc_file(pid, "comm") == "jq-continued\n"; }

bool signal_pending_for(pid_t pid, int signal_number) {
  const std::string status = read_proc_file(pid, "status");
  const unsigned long long bit = 1ULL << (signal_number - 1);
  for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
    const std::size_t at = status.find(field);
    if (at != std::string::npos &&
        (std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16) & bit) != 0)
      return true;
  }
  return false;
}

bool wait_for_process(pid_t pid, const std::function<bool(const ProcessView&)>& done, int limit_ms) {
  const auto start = SteadyClock::now();
  for (;;) {
    const ProcessView view = view_process(pid);
    if (done(view)) return true;
    if (view.state == 'Z' || view.state == 0 || elapsed_ms(start) > limit_ms) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int bytes_queued(int fd) {
  int count = 0;
  check(::ioctl(fd, FIONREAD, &count) == 0, "FIONREAD");
  return count;
}

int pipe_capacity(int fd) {
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  check(capacity > 0, "F_GETPIPE_SZ");
  return capacity;
}

// A helper child adopts orphans (a subreaper) and starts a session on the
// terminal; a process of that session starts the game in a new process group
// and exits, so that the game's only parent is the helper, outside the
// session: its group is orphaned, and the terminal refuses tcsetattr (EIO).
OrphanedRun run_orphaned_in_the_background() {
  int master = -1, slave = -1;
  const termios settings_before = PtyGame::open_terminal(25, 80, master, slave);
  const std::string slave_name = ::ptsname(master);
  int error_pipe[2], status_pipe[2];
  check(::pipe2(error_pipe, O_CLOEXEC) == 0 && ::pipe2(status_pipe, O_CLOEXEC) == 0, "pipe");
  const pid_t helper = ::fork();
  check(helper >= 0, "fork");
  if (helper == 0) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    int session_ready[2];
    if (::pipe(session_ready) != 0) ::_exit(120);
    const pid_t leader = ::fork();
    if (leader == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::setsid();
      const int tty = ::open(slave_name.c_str(), O_RDWR);
      if (tty < 0) ::_exit(120);
      ::ioctl(tty, TIOCSCTTY, 0);
      const pid_t middle = ::fork();
      if (middle == 0) {
        ::setpgid(0, 0);
        const pid_t middle_pid = ::getpid();
        const pid_t game = ::fork();
        if (game == 0) {
          while (::getppid() == middle_pid) ::usleep(1000);  // until the helper has adopted it
          ::dup2(tty, 0);
          ::dup2(tty, 1);
          ::dup2(error_pipe[1], 2);
          exec_game();
        }
        [[maybe_unused]] const ssize_t sent = ::write(session_ready[1], &game, sizeof game);
        ::_exit(0);
      }
      ::waitpid(middle, nullptr, 0);
      ::pause();  // keeps the session alive until the helper ends it
      ::_exit(0);
    }
    pid_t game = -1;
    if (::read(session_ready[0], &game, sizeof game) != sizeof game) ::_exit(120);
    int status = 0;
    // The game becomes the helper's child only once the middle process has gone.
    while (::waitpid(game, &status, 0) < 0 && (errno == EINTR || errno == ECHILD)) ::usleep(1000);
    [[maybe_unused]] const ssize_t sent = ::write(status_pipe[1], &status, sizeof status);
    ::kill(leader, SIGKILL);
    ::waitpid(leader, nullptr, 0);
    ::_exit(0);
  }
  ::close(error_pipe[1]);
  ::close(status_pipe[1]);
  OrphanedRun run;
  try {
    while (read_some(error_pipe[0], run.error_text, 5000)) {}
    std::string status_bytes;
    while (read_some(status_pipe[0], status_bytes, 5000)) {}
    check(status_bytes.size() == sizeof run.status, "the game's status");
    std::memcpy(&run.status, status_bytes.data(), sizeof run.status);
    wait_for_child(helper, 5000);
  } catch (...) {
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    throw;
  }
  ::close(error_pipe[0]);
  ::close(status_pipe[0]);
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) break;
    char buffer[4096];
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) break;
    run.terminal_text.append(buffer, static_cast<std::size_t>(count));
  }
  termios settings_after{};
  ::tcgetattr(slave, &settings_after);
  run.settings_unchanged = same_settings(settings_before, settings_after);
  ::close(master);
  ::close(slave);
  return run;
}
