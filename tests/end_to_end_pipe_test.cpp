// The real program with its standard input and output redirected.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "case_name.h"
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

const std::string INPUT_PAST_END = "\r\nInput past end of file in module KEYBOARD at address 0004:0010\r\n";

// The results after eight wrong rounds whose keys all sorted above their
// digits, or all below (as no key at all does).
const std::string RESULTS_ALL_ABOVE =
    std::string(" I'm not a phucking pheasant; I'm a phucking pheasant's son. \r\n") +
    " I'm only pheasant phuckers till the phucking pheasants come. \r\n" +
    " You scored  0 \r\n The correct rhym was:-\r\n" + CORRECT_LINE_1 + "\r\n" + CORRECT_LINE_2 + "\r\n";
const std::string RESULTS_ALL_BELOW =
    std::string(" I'm not a pleasant phucker; I'm a pleasant phucker's son. \r\n") +
    " I'm only phucking pleasant till the pleasant phucker comes. \r\n" +
    " You scored  0 \r\n The correct rhym was:-\r\n" + CORRECT_LINE_1 + "\r\n" + CORRECT_LINE_2 + "\r\n";

// A round's prompt, its digit shown as '#', and the counts of its first polls.
std::string round_text(int polls) {
  std::string text = "Press # now!\r\n";
  for (int left = POLLS - 1; left >= POLLS - polls; --left)
    text += "Time left " + std::to_string(left) + " \r\n";
  return text;
}

// A whole game of wrong rounds, each round's digit shown as '#'.
std::string whole_game_masked(const std::string& results) {
  std::string text = TITLE_TEXT;
  for (int round = 1; round <= ROUNDS; ++round) text += round_text(POLLS) + "Wrong!\r\n";
  return text + results;
}

std::string with_digits_masked(std::string output) {
  for (std::size_t at = output.find("Press "); at != std::string::npos; at = output.find("Press ", at + 1))
    if (at + 6 < output.size() && output[at + 6] >= '0' && output[at + 6] <= '9') output[at + 6] = '#';
  return output;
}

// Long texts compared, naming where they part.
void expect_same_text(const std::string& actual, const std::string& expected) {
  if (actual == expected) return;
  const auto differs = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
  const std::size_t at = static_cast<std::size_t>(differs - actual.begin());
  ADD_FAILURE() << actual.size() << " bytes where " << expected.size()
                << " were expected; first difference at byte " << at << ": \"" << actual.substr(at, 40)
                << "\" where \"" << expected.substr(at, 40) << "\" was expected";
}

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
  const RedirectedRun run = run_redirected({.input = GetParam().input, .output = GetParam().output});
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
    case_name);

// Input that ends in a round ends the program quietly at the poll that finds
// the end, after writing that poll's count.
struct InputEndCase {
  const char* name;
  std::size_t keys;  // 'q', which sorts above every digit
  std::string output;
  friend void PrintTo(const InputEndCase& c, std::ostream* out) { *out << c.name; }
};

class InputEndTest : public testing::TestWithParam<InputEndCase> {};

TEST_P(InputEndTest, EndsQuietlyAtThatPoll) {
  const RedirectedRun run = run_redirected({.input_bytes = std::string(GetParam().keys, 'q')});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  expect_same_text(with_digits_masked(run.output), GetParam().output);
  EXPECT_EQ(run.errors, "");
}

std::string rounds_then(int whole_rounds, int polls) {
  std::string text = TITLE_TEXT;
  for (int round = 1; round <= whole_rounds; ++round) text += round_text(POLLS) + "Wrong!\r\n";
  return text + round_text(polls);
}

INSTANTIATE_TEST_SUITE_P(Ends, InputEndTest,
                         testing::Values(InputEndCase{"at_the_first_poll", 1, rounds_then(0, 1)},
                                         InputEndCase{"in_round_five", 1 + 4 * POLLS + 123,
                                                      rounds_then(4, 124)}),
                         case_name);

// Every byte is a key, NUL and 255 among them: none is the end of the input.
// Each poll writes its count, across every refill of the output's buffer.
struct AnyByteCase {
  const char* name;
  std::function<char(std::size_t)> byte_at;  // of the input, from 0
  Redirect input;
  const std::string& results;
  friend void PrintTo(const AnyByteCase& c, std::ostream* out) { *out << c.name; }
};

class AnyByteTest : public testing::TestWithParam<AnyByteCase> {};

TEST_P(AnyByteTest, PlaysTheWholeGame) {
  std::string input(KEYS_FOR_A_WHOLE_GAME, '\0');
  for (std::size_t at = 0; at < input.size(); ++at) input[at] = GetParam().byte_at(at);
  const RedirectedRun run = run_redirected({.input = GetParam().input, .input_bytes = input});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  expect_same_text(with_digits_masked(run.output), whole_game_masked(GetParam().results));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, AnyByteTest,
    testing::Values(
        AnyByteCase{"letters_from_a_file", [](std::size_t) { return 'z'; }, Redirect::file,
                    RESULTS_ALL_ABOVE},
        AnyByteCase{"byte_255", [](std::size_t) { return '\xff'; }, Redirect::pipe, RESULTS_ALL_ABOVE},
        AnyByteCase{"nul", [](std::size_t) { return '\0'; }, Redirect::file, RESULTS_ALL_BELOW},
        // All 256 in turn, so that each round's last key is above '9'.
        AnyByteCase{"every_byte_in_turn", [](std::size_t at) { return static_cast<char>((at + 60) % 256); },
                    Redirect::pipe, RESULTS_ALL_ABOVE}),
    case_name);

TEST(PipeGame, ClosedOutputPipeDoesNotEndTheGame) {
  // Like `jabberquackery < input | head -c 1`, started with SIGPIPE at its
  // default: the reader goes away at once.
  RedirectedGame game({.input = Redirect::pipe, .output = Redirect::pipe});
  std::string first;
  ASSERT_TRUE(read_some(game.output(), first));
  game.close_output();
  ASSERT_TRUE(write_everything(game.input(), std::string(KEYS_FOR_A_WHOLE_GAME, '1')));
  game.close_input();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game.wait_for_end()));
}

TEST(FileGame, ClosedStandardOutputDropsTheTextAndSaysSoAtTheEnd) {
  const RedirectedRun run = run_redirected({.input = Redirect::file,
                                            .output = Redirect::closed,
                                            .input_bytes = std::string(KEYS_FOR_A_WHOLE_GAME, '3')});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_EQ(run.errors, "jabberquackery: write error: Bad file descriptor\n");
}

// Plays through pipes with the real clock: reads each round's digit from the
// output and answers with 9,999 other bytes and then the digit.
TEST(PipeGame, AnsweringEveryRoundRightIsAPerfectGame) {
  RedirectedGame game({.input = Redirect::pipe, .output = Redirect::pipe});
  std::string output;
  std::size_t searched = 0;
  const auto read_more = [&] { return read_output_of(game, output); };
  const auto send = [&](const std::string& bytes) { ASSERT_TRUE(write_everything(game.input(), bytes)); };
  while (output.size() < TITLE_TEXT.size()) ASSERT_TRUE(read_more());
  ASSERT_EQ(output.substr(0, TITLE_TEXT.size()), TITLE_TEXT);
  searched = TITLE_TEXT.size();
  send(" ");
  for (int round = 1; round <= ROUNDS; ++round) {
    std::size_t prompt;
    while ((prompt = output.find("Press ", searched)) == std::string::npos ||
           output.find(" now!", prompt) == std::string::npos)
      ASSERT_TRUE(read_more()) << "round " << round;
    const char digit = output[prompt + 6];
    searched = prompt + 1;
    // A byte below every digit, so that only the last one can be right.
    send(std::string(POLLS - 1, ' ') + digit);
  }
  game.close_input();
  while (read_more()) {}
  game.close_output();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game.wait_for_end()));
  EXPECT_EQ(count_of(output, "Correct!\r\n"), ROUNDS);
  const std::string results = std::string("Correct!\r\n") + " " + (CORRECT_LINE_1 + 1) + " \r\n" + " " +
                              (CORRECT_LINE_2 + 1) +
                              " \r\n You scored  80 \r\n You made the correct rhym!\r\n";
  ASSERT_GE(output.size(), results.size());
  EXPECT_EQ(output.substr(output.size() - results.size()), results);
}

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
  const SharedInputFile input(std::string(KEYS_FOR_A_WHOLE_GAME, 'z') + "for the next reader");
  const int null_output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  RedirectedGame game({.input = Redirect::descriptor,
                       .output = Redirect::descriptor,
                       .input_descriptor = input.fd(),
                       .output_descriptor = null_output});
  const int status = game.wait_for_end();
  ::close(null_output);
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(status));
  EXPECT_EQ(input.offset(), static_cast<off_t>(KEYS_FOR_A_WHOLE_GAME));
  EXPECT_EQ(input.rest(), "for the next reader");
}

// The game with the file as its standard input and a pipe as its output.
RedirectOptions writing_to_a_pipe(const SharedInputFile& input, bool non_blocking = false) {
  return {.input = Redirect::descriptor,
          .output = Redirect::pipe,
          .input_descriptor = input.fd(),
          .output_non_blocking = non_blocking};
}

// Waits until the game is stuck writing: asleep, with the pipe it writes to
// more than half full. With its input a file, nothing else puts it to
// sleep. What the pipe holds then.
int wait_until_output_blocks(const RedirectedGame& game) {
  const int read_end = game.output();
  const int half = pipe_capacity(read_end) / 2;
  if (!wait_for_process(game.pid(), [&](const ProcessView& view) {
        return view.state == 'S' && bytes_queued(read_end) > half;
      }))
    throw std::runtime_error("the game never waited for room in its output; the pipe holds " +
                             std::to_string(bytes_queued(read_end)) + " bytes, the game's state is '" +
                             std::string(1, view_process(game.pid()).state) + "'");
  return bytes_queued(read_end);
}

// Standard output a pipe that nobody reads: the game blocks in a write, and
// a signal from another process still ends it at once, giving back the input
// it read ahead.
class BlockedOutputTest : public testing::TestWithParam<int> {};

TEST_P(BlockedOutputTest, SignalEndsTheGameAtOnce) {
  const SharedInputFile input(std::string(KEYS_FOR_A_WHOLE_GAME, 'z'));
  RedirectedGame game(writing_to_a_pipe(input));
  wait_until_output_blocks(game);
  ::kill(game.pid(), GetParam());
  // Taken, and asleep again writing: the end itself waits on the full pipe.
  const bool stuck = wait_for_process(game.pid(), [&](const ProcessView& view) {
    return view.state == 'S' && view.syscall == SYS_write && view.first_argument == 1 &&
           !signal_pending_for(game.pid(), GetParam());
  });
  ASSERT_FALSE(stuck) << "the game took the signal and went on waiting to write";
  const int status = game.wait_for_end(10000);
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

// Reads the rest of a game of 'z' keys from the pipe it writes to, after
// what is already in written: every byte of the game, and a normal end.
void expect_the_rest_of_the_game(RedirectedGame& game, std::string& written) {
  while (read_some(game.output(), written)) {}
  game.close_output();
  ASSERT_NO_FATAL_FAILURE(expect_normal_end(game.wait_for_end()));
  expect_same_text(with_digits_masked(written), whole_game_masked(RESULTS_ALL_ABOVE));
}

// Signals that do not end the game, arriving while it is blocked writing
// to a slow pipe: not a byte of its output is lost. A pipe made
// non-blocking by whoever opened it is waited for asleep all the same,
// though the signal stays recorded until the write is done.
struct BlockedWriteCase {
  int signal_number;
  bool non_blocking;
  friend void PrintTo(const BlockedWriteCase& c, std::ostream* out) {
    *out << sigabbrev_np(c.signal_number) << (c.non_blocking ? ", non-blocking" : "");
  }
};

class SignalDuringBlockedWriteTest : public testing::TestWithParam<BlockedWriteCase> {};

TEST_P(SignalDuringBlockedWriteTest, LosesNoOutput) {
  const int signal_number = GetParam().signal_number;
  const SharedInputFile input(std::string(KEYS_FOR_A_WHOLE_GAME, 'z'));
  RedirectedGame game(writing_to_a_pipe(input, GetParam().non_blocking));
  const pid_t pid = game.pid();
  const auto taken_and_asleep = [&](int sent, char state) {
    return wait_for_process(
        pid, [&](const ProcessView& view) { return view.state == state && !signal_pending_for(pid, sent); });
  };
  std::string written;
  // Blocked three times over the game, once early on and twice after
  // draining part of the output.
  for (int blocked = 0; blocked < 3; ++blocked) {
    wait_until_output_blocks(game);
    // Twice: a write interrupted after some bytes returns their count, and
    // the write of the rest, with the pipe still full, has written none
    // when the second signal interrupts it.
    for (int time = 0; time < 2; ++time) {
      ::kill(pid, signal_number);
      if (signal_number == SIGTSTP) {
        ASSERT_TRUE(taken_and_asleep(SIGTSTP, 'T')) << "SIGTSTP did not stop the game";
        ::kill(pid, SIGCONT);
        ASSERT_TRUE(taken_and_asleep(SIGCONT, 'S')) << "the game did not go back to its write";
      } else {
        ASSERT_TRUE(taken_and_asleep(signal_number, 'S')) << "the game did not go back to its write";
      }
    }
    for (int reads = 0; reads < 3; ++reads) read_some(game.output(), written);  // a few pipefuls
  }
  expect_the_rest_of_the_game(game, written);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringBlockedWriteTest,
                         testing::Values(BlockedWriteCase{SIGWINCH, false}, BlockedWriteCase{SIGCONT, false},
                                         BlockedWriteCase{SIGTSTP, false}, BlockedWriteCase{SIGWINCH, true},
                                         BlockedWriteCase{SIGCONT, true}, BlockedWriteCase{SIGTSTP, true}),
                         [](const testing::TestParamInfo<BlockedWriteCase>& case_info) {
                           return std::string(sigabbrev_np(case_info.param.signal_number)) +
                                  (case_info.param.non_blocking ? "_non_blocking" : "");
                         });

// Standard output made non-blocking by whoever opened it, and read slowly:
// the game waits for room each time the pipe is full, and every byte arrives.
TEST(FileGame, NonBlockingOutputReadSlowlyLosesNothing) {
  const SharedInputFile input(std::string(KEYS_FOR_A_WHOLE_GAME, 'z'));
  RedirectedGame game(writing_to_a_pipe(input, true));
  std::string written;
  // Full again and again over the first quarter of the game.
  while (written.size() < 256 * 1024) {
    wait_until_output_blocks(game);
    read_some(game.output(), written);
  }
  expect_the_rest_of_the_game(game, written);
}

// Memory runs out at each allocation in turn, from the program's set-up to
// the last text of the game, and stays out: before the game runs, one line
// on standard error; once it runs, the fatal report "Out of string space" as
// any text the game forms gives it. Never an abort.
TEST(FileGame, MemoryRunningOutAnywhereIsReported) {
  if (!JQ_ALLOCATIONS_CAN_FAIL) GTEST_SKIP() << "no allocation may fail in a sanitizer or coverage build";
  const std::string input = " " + std::string(KEYS_FOR_A_WHOLE_GAME - 1, 'z');
  const std::string out_of_string_space =
      "\r\nOut of string space in module TEXT     at address 0002:0020\r\n";
  int start_up_failures = 0, game_failures = 0;
  bool none_left_to_fail = false;
  for (int first_failing = 1; first_failing <= MORE_ALLOCATIONS_THAN_A_GAME_MAKES; ++first_failing) {
    const RedirectedRun run = run_redirected(
        {.input = Redirect::file,
         .output = Redirect::file,
         .input_bytes = input,
         .environment = with_fault_injection("JQ_FAIL_ALLOCATIONS_FROM=" + std::to_string(first_failing))});
    const std::string at = "allocation " + std::to_string(first_failing) + ": ";
    ASSERT_TRUE(WIFEXITED(run.status)) << at << "wait status " << run.status << ", " << run.errors;
    if (WEXITSTATUS(run.status) == 0) {  // no allocation was left to fail
      EXPECT_NE(run.output.find(" You scored  0 "), std::string::npos) << at;
      none_left_to_fail = true;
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
  EXPECT_TRUE(none_left_to_fail) << "the game still failed at allocation "
                                 << MORE_ALLOCATIONS_THAN_A_GAME_MAKES;
  EXPECT_GT(start_up_failures, 2);
  EXPECT_GT(game_failures, 2);
}

}  // namespace
