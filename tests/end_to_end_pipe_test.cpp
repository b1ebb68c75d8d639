// The real program with its standard input and output redirected.

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "game/game_flow.h"
#include "game/rhyme.h"
#include "game_process.h"

namespace {

const std::string TITLE_TEXT =
    "Jabberquackery\r\n\r\n"
    " Press the correct key when it appears on the screen to say the rhym correctly.\r\n"
    " If you press the wrong key, or the timer runs out, you will say the rhym wrong.\r\n\r\n\r\n"
    " Press any key to begin, when you are ready!\r\n" +
    std::string(CREDIT_LINE) + "\r\n";

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const std::string INPUT_PAST_END = "\r\nInput past end of file in module KEYBOARD at address 0004:0010\r\n";

struct NoInputCase {
  const char* name;
  Redirect input;
  Redirect output;
  friend void PrintTo(const NoInputCase& c, std::ostream* out) { *out << c.name; }
};

class NoInputTest : public testing::TestWithParam<NoInputCase> {};

// An empty pipe, an empty file, a closed standard input: the title screen's
// wait finds the end of the input.
TEST_P(NoInputTest, ReportsInputPastEndOfFileWithStatus255) {
  const RedirectedRun run = run_redirected("", GetParam().input, GetParam().output);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.output, TITLE_TEXT + INPUT_PAST_END);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoInputTest,
    testing::Values(NoInputCase{"empty_pipe", Redirect::pipe, Redirect::pipe},
                    NoInputCase{"empty_file_output_to_file", Redirect::file, Redirect::file},
                    NoInputCase{"closed_input", Redirect::closed, Redirect::file},
                    // The write end of a pipe never becomes readable.
                    NoInputCase{"write_end_of_a_pipe", Redirect::write_end, Redirect::file}),
    [](const testing::TestParamInfo<NoInputCase>& case_info) { return std::string(case_info.param.name); });

TEST(PipeGame, OneByteEndsQuietlyAtTheFirstPoll) {
  const RedirectedRun run = run_redirected("k", Redirect::pipe, Redirect::pipe);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  ASSERT_GT(run.output.size(), TITLE_TEXT.size());
  const std::string rest = run.output.substr(TITLE_TEXT.size());
  ASSERT_EQ(rest.size(), std::string("Press 5 now!\r\nTime left 9999 \r\n").size()) << rest;
  EXPECT_EQ(rest.substr(0, 6), "Press ");
  EXPECT_EQ(rest.substr(7), " now!\r\nTime left 9999 \r\n");
}

TEST(PipeGame, InputEndingInRoundFiveEndsWithoutResults) {
  const RedirectedRun run =
      run_redirected(std::string(1 + 4 * 10000 + 123, 'q'), Redirect::pipe, Redirect::pipe);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(count_of(run.output, " now!\r\n"), 5);
  EXPECT_EQ(count_of(run.output, "Wrong!\r\n"), 4);  // 'q' sorts above every digit
  EXPECT_EQ(run.output.find("You scored"), std::string::npos);
  const std::string ending = "Time left 9876 \r\n";
  EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending);
}

// Every poll of a whole game writes its count, across every refill of the
// output's buffer: in each of the 8 rounds, "Time left 9999 " down to
// "Time left 0 ", each on its own line.
TEST(FileGame, EveryPollOfAWholeGameWritesItsCount) {
  const RedirectedRun run = run_redirected(" " + std::string(8 * 10000, 'z'), Redirect::file, Redirect::pipe);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  std::string expected;
  for (int round = 1; round <= 8; ++round)
    for (int left = 9999; left >= 0; --left) expected += "Time left " + std::to_string(left) + " \r\n";
  std::string countdown;  // the lines that hold a count, in the order written
  for (std::size_t at = run.output.find("Time left"); at != std::string::npos;
       at = run.output.find("Time left", at)) {
    const std::size_t line_end = run.output.find("\r\n", at);
    ASSERT_NE(line_end, std::string::npos) << "a count without its new line at byte " << at;
    countdown.append(run.output, at, line_end + 2 - at);
    at = line_end + 2;
  }
  ASSERT_EQ(countdown.size(), expected.size());
  const auto [differs, _] = std::mismatch(countdown.begin(), countdown.end(), expected.begin());
  EXPECT_TRUE(differs == countdown.end())
      << "first difference at byte " << (differs - countdown.begin()) << " of the countdown: \""
      << countdown.substr(static_cast<std::size_t>(differs - countdown.begin()), 20) << '"';
}

TEST(PipeGame, ClosedOutputPipeDoesNotEndTheGame) {
  // Like `jabberquackery < input | head -c 1`: the reader goes away at once.
  const PipedGame game = start_through_pipes();
  std::string first;
  ASSERT_TRUE(read_some(game.output, first));
  ::close(game.output);
  ASSERT_TRUE(write_everything(game.input, std::string(1 + 8 * 10000, '1')));
  ::close(game.input);
  const int status = wait_for_child(game.pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileGame, ClosedStandardOutputDropsTheTextAndSaysSoAtTheEnd) {
  const RedirectedRun run = run_redirected(std::string(1 + 8 * 10000, '3'), Redirect::file, Redirect::closed);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_EQ(run.errors, "jabberquackery: write error: Bad file descriptor\n");
}

// Plays through pipes with the real clock: reads each round's digit from the
// output and answers with 9,999 other bytes and then the digit.
TEST(PipeGame, AnsweringEveryRoundRightIsAPerfectGame) {
  const PipedGame game = start_through_pipes();
  std::string output;
  std::size_t searched = 0;
  const auto read_more = [&] { return read_some(game.output, output); };
  const auto send = [&](const std::string& bytes) { ASSERT_TRUE(write_everything(game.input, bytes)); };
  while (output.size() < TITLE_TEXT.size()) ASSERT_TRUE(read_more());
  ASSERT_EQ(output.substr(0, TITLE_TEXT.size()), TITLE_TEXT);
  searched = TITLE_TEXT.size();
  send(" ");
  for (int round = 1; round <= 8; ++round) {
    std::size_t prompt;
    while ((prompt = output.find("Press ", searched)) == std::string::npos ||
           output.find(" now!", prompt) == std::string::npos)
      ASSERT_TRUE(read_more()) << "round " << round;
    const char digit = output[prompt + 6];
    searched = prompt + 1;
    // A byte below every digit, so that only the last one can be right.
    send(std::string(9999, ' ') + digit);
  }
  ::close(game.input);
  while (read_more()) {}
  ::close(game.output);
  const int status = wait_for_child(game.pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(count_of(output, "Correct!\r\n"), 8);
  const std::string results = std::string("Correct!\r\n") + " " + (CORRECT_LINE_1 + 1) + " \r\n" + " " +
                              (CORRECT_LINE_2 + 1) +
                              " \r\n You scored  80 \r\n You made the correct rhym!\r\n";
  ASSERT_GE(output.size(), results.size());
  EXPECT_EQ(output.substr(output.size() - results.size()), results);
}

}  // namespace

namespace {

// An input file the game and the test share one open file of, as
// `{ jabberquackery; cat; } < file` does.
class SharedInputFile {
 public:
  explicit SharedInputFile(const std::string& bytes) {
    char path[] = "/tmp/jabberquackery-input-XXXXXX";
    fd_ = ::mkostemp(path, O_CLOEXEC);
    ::unlink(path);
    EXPECT_TRUE(write_everything(fd_, bytes));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~SharedInputFile() { ::close(fd_); }
  int fd() const { return fd_; }
  off_t offset() const { return ::lseek(fd_, 0, SEEK_CUR); }
  std::string rest() const {
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd_, buffer, sizeof buffer)) > 0)
      bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
  }

 private:
  int fd_ = -1;
};

TEST(FileGame, UnreadInputStaysForTheNextReader) {
  const SharedInputFile input(std::string(1 + 8 * 10000, 'z') + "for the next reader");
  const int null_output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int status = wait_for_child(start_with_streams(input.fd(), null_output));
  ::close(null_output);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(input.offset(), 1 + 8 * 10000);
  EXPECT_EQ(input.rest(), "for the next reader");
}

// The game with the file as its standard input and a pipe as its output;
// read_end is where the test reads what it writes.
pid_t start_writing_to_a_pipe(const SharedInputFile& input, int& read_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t game = start_with_streams(input.fd(), ends[1]);
  ::close(ends[1]);
  read_end = ends[0];
  return game;
}

// Waits until the pipe the game writes to is full and the game is stuck
// writing: what the pipe holds stops growing. What it holds then.
int wait_until_output_blocks(int read_end) {
  int queued = 0, unchanged_for_ms = 0;
  for (int waited_ms = 0; waited_ms < 5000 && unchanged_for_ms < 100; waited_ms += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int now = 0;
    ::ioctl(read_end, FIONREAD, &now);
    unchanged_for_ms = now == queued && now > 0 ? unchanged_for_ms + 5 : 0;
    queued = now;
  }
  return queued;
}

// Standard output a pipe that nobody reads: the game blocks in a write, and
// a signal from another process still ends it at once, giving back the input
// it read ahead.
class BlockedOutputTest : public testing::TestWithParam<int> {};

TEST_P(BlockedOutputTest, SignalEndsTheGameAtOnce) {
  const SharedInputFile input(std::string(1 + 8 * 10000, 'z'));
  int output = -1;
  const pid_t game = start_writing_to_a_pipe(input, output);
  const int queued = wait_until_output_blocks(output);
  ASSERT_GT(queued, 32768);
  ::kill(game, GetParam());
  const int status = wait_for_child(game, 10000);
  ::close(output);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  // A poll writes about 17 bytes: the game took some thousands of bytes,
  // and read 64 KiB ahead.
  EXPECT_GT(input.offset(), 1000);
  EXPECT_LT(input.offset(), 10000);
}

// The fault signals too: sent by kill, they are no fault of the game's.
INSTANTIATE_TEST_SUITE_P(Signals, BlockedOutputTest,
                         testing::Values(SIGTERM, SIGINT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
                                         SIGSYS),
                         [](const testing::TestParamInfo<int>& case_info) {
                           return std::string(sigabbrev_np(case_info.param));
                         });

// The output of a whole game with the key 'z' in every poll, each round's
// digit shown as '#'.
std::string whole_game_with_z_masked() {
  std::string expected = TITLE_TEXT;
  for (int round = 1; round <= 8; ++round) {
    expected += "Press # now!\r\n";
    for (int left = 9999; left >= 0; --left) expected += "Time left " + std::to_string(left) + " \r\n";
    expected += "Wrong!\r\n";  // 'z' sorts above every digit
  }
  return expected + " I'm not a phucking pheasant; I'm a phucking pheasant's son. \r\n" +
         " I'm only pheasant phuckers till the phucking pheasants come. \r\n" +
         " You scored  0 \r\n The correct rhym was:-\r\n" + CORRECT_LINE_1 + "\r\n" + CORRECT_LINE_2 + "\r\n";
}

std::string with_digits_masked(std::string output) {
  for (std::size_t at = output.find("Press "); at != std::string::npos; at = output.find("Press ", at + 1))
    if (at + 6 < output.size() && output[at + 6] >= '0' && output[at + 6] <= '9') output[at + 6] = '#';
  return output;
}

// Signals that do not end the game, arriving while it is blocked writing
// to a slow pipe: not a byte of its output is lost.
class SignalDuringBlockedWriteTest : public testing::TestWithParam<int> {};

TEST_P(SignalDuringBlockedWriteTest, LosesNoOutput) {
  const SharedInputFile input(std::string(1 + 8 * 10000, 'z'));
  int output = -1;
  const pid_t game = start_writing_to_a_pipe(input, output);
  std::string written;
  try {
    // Blocked three times over the game, once early on and twice after
    // draining part of the output.
    for (int blocked = 0; blocked < 3; ++blocked) {
      ASSERT_GT(wait_until_output_blocks(output), 32768);
      // Twice: a write interrupted after some bytes returns their count, and
      // the write of the rest, with the pipe still full, has written none
      // when the second signal interrupts it.
      for (int time = 0; time < 2; ++time) {
        ::kill(game, GetParam());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (GetParam() == SIGTSTP) ::kill(game, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      for (int reads = 0; reads < 3; ++reads) read_some(output, written);  // a few pipefuls
    }
    while (read_some(output, written)) {}
  } catch (...) {
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    throw;
  }
  ::close(output);
  const int status = wait_for_child(game);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string expected = whole_game_with_z_masked();
  const std::string masked = with_digits_masked(written);
  EXPECT_EQ(masked.size(), expected.size());
  const auto [differs, _] = std::mismatch(masked.begin(), masked.end(), expected.begin(), expected.end());
  EXPECT_TRUE(differs == masked.end())
      << "first difference at byte " << (differs - masked.begin()) << ": \""
      << masked.substr(static_cast<std::size_t>(differs - masked.begin()), 40) << '"';
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringBlockedWriteTest, testing::Values(SIGWINCH, SIGCONT, SIGTSTP),
                         [](const testing::TestParamInfo<int>& case_info) {
                           return std::string(sigabbrev_np(case_info.param));
                         });

// Memory runs out at each allocation in turn, from the program's set-up to
// the last text of the game, and stays out: before the game runs, one line
// on standard error; once it runs, the fatal report "Out of string space" as
// any text the game forms gives it. Never an abort.
TEST(FileGame, MemoryRunningOutAnywhereIsReported) {
  if (!JQ_ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "no allocation may fail in a sanitizer or coverage build";
  const std::string input = " " + std::string(8 * 10000, 'z');
  const std::string out_of_string_space =
      "\r\nOut of string space in module TEXT     at address 0002:0020\r\n";
  int start_up_failures = 0, game_failures = 0;
  for (int first_failing = 1; first_failing < 200; ++first_failing) {
    const RedirectedRun run =
        run_redirected(input, Redirect::file, Redirect::file,
                       with_fault_injection("JQ_FAIL_ALLOCATIONS_FROM=" + std::to_string(first_failing)));
    const std::string at = "allocation " + std::to_string(first_failing) + ": ";
    ASSERT_TRUE(WIFEXITED(run.status)) << at << "wait status " << run.status << ", " << run.errors;
    if (WEXITSTATUS(run.status) == 0) {  // no allocation was left to fail
      EXPECT_NE(run.output.find(" You scored  0 "), std::string::npos) << at;
      break;
    }
    ASSERT_EQ(WEXITSTATUS(run.status), 255) << at << run.errors;
    if (!run.errors.empty()) {
      ++start_up_failures;
      EXPECT_EQ(run.errors, "jabberquackery: not enough memory to start\n") << at;
      EXPECT_TRUE(run.output.empty()) << at << run.output.size() << " bytes of output";
    } else {
      ++game_failures;
      ASSERT_GE(run.output.size(), out_of_string_space.size()) << at;
      EXPECT_EQ(run.output.substr(run.output.size() - out_of_string_space.size()), out_of_string_space)
          << at << "the output ends in \"" << run.output.substr(run.output.size() - 80) << '"';
    }
  }
  EXPECT_GT(start_up_failures, 2);
  EXPECT_GT(game_failures, 2);
}

}  // namespace
