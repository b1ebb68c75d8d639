// What one poll of a response window costs, three ways: against the
// in-memory console, drawn to a pseudo-terminal, and with standard input and
// output redirected to files (a whole game). Prints a table; asserts nothing.

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console/posix/fd_io.h"
#include "console/posix/fd_streams.h"
#include "console/posix/terminal_display.h"
#include "console/posix/terminal_hold.h"
#include "console/posix/terminal_keys.h"
#include "fake_console.h"
#include "game/game_flow.h"
#include "game/rounds.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WINDOWS = 20;
constexpr double POLLS = WINDOWS * static_cast<double>(POLLS_PER_ROUND);
// A whole game: the title screen's key, then every poll of every round.
constexpr double GAME_POLLS = static_cast<double>(ROUND_COUNT) * static_cast<double>(POLLS_PER_ROUND);

// The terminal's keys as the console takes them; the program's own session
// wraps them the same way, with the signals serviced besides.
class BenchmarkKeys final : public KeystrokeSource {
 public:
  explicit BenchmarkKeys(TerminalKeys& keys) : keys_(keys) {}
  bool poll(Keystroke& keystroke) override { return keys_.poll(keystroke); }
  Keystroke wait() override {
    for (;;) {
      Keystroke keystroke;
      if (keys_.poll(keystroke)) return keystroke;
      if (keys_.wait_for_input() == WaitResult::gone && keys_.settle(keystroke)) return keystroke;
      if (keys_.lost()) return Keystroke{};  // nothing more will come
    }
  }
  void discard_waiting() override { keys_.discard_waiting(); }

 private:
  TerminalKeys& keys_;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double calls_between(const IoCounters& before, const IoCounters& after) {
  return static_cast<double>((after.reads - before.reads) + (after.writes - before.writes) +
                             (after.polls - before.polls));
}

void print_row(const char* way, double nanoseconds, double bytes, double calls) {
  std::printf("%-34s %12.1f %12.3f %12.4f\n", way, nanoseconds, bytes, calls);
}

void in_memory() {
  FakeConsole fake;
  GameState state;
  clear_screen();
  const auto start = Clock::now();
  for (int window = 0; window < WINDOWS; ++window) run_response_window(state);
  print_row("in-memory console", seconds_since(start) * 1e9 / POLLS, 0, 0);
}

void pseudo_terminal() {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return;
  }
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buffer[65536];
    while (!done && ::read(master, buffer, sizeof buffer) > 0) {}
  });
  take_the_terminals(slave, slave);
  TerminalDisplay display(output_descriptor(slave));
  display.query_size();
  TerminalKeys terminal_keys(keys_descriptor(slave));
  BenchmarkKeys keys(terminal_keys);
  FixedClock clock;
  Console console(ConsoleFacts{}, Backends{&display, nullptr, &keys, nullptr, &clock}, nullptr);
  install_console(&console);

  GameState state;
  clear_screen();
  locate(2, 2);
  print_text("Press 5 now!", PrintEnd::new_line);
  poll_key();  // the first frame, with its clear, is not counted
  const IoCounters before = io_counters();
  const auto start = Clock::now();
  for (int window = 0; window < WINDOWS; ++window) run_response_window(state);
  const double elapsed = seconds_since(start);
  const IoCounters after = io_counters();
  print_row("pseudo-terminal", elapsed * 1e9 / POLLS,
            static_cast<double>(after.bytes_written - before.bytes_written) / POLLS,
            calls_between(before, after) / POLLS);

  install_console(nullptr);
  give_back_at_end();
  done = true;
  ::close(slave);  // the drain's read of the master ends
  drain.join();
  ::close(master);
}

int open_file(const std::string& path, int flags) { return ::open(path.c_str(), flags, 0600); }

struct ProgramTime {
  double wall = 1e9;  // seconds
  double cpu = 1e9;   // user and system time of the process
};

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs a program with standard input and output redirected to the files.
ProgramTime time_program(const std::string& program, const std::string& from, const std::string& to) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = open_file(from, O_RDONLY), out = open_file(to, O_WRONLY | O_CREAT | O_TRUNC);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  rusage usage{};
  ::wait4(pid, nullptr, 0, &usage);
  return {seconds_since(start), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

// The fastest of a few runs, to see past the machine's noise.
ProgramTime fastest(const ProgramTime& a, const ProgramTime& b) {
  return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)};
}

void redirected(const std::string& binary) {
  const std::string directory = "/tmp/jabberquackery-bench-" + std::to_string(::getpid());
  ::mkdir(directory.c_str(), 0700);
  const std::string input = directory + "/input", output = directory + "/output", copy = directory + "/copy";
  {
    const int fd = open_file(input, O_WRONLY | O_CREAT | O_TRUNC);
    const std::string bytes = " " + std::string(static_cast<std::size_t>(GAME_POLLS), '5');
    write_all(fd, bytes.data(), bytes.size());
    ::close(fd);
  }
  // In this process, to count the system calls.
  const int in = open_file(input, O_RDONLY), out = open_file(output, O_WRONLY | O_CREAT | O_TRUNC);
  FdByteSink sink(out);
  FdByteSource source(in);
  FixedClock clock;
  Console console(ConsoleFacts{false, false, false}, Backends{nullptr, &sink, nullptr, &source, &clock},
                  nullptr);
  install_console(&console);
  GameState state;
  const IoCounters before = io_counters();
  const auto start = Clock::now();
  console.run([&] { run_game(state); });
  console.shutdown();  // the last output is flushed
  const double elapsed = seconds_since(start);
  const IoCounters after = io_counters();
  install_console(nullptr);
  ::close(in);
  ::close(out);
  print_row("redirected files (whole game)", elapsed * 1e9 / GAME_POLLS,
            static_cast<double>(after.bytes_written - before.bytes_written) / GAME_POLLS,
            calls_between(before, after) / GAME_POLLS);

  // The real program against cat copying the same output to the same place.
  ProgramTime program, cat;
  for (int run = 0; run < 9; ++run) {
    program = fastest(program, time_program(binary, input, output));
    cat = fastest(cat, time_program("/bin/cat", output, copy));
  }
  std::printf("\nwhole redirected game against cat of its output (fastest of 9 runs):\n");
  std::printf("  wall time: program %.2f ms, cat %.2f ms, ratio %.2f\n", program.wall * 1e3, cat.wall * 1e3,
              program.wall / cat.wall);
  std::printf("  CPU time:  program %.2f ms, cat %.2f ms, ratio %.2f\n", program.cpu * 1e3, cat.cpu * 1e3,
              program.cpu / cat.cpu);
  for (const std::string& file : {input, output, copy}) ::unlink(file.c_str());
  ::rmdir(directory.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : JQ_BINARY;
  std::printf("%-34s %12s %12s %12s\n", "way", "ns/poll", "bytes/poll", "calls/poll");
  in_memory();
  pseudo_terminal();
  redirected(binary);
  return 0;
}
