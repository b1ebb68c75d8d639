// Sends the game stop and continue pairs back to back and counts the pairs
// after which the game stays stopped: its continue was lost. A continue
// discards every stop pending before it, so a program that leaves the
// decision to the kernel is never left stopped.
//
// Each game runs at its title on a pseudo-terminal of its own, in its own
// process group and as the terminal's foreground job, under a supervisor
// that leads the terminal's session and only waits for it: nothing takes
// the terminal back when the game stops, as a shell would. The launcher
// itself stays outside that session. A pair is kill(stop), a busy wait of a
// random gap, kill(SIGCONT); a while later /proc says whether the game is
// stopped, and if it still is a while after that, the pair counts as lost
// and the game is continued. The terminal's output is read all along, so
// the game never waits to write.
//
// Two more trials look at ends and stops from outside:
//   --end SIGNAL  a fresh game for each trial: SIGTERM, the gap, SIGNAL
//                 (KILL or STOP); counts the trials after which the
//                 terminal's open file, which the game shares with the
//                 supervisor and any shell, is left non-blocking.
//   --frozen      a fresh game for each trial, in its first round with the
//                 terminal's output suspended (tcflow TCOOFF) until it
//                 sleeps waiting for room: the stop, then a wait; counts the
//                 trials in which the game did not stop until output resumed.
//
// Prints "lost L of N" (or the trial's own line) last. Linux only: it reads
// /proc. Every child dies with the launcher, and --limit bounds the run.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int MAX_GAP_US = 1000;

enum class Trial { pairs, end, frozen };

struct Options {
  const char* game = nullptr;
  Trial trial = Trial::pairs;
  long pairs = 3000;
  long pairs_per_game = 1000;
  int gap_min_us = 0;
  int gap_max_us = 30;
  bool sleep_gap = false;
  bool no_drain = false;  // the terminal is not read between pairs
  int open_files = 0;  // the game's limit of open descriptors; 0: the launcher's  // nanosleep for the gap,
                       // as a launcher that does not busy-wait
  int stop_signal = SIGTSTP;
  int end_signal = SIGKILL;
  int parallel = 1;
  int pause_ms = 20;
  int recheck_ms = 200;
  unsigned seed = 1;
  int limit_s = 3600;
};

// One lane's figures, sent whole through a pipe to the launcher.
struct Tally {
  long tried = 0;
  long lost = 0;
  long failed = 0;  // games that died, never reached their title or never stopped
  long tried_by_us[MAX_GAP_US + 1] = {};
  long lost_by_us[MAX_GAP_US + 1] = {};
};

long long now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void wait_gap(long long gap_ns, bool sleep) {
  if (sleep) {
    const timespec gap{0, static_cast<long>(gap_ns)};
    ::nanosleep(&gap, nullptr);
    return;
  }
  const long long until = now_ns() + gap_ns;
  while (now_ns() < until) {}
}

int signal_by_name(const char* name) {
  if (std::strncmp(name, "SIG", 3) == 0) name += 3;
  struct Named {
    const char* name;
    int number;
  };
  constexpr Named SIGNALS[] = {{"TSTP", SIGTSTP}, {"TTIN", SIGTTIN}, {"TTOU", SIGTTOU}, {"STOP", SIGSTOP},
                               {"KILL", SIGKILL}, {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"INT", SIGINT}};
  for (const Named& named : SIGNALS)
    if (std::strcmp(named.name, name) == 0) return named.number;
  return 0;
}

// The state letter of /proc/<pid>/stat: 'T' stopped, 'S' asleep, 'R'
// running, 'Z' dead; 0 when the process is gone.
char process_state(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[512];
  const ssize_t count = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (count <= 0) return 0;
  text[count] = '\0';
  const char* after_name = std::strrchr(text, ')');  // the name may hold spaces and brackets
  return after_name != nullptr && after_name[1] == ' ' ? after_name[2] : 0;
}

// The system call the process sleeps in, from /proc/<pid>/syscall; -1 if
// it runs or is gone.
long system_call_of(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[256];
  const ssize_t count = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (count <= 0) return -1;
  text[count] = '\0';
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  return end != text ? number : -1;  // "running" reads as no number
}

// A game on a terminal of its own: the supervisor leads the terminal's
// session, the game is its foreground job. The launcher keeps the master
// and one open file of the terminal, the same one the game's standard
// streams are, to look at its flags.
struct Game {
  int master = -1;
  int terminal = -1;
  pid_t supervisor = -1;
  pid_t pid = -1;
};

[[noreturn]] void run_game_in_the_foreground(const Options& options, int terminal) {
  ::setpgid(0, 0);
  ::signal(SIGTTOU, SIG_IGN);
  ::tcsetpgrp(terminal, ::getpid());
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::dup2(terminal, 0);
  ::dup2(terminal, 1);
  ::dup2(terminal, 2);
  if (options.open_files > 0) {  // the descriptors 0 to 2 need 3
    const rlimit files{static_cast<rlim_t>(options.open_files), static_cast<rlim_t>(options.open_files)};
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  char* const argv[] = {const_cast<char*>(options.game), nullptr};
  char* const environment[] = {nullptr};
  ::execve(options.game, argv, environment);
  ::_exit(127);
}

[[noreturn]] void supervise(const Options& options, int terminal, int pid_pipe) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::setsid();
  ::ioctl(terminal, TIOCSCTTY, 0);
  const pid_t game = ::fork();
  if (game == 0) run_game_in_the_foreground(options, terminal);
  ::setpgid(game, game);
  [[maybe_unused]] const ssize_t sent = ::write(pid_pipe, &game, sizeof game);
  int status = 0;
  while (::waitpid(game, &status, 0) < 0 && errno == EINTR) {}
  ::_exit(0);
}

bool start_game(const Options& options, Game& game) {
  game.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (game.master < 0 || ::grantpt(game.master) != 0 || ::unlockpt(game.master) != 0) return false;
  game.terminal = ::open(::ptsname(game.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (game.terminal < 0) return false;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(game.terminal, TIOCSWINSZ, &size);
  int pid_pipe[2];
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return false;
  game.supervisor = ::fork();
  if (game.supervisor == 0) supervise(options, game.terminal, pid_pipe[1]);
  ::close(pid_pipe[1]);
  const bool known = ::read(pid_pipe[0], &game.pid, sizeof game.pid) == sizeof game.pid;
  ::close(pid_pipe[0]);
  return known;
}

void end_game(Game& game) {
  if (game.pid > 0) ::kill(game.pid, SIGKILL);
  if (game.supervisor > 0) {
    ::kill(game.supervisor, SIGKILL);
    ::waitpid(game.supervisor, nullptr, 0);
  }
  if (game.terminal >= 0) ::close(game.terminal);
  if (game.master >= 0) ::close(game.master);
  game = Game{};
}

// Reads what the game writes for `ms`; true if anything came.
bool drain_for(const Game& game, int ms) {
  bool any = false;
  const long long until = now_ns() + ms * 1'000'000LL;
  for (long long left = until - now_ns(); left > 0; left = until - now_ns()) {
    pollfd output{game.master, POLLIN, 0};
    if (::poll(&output, 1, static_cast<int>(std::max(1LL, left / 1'000'000))) <= 0) continue;
    char discarded[65536];
    if (::read(game.master, discarded, sizeof discarded) > 0) any = true;
  }
  return any;
}

// The game asleep with nothing more to write, within 5 s.
bool wait_until_quiet(const Game& game) {
  const long long until = now_ns() + 5'000'000'000LL;
  bool started = false;
  while (now_ns() < until) {
    const bool wrote = drain_for(game, 50);
    started = started || wrote;
    if (started && !wrote && process_state(game.pid) == 'S') return true;
  }
  return false;
}

// The stop alone stops the game within 1 s, and it is back at its title
// after the continue: without this a game that never stopped would lose
// no continue.
bool stops_and_comes_back(const Game& game, int stop_signal) {
  ::kill(game.pid, stop_signal);
  bool stopped = false;
  for (int look = 0; look < 100 && !stopped; ++look) {
    drain_for(game, 10);
    stopped = process_state(game.pid) == 'T';
  }
  ::kill(game.pid, SIGCONT);
  return stopped && wait_until_quiet(game);
}

class Lane {
 public:
  Lane(const Options& options, int number, long long deadline_ns)
      : options_(options),
        deadline_ns_(deadline_ns),
        random_(options.seed * 7919u + static_cast<unsigned>(number)) {}

  long long next_gap_ns() {
    std::uniform_int_distribution<long long> gap(options_.gap_min_us * 1000LL, options_.gap_max_us * 1000LL);
    return gap(random_);
  }
  // The first signal, a random gap, the second; returns the gap as it was
  // (a sleep overshoots).
  long long send_pair(pid_t pid, int first, int second) {
    const long long wanted_ns = next_gap_ns();
    ::kill(pid, first);
    const long long first_sent_ns = now_ns();
    wait_gap(wanted_ns, options_.sleep_gap);
    const long long gap_ns = now_ns() - first_sent_ns;
    ::kill(pid, second);
    return gap_ns;
  }
  // Reads the terminal meanwhile, unless told not to: a launcher that
  // never reads it lets the game's writes fill it, and then wait.
  void wait_between(const Game& game, int ms) {
    if (!options_.no_drain) {
      drain_for(game, ms);
      return;
    }
    const timespec pause{ms / 1000, (ms % 1000) * 1'000'000L};
    ::nanosleep(&pause, nullptr);
  }
  // Until the deadline, and while games start: three failures in a row end
  // the lane (a game that cannot start, as at too low a descriptor limit).
  bool time_left() const { return now_ns() < deadline_ns_ && failures_in_a_row_ < 3; }

  void failed(Game& game) {
    ++tally.failed;
    ++failures_in_a_row_;
    end_game(game);
  }

  // A new game at its title; `probe`: checked to stop and come back, too.
  bool fresh_game(Game& game, bool probe) {
    end_game(game);
    if (!start_game(options_, game) || !wait_until_quiet(game) ||
        (probe && !stops_and_comes_back(game, options_.stop_signal))) {
      failed(game);
      return false;
    }
    failures_in_a_row_ = 0;
    return true;
  }

  void count(long long gap_ns, bool lost) {
    const long us = std::min<long>(MAX_GAP_US, static_cast<long>(gap_ns / 1000));
    ++tally.tried;
    ++tally.tried_by_us[us];
    if (lost) {
      ++tally.lost;
      ++tally.lost_by_us[us];
    }
  }

  void run_pairs(long pairs) {
    Game game;
    long in_this_game = 0;
    for (long pair = 0; pair < pairs && time_left(); ++pair) {
      if (game.pid < 0 || in_this_game == options_.pairs_per_game) {
        in_this_game = 0;
        if (!fresh_game(game, true)) continue;
      }
      const long long gap_ns = send_pair(game.pid, options_.stop_signal, SIGCONT);
      ++in_this_game;
      wait_between(game, options_.pause_ms);
      bool lost = false;
      if (process_state(game.pid) == 'T') {
        wait_between(game, options_.recheck_ms);
        lost = process_state(game.pid) == 'T';
      }
      const char state = process_state(game.pid);
      if (state == 0 || state == 'Z') {  // died: the pair tells nothing
        failed(game);
        continue;
      }
      count(gap_ns, lost);
      if (lost) {
        ::kill(game.pid, SIGCONT);
        wait_until_quiet(game);
      }
    }
    end_game(game);
  }

  // SIGTERM, the gap, then the end signal; afterwards the terminal's open
  // file must be as it was: blocking.
  void run_ends(long trials) {
    for (long trial = 0; trial < trials && time_left(); ++trial) {
      Game game;
      if (!fresh_game(game, false)) continue;
      const long long gap_ns = send_pair(game.pid, SIGTERM, options_.end_signal);
      if (options_.end_signal == SIGKILL) {
        ::waitpid(game.supervisor, nullptr, 0);
        game.supervisor = -1;
      } else {
        drain_for(game, options_.pause_ms);
      }
      const int flags = ::fcntl(game.terminal, F_GETFL);
      count(gap_ns, flags >= 0 && (flags & O_NONBLOCK) != 0);
      end_game(game);
    }
  }

  // In the first round, with the terminal's output suspended: once the game
  // sleeps in its write, the stop; the game must stop within the recheck.
  void run_frozen(long trials) {
    for (long trial = 0; trial < trials && time_left(); ++trial) {
      Game game;
      if (!fresh_game(game, false)) continue;
      [[maybe_unused]] const ssize_t key = ::write(game.master, " ", 1);  // any key begins
      drain_for(game, 100);
      ::tcflow(game.terminal, TCOOFF);
      drain_for(game, 50);
      // A round never sleeps but to wait for room: in write, or in a wait
      // for the terminal that services signals meanwhile. Three looks in a
      // row, 10 ms apart, tell that from a passing sleep.
      int asleep_in_a_row = 0;
      for (int look = 0; look < 100 && asleep_in_a_row < 3; ++look) {
        const long call = system_call_of(game.pid);
        const bool waits = process_state(game.pid) == 'S' && (call == SYS_write || call == SYS_ppoll ||
                                                              call == SYS_poll || call == SYS_pselect6);
        asleep_in_a_row = waits ? asleep_in_a_row + 1 : 0;
        drain_for(game, 10);
      }
      const bool waits_to_write = asleep_in_a_row == 3;
      if (!waits_to_write) {
        ::tcflow(game.terminal, TCOON);
        failed(game);
        continue;
      }
      ::kill(game.pid, options_.stop_signal);
      drain_for(game, options_.recheck_ms);
      count(0, process_state(game.pid) != 'T');
      ::tcflow(game.terminal, TCOON);
      end_game(game);
    }
  }

  Tally tally;

 private:
  const Options& options_;
  long long deadline_ns_;
  std::mt19937 random_;
  int failures_in_a_row_ = 0;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: stop_continue_launcher GAME [--pairs N] [--pairs-per-game K] [--gap MIN-MAX]\n"
               "         [--sleep-gap] [--no-drain] [--open-files N] [--signal TSTP|TTIN|TTOU|STOP] "
               "[--parallel P] [--pause MS]\n"
               "         [--recheck MS] [--seed S] [--limit SECONDS] [--end KILL|STOP] [--frozen]\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  if (argc < 2) usage();
  options.game = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (name == "--pairs") {
      options.pairs = std::atol(value());
    } else if (name == "--pairs-per-game") {
      options.pairs_per_game = std::max(1L, std::atol(value()));
    } else if (name == "--gap") {
      if (std::sscanf(value(), "%d-%d", &options.gap_min_us, &options.gap_max_us) != 2) usage();
    } else if (name == "--sleep-gap") {
      options.sleep_gap = true;
    } else if (name == "--open-files") {
      options.open_files = std::atoi(value());
    } else if (name == "--no-drain") {
      options.no_drain = true;
    } else if (name == "--signal") {
      options.stop_signal = signal_by_name(value());
    } else if (name == "--parallel") {
      options.parallel = std::max(1, std::atoi(value()));
    } else if (name == "--pause") {
      options.pause_ms = std::atoi(value());
    } else if (name == "--recheck") {
      options.recheck_ms = std::atoi(value());
    } else if (name == "--seed") {
      options.seed = static_cast<unsigned>(std::atol(value()));
    } else if (name == "--limit") {
      options.limit_s = std::atoi(value());
    } else if (name == "--end") {
      options.trial = Trial::end;
      options.end_signal = signal_by_name(value());
    } else if (name == "--frozen") {
      options.trial = Trial::frozen;
    } else {
      usage();
    }
  }
  if (options.stop_signal == 0 || options.end_signal == 0 || options.gap_min_us < 0 ||
      options.gap_max_us < options.gap_min_us || options.gap_max_us > MAX_GAP_US)
    usage();
  return options;
}

void run_lane(const Options& options, int number, long share, long long deadline_ns, int report) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  Lane lane(options, number, deadline_ns);
  switch (options.trial) {
    case Trial::pairs: lane.run_pairs(share); break;
    case Trial::end: lane.run_ends(share); break;
    case Trial::frozen: lane.run_frozen(share); break;
  }
  const char* bytes = reinterpret_cast<const char*>(&lane.tally);
  for (std::size_t sent = 0; sent < sizeof lane.tally;) {
    const ssize_t count = ::write(report, bytes + sent, sizeof lane.tally - sent);
    if (count <= 0) break;
    sent += static_cast<std::size_t>(count);
  }
  ::_exit(0);
}

bool read_tally(int fd, Tally& tally) {
  char* bytes = reinterpret_cast<char*>(&tally);
  std::size_t got = 0;
  while (got < sizeof tally) {
    const ssize_t count = ::read(fd, bytes + got, sizeof tally - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    got += static_cast<std::size_t>(count);
  }
  return true;
}

void print_tally(const Options& options, const Tally& total) {
  const char* verdict = options.trial == Trial::pairs ? "lost"
                        : options.trial == Trial::end ? "left non-blocking"
                                                      : "not stopped";
  if (options.trial != Trial::frozen) {
    std::printf("gap_us  tried  %s\n", verdict);
    for (int us = 0; us <= MAX_GAP_US; ++us)
      if (total.tried_by_us[us] != 0)
        std::printf("%6d %6ld %6ld\n", us, total.tried_by_us[us], total.lost_by_us[us]);
  }
  if (total.failed != 0)
    std::printf("games that died, never showed their title or never stopped: %ld\n", total.failed);
  std::printf("%s %ld of %ld\n", verdict, total.lost, total.tried);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  const long long deadline_ns = now_ns() + options.limit_s * 1'000'000'000LL;
  ::alarm(static_cast<unsigned>(options.limit_s) + 30);  // the lanes die with the launcher
  std::vector<int> reports;
  for (int number = 0; number < options.parallel; ++number) {
    const long share = options.pairs / options.parallel + (number < options.pairs % options.parallel ? 1 : 0);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return 1;
    const pid_t lane = ::fork();
    if (lane == 0) run_lane(options, number, share, deadline_ns, ends[1]);
    ::close(ends[1]);
    reports.push_back(ends[0]);
  }
  Tally total;
  for (const int report : reports) {
    Tally lane;
    if (!read_tally(report, lane)) continue;
    total.tried += lane.tried;
    total.lost += lane.lost;
    total.failed += lane.failed;
    for (int us = 0; us <= MAX_GAP_US; ++us) {
      total.tried_by_us[us] += lane.tried_by_us[us];
      total.lost_by_us[us] += lane.lost_by_us[us];
    }
  }
  while (::wait(nullptr) > 0) {}
  print_tally(options, total);
  return 0;
}
