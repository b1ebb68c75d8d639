/*
 * Runs a program body in a forked child and checks the exit status and standard error text that
 * come back. The body goes through run_program_in_child to run_console_program, and the result
 * returns as a ProgramRun.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/posix/session.h"

namespace {

struct ProgramRun {
  // The raw value from waitpid: WEXITSTATUS means something only once WIFEXITED holds.
  int status = 0;
  std::string error_text;
};

// Runs the body as the program's entry would, in a child with redirected
// standard streams, so that nothing of this process is changed.
ProgramRun run_program_in_child(void (*body)()) {
  int errors[2];
  EXPECT_EQ(::pipe(errors), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(::open("/dev/null", O_WRONLY), 1);
    ::dup2(errors[1], 2);
    ::_exit(run_console_program(body));
  }
  ::close(errors[1]);
  ProgramRun run;
  char buffer[256];
  ssize_t count;
  // Reading comes before waitpid, since a child that filled the pipe would block while the parent
  // waited for it. The loop ends when the last write end closes, so the parent's own copy has to
  // be closed first.
  while ((count = ::read(errors[0], buffer, sizeof buffer)) > 0)
    run.error_text.append(buffer, static_cast<std::size_t>(count));
  ::close(errors[0]);
  ::waitpid(child, &run.status, 0);
  return run;
}

TEST(ProgramEntry, ExceptionThatEscapesEndsWithStatus255AndAReason) {
  const ProgramRun run = run_program_in_child([] { throw std::runtime_error("not expected"); });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 255);
  EXPECT_EQ(run.error_text, "jabberquackery: internal error\n");
}

TEST(ProgramEntry, NormalEndIsStatusZeroAndSilent) {
  const ProgramRun run = run_program_in_child([] { print_text("x", PrintEnd::new_line); });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.error_text, "");
}

}  // namespace
