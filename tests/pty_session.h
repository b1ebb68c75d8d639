#pragma once
// Test helpers: a terminal emulator (libvterm) to read what was drawn, and the
// real game binary run in a pseudo-terminal or through pipes.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include <vterm.h>

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);
  // Row from 1, as UTF-8, trailing spaces cut off.
  std::string row(int row) const;
  char32_t glyph(int row, int column) const;
  int cursor_row() const;     // from 1
  int cursor_column() const;  // from 1
  bool cursor_visible() const { return cursor_visible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int scrolled_lines() const { return scrolled_lines_; }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* self);
  static int on_sb_pushline(int columns, const VTermScreenCell* cells, void* self);

  VTermScreenCallbacks callbacks_{};
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_, columns_;
  bool cursor_visible_ = true;
  int scrolled_lines_ = 0;
};

// How the child's standard input is given.
enum class ChildInput { terminal, empty_file };

class PtyGame {
  int master_ = -1;  // before settings_before, which opens them
  int slave_ = -1;

 public:
  PtyGame(int rows, int columns, ChildInput input = ChildInput::terminal);
  ~PtyGame();

  void send(std::string_view bytes);
  // Reads the terminal's output into the emulator until done() holds or the
  // child has exited and its output is read; false if time ran out first.
  bool pump_until(const std::function<bool()>& done, int limit_ms = 60000);
  // Waits for the child to end; its wait status.
  int wait_for_exit(int limit_ms = 120000);
  void signal(int signal_number);
  // Resizes the terminal (the game is sent SIGWINCH) and the emulator with it.
  void resize(int rows, int columns);
  // The game is stopped (by SIGTSTP or SIGSTOP), as /proc tells.
  bool game_stopped() const;
  termios slave_settings() const;
  bool exited() const { return exited_; }

  VirtualTerminal terminal;
  const termios settings_before;

 private:
  bool pump_once(int timeout_ms);
  static termios open_terminal(int rows, int columns, int& master, int& slave);

  pid_t pid_ = -1;       // the shell-like parent
  pid_t game_pid_ = -1;  // the game, its foreground job
  bool exited_ = false;
  int status_ = 0;
};

bool same_settings(const termios& a, const termios& b);

// The game started with its standard input and output on pipes.
struct PipedGame {
  pid_t pid = -1;
  int input = -1;   // write end: the game's standard input
  int output = -1;  // read end: the game's standard output
};
PipedGame start_through_pipes();
// Writes all of the bytes to the descriptor; false if it would take no more.
bool write_everything(int fd, std::string_view bytes);

struct PipeRun {
  std::string output;
  int status = 0;  // wait status
};

// Runs the game with standard input from the file (closed if input_path is
// empty) and standard output to a file that is returned (closed if
// close_output); returns the wait status.
struct FileRun {
  std::string output;
  int status = 0;
};
FileRun run_with_files(const std::string& input_path, bool close_output);

// Runs the game with the input written to its standard input through a pipe
// (then closed) and its standard output read through another.
PipeRun run_through_pipes(const std::string& input);
