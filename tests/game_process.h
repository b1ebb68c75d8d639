#pragma once
// The real game binary run as a child: in a pseudo-terminal whose screen is
// read through a terminal emulator, or with its standard streams redirected.
// Every wait has a deadline; running out of time throws, which fails the test.

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/rounds.h"
#include "virtual_terminal.h"

// The game's own counts, for the tests that feed it a key per poll.
inline constexpr int ROUNDS = static_cast<int>(ROUND_COUNT);
inline constexpr int POLLS = static_cast<int>(POLLS_PER_ROUND);
// The title screen's key, then one key for every poll of every round.
inline constexpr std::size_t KEYS_FOR_A_WHOLE_GAME = 1 + static_cast<std::size_t>(ROUNDS) * POLLS;

// Where the game's standard input and output are when it runs in a
// pseudo-terminal. /dev/tty is the same terminal through another open file.
// file: a file holding PtyOptions::input_file.
enum class ChildInput { terminal, dev_tty, empty_file, pipe, write_only_terminal, file };
// A pipe's other end is the test's: input_pipe() to write, output_pipe() to read.
enum class ChildOutput { terminal, dev_tty, file, pipe };

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  ChildInput input = ChildInput::terminal;
  ChildOutput output = ChildOutput::terminal;
  // Typed on the terminal before the game is started.
  std::string typed_ahead;
  // With ChildInput::file: what the file holds.
  std::string input_file;
  // Started as a background job, as `jabberquackery &` is.
  bool background = false;
  // NAME=VALUE added to the game's environment (the fault injection shim's).
  std::vector<std::string> environment;
  // Ignored when the game starts, as under `nohup` or `trap '' HUP`; every
  // other signal is at its default action and none is blocked.
  std::vector<int> ignored_signals;
  // The game's streams on the terminal are this test's own open file of it
  // (terminal_file_flags()), as a shell's children share the shell's: what
  // the game does to that open file's flags shows there after it ends.
  bool on_the_tests_open_file = false;
};

// The environment that preloads the fault injection shim with its setting,
// or with several.
std::vector<std::string> with_fault_injection(const std::string& setting);
std::vector<std::string> with_fault_injections(const std::vector<std::string>& settings);

// The bound of the tests that make each allocation in turn the first to
// fail (JQ_FAIL_ALLOCATIONS_FROM), one run of the game each: more than the
// game makes from its start to its end. That is 16 with glibc and
// libstdc++ today, some of them the runtimes' own, whose number depends on
// how they were built; a test that reaches the bound without finding the
// last allocation fails rather than stopping short.
inline constexpr int MORE_ALLOCATIONS_THAN_A_GAME_MAKES = 100;

// A round's countdown shows on the first row.
inline bool in_a_round(const VirtualTerminal& terminal) {
  return terminal.row(1).find("Time left") != std::string::npos;
}

// The title screen is drawn to its last row that fits: the name on row 2,
// the key prompt on row 8, the credit on row 23 of a terminal that has one.
bool title_drawn(const VirtualTerminal& terminal);

class PtyGame {
  int master_ = -1;  // before settings_before, which opens them
  int slave_ = -1;
  // The ends of the game's redirected streams: the game's, then the test's.
  struct Streams {
    int game_input = -1, game_output = -1;
    int test_input = -1, test_output = -1;
  };

 public:
  explicit PtyGame(const PtyOptions& options);
  PtyGame(int rows, int columns, ChildInput input = ChildInput::terminal);
  ~PtyGame();
  PtyGame(const PtyGame&) = delete;
  PtyGame& operator=(const PtyGame&) = delete;

  // Types on the terminal.
  void send(std::string_view bytes);
  // Types more than the terminal holds at once, reading its output meanwhile;
  // throws if the terminal took no more for limit_ms.
  void type_while_pumping(std::string_view bytes, int limit_ms = 5000);
  // Reads the terminal's output into the emulator until done() holds or the
  // child has exited and its output is read; false if time ran out first.
  // The default fits a step such as the title screen showing: well under
  // a second, even under the sanitizers.
  bool pump_until(const std::function<bool()>& done, int limit_ms = 5000);
  // Reads what the terminal is sent for a while.
  void pump_for(int ms);
  // Reads everything the terminal has been sent, without waiting for more.
  void drain();
  // Reads the terminal's output until the title screen shows, or fails the test.
  void wait_for_title();
  // Waits for the child to end and reads all it wrote; its wait status.
  // Throws, with the screen in the message, if time runs out or as soon as
  // stuck() holds.
  int wait_for_exit(int limit_ms = 20000, const std::function<bool()>& stuck = nullptr);
  // Waits until the game has read what was typed and sleeps; false if it
  // ended first or time ran out.
  bool wait_until_input_read();
  // Bytes typed and not yet read by anyone.
  int unread_input_count() const;
  // The emulator's rows, numbered, for a failure's message.
  std::string screen() const;
  void signal(int signal_number);
  // As the shell's `fg`: the game's job gets the terminal and is continued.
  void bring_to_foreground();
  // As a shell does when its job stops: the shell takes the terminal, so a
  // resize now signals the shell, not the game.
  void shell_takes_the_terminal();
  // Output to the terminal stopped (as Ctrl+S or Scroll Lock do) or started again.
  void suspend_output(bool suspended);
  // The terminal's window closes: its master end goes, the terminal hangs
  // up, and nothing more of the screen is read.
  void hang_up();
  // The flags of the test's open file of the terminal (fcntl F_GETFL).
  int terminal_file_flags() const;
  // As `stty` would change them in the shell.
  void change_settings(const termios& settings);
  // Resizes the terminal (the game is sent SIGWINCH) and the emulator with it.
  void resize(int rows, int columns);
  // The game is stopped (by a signal), as /proc tells.
  bool game_stopped() const;
  termios slave_settings() const;
  bool exited() const { return exited_; }
  // Everything the terminal was sent since the start.
  const std::string& terminal_bytes() const { return terminal_bytes_; }
  // With ChildInput::pipe: the write end of the game's standard input.
  int input_pipe() const { return input_pipe_; }
  void close_input_pipe();
  // With ChildOutput::pipe: the read end of the game's standard output.
  int output_pipe() const { return output_pipe_; }
  void close_output_pipe();
  pid_t game_pid() const { return game_pid_; }
  // What waits in the terminal's input queue, unread: taken out of it.
  std::string take_unread_input();
  // With ChildOutput::file: what the game wrote there.
  std::string output_file() const;

  VirtualTerminal terminal;
  const termios settings_before;

  // Opens a pseudo-terminal of that size; the settings its slave starts with.
  static termios open_terminal(int rows, int columns, int& master, int& slave);

 private:
  // The three steps of starting: the pipe or file ends of the streams, the
  // shell-like parent with the game as its job, and the test's own ends.
  Streams open_streams(const PtyOptions& options);
  void start_shell_and_game(const PtyOptions& options, const Streams& streams);
  void keep_test_ends(const Streams& streams);
  bool pump_once(int timeout_ms);

  pid_t pid_ = -1;       // the shell-like parent
  pid_t game_pid_ = -1;  // the game, its foreground job
  bool exited_ = false;
  int status_ = 0;
  int input_pipe_ = -1;
  int output_pipe_ = -1;
  int output_fd_ = -1;
  std::string output_path_;
  int input_fd_ = -1;
  std::string input_path_;
  std::string terminal_bytes_;
};

bool same_settings(const termios& a, const termios& b);
// The settings' mode flags and read counts, for a failure's message.
std::string flags_of(const termios& settings);

// A normal end: the game exited, with status 0. Call it as
// ASSERT_NO_FATAL_FAILURE(expect_normal_end(...)); the game's is waited for
// with wait_for_exit(), and a failure shows its screen.
void expect_normal_end(int wait_status);
void expect_normal_end(PtyGame& game);
// What a wait status says, for a failure's message: "exit status 3",
// "killed by SIGTERM", "stopped by SIGTSTP".
std::string describe_wait_status(int wait_status);

// How often the part occurs in the text, such as an escape sequence in
// what the terminal was sent.
int count_of(const std::string& text, const std::string& part);

// Writes all of the bytes to the descriptor; false if it would take no more.
bool write_everything(int fd, std::string_view bytes);
// Appends what the descriptor has within limit_ms; false at its end. Throws
// when nothing came in time.
bool read_some(int fd, std::string& into, int limit_ms = 10000);
// The child's wait status; throws (after killing it) if it has not ended in
// time, or as soon as stuck() holds for what /proc tells of it.
int wait_for_child(pid_t pid, int limit_ms = 20000,
                   const std::function<bool(const struct ProcessView&)>& stuck = nullptr);

// What the kernel tells of a process, from /proc: never a guess from time.
struct ProcessView {
  char state = 0;            // 'R', 'S', 'T', 'Z' and so on; 0 once it is gone
  long syscall = -1;         // the call it sleeps in; -1 while it runs
  long first_argument = -1;  // of that call: the descriptor of a read, write or poll
};
ProcessView view_process(pid_t pid);
// Whether the fault injection shim has sent the process its continue
// (JQ_CONTINUE_BEFORE_STOP_HANDLER, JQ_CONTINUE_AFTER_STOP_HANDLER): it
// names the process "jq-continued" then.
bool continue_injected(pid_t pid);
// Asleep in a wait for a descriptor (poll, ppoll, select and their kin).
bool asleep_in_a_wait(const ProcessView& view);
// Whether the signal was sent to the process and not yet taken by it.
bool signal_pending_for(pid_t pid, int signal_number);
// Looks at the process until done() holds; false at the deadline or once
// the process has ended (its view's state then 'Z' or 0) without it.
bool wait_for_process(pid_t pid, const std::function<bool(const ProcessView&)>& done, int limit_ms = 5000);
// The bytes waiting in a pipe or terminal to be read, and a pipe's capacity.
int bytes_queued(int fd);
int pipe_capacity(int fd);

// The game started on a terminal in a background process group that is
// orphaned (no process of its session outside the group is its parent), where
// the terminal refuses to be set up.
struct OrphanedRun {
  int status = 0;             // wait status
  std::string error_text;     // what it wrote to standard error
  std::string terminal_text;  // what it wrote to the terminal
  bool settings_unchanged = false;
};
OrphanedRun run_orphaned_in_the_background();

// How a redirected stream is given to the game: a pipe whose other end is
// the test's, a file made for it, closed, or a descriptor the test opened
// and keeps. For input, write_end is the end of a pipe that can only be
// written (its read end stays open).
enum class Redirect { pipe, file, closed, write_end, descriptor };

struct RedirectOptions {
  Redirect input = Redirect::pipe;
  Redirect output = Redirect::pipe;
  // What an input file holds; run_redirected writes it into an input pipe
  // too, then closes the pipe.
  std::string input_bytes{};
  // With Redirect::descriptor: the test's descriptors, open for it after.
  int input_descriptor = -1;
  int output_descriptor = -1;
  // An output pipe non-blocking, as whoever opened it may have made it (the
  // flag belongs to the open file, which the game shares).
  bool output_non_blocking = false;
  // NAME=VALUE added to the game's environment (the fault injection shim's).
  std::vector<std::string> environment{};
};

// The game started with its standard streams redirected, in a process
// group of its own as a shell's job is: its parent, this test, is in another
// group of the same session, so the group is never orphaned and a stop
// signal stops it. Its standard error goes to a file. Killed if the test
// leaves it running.
class RedirectedGame {
 public:
  explicit RedirectedGame(const RedirectOptions& options);
  ~RedirectedGame();
  RedirectedGame(const RedirectedGame&) = delete;
  RedirectedGame& operator=(const RedirectedGame&) = delete;

  pid_t pid() const { return pid_; }
  // With Redirect::pipe: the write end of the game's input and the read end
  // of its output.
  int input() const { return input_; }
  int output() const { return output_; }
  void close_input();
  void close_output();
  // The game's wait status; throws (after killing it) if it has not ended in
  // time, or as soon as stuck() holds for what /proc tells of it.
  int wait_for_end(int limit_ms = 20000, const std::function<bool(const ProcessView&)>& stuck = nullptr);
  // What the game wrote to standard error, and with Redirect::file to its
  // output, so far.
  std::string errors() const;
  std::string output_file() const;

 private:
  // A file made for one of the game's streams, removed at the end.
  struct File {
    int fd = -1;
    std::string path;
  };
  pid_t pid_ = -1;
  bool ended_ = false;
  int input_ = -1;
  int output_ = -1;
  int write_end_pipe_[2] = {-1, -1};
  File input_file_, output_file_, errors_file_;
};

// Appends what the game writes next to its output pipe; false at its end.
// Throws at the first sign that nothing more will come: the game waits for
// input with everything it was given taken and everything it wrote read.
bool read_output_of(const RedirectedGame& game, std::string& into, int limit_ms = 10000);

struct RedirectedRun {
  std::string output;  // what the game wrote to its standard output (a pipe or a file)
  std::string errors;  // what it wrote to standard error
  int status = 0;      // wait status
};

// Runs the game to its end: input_bytes through a pipe (then closed) or a
// file, output read to its end. Throws if it has not ended within limit_ms,
// or at once when it waits on a descriptor for what can never come.
RedirectedRun run_redirected(const RedirectOptions& options, int limit_ms = 10000);
