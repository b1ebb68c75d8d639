#include <gtest/gtest.h>

#include <ostream>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "case_name.h"
#include "console/posix/system_clock.h"

namespace {

struct InstantCase {
  const char* name;
  const char* time_zone;  // a POSIX TZ rule, so that no zone file is needed
  timespec instant;
  TimeOfDay expected;
  friend void PrintTo(const InstantCase& c, std::ostream* out) { *out << c.name; }
};

// Computed in a child, so that the test's own time zone stays as it was.
TimeOfDay local_time_in_zone(const char* time_zone, const timespec& instant) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("TZ", time_zone, 1);
    ::tzset();
    const TimeOfDay time = local_time_of_day(instant);
    const ssize_t written = ::write(ends[1], &time, sizeof time);
    ::_exit(written == sizeof time ? 0 : 1);
  }
  ::close(ends[1]);
  TimeOfDay time{-1, -1, -1, -1};
  EXPECT_EQ(::read(ends[0], &time, sizeof time), static_cast<ssize_t>(sizeof time));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return time;
}

class SystemClockTest : public testing::TestWithParam<InstantCase> {};

TEST_P(SystemClockTest, ReadsTheLocalTimeOfDayInWholeHundredths) {
  const InstantCase& c = GetParam();
  const TimeOfDay time = local_time_in_zone(c.time_zone, c.instant);
  EXPECT_EQ(time.hour, c.expected.hour);
  EXPECT_EQ(time.minute, c.expected.minute);
  EXPECT_EQ(time.second, c.expected.second);
  EXPECT_EQ(time.hundredth, c.expected.hundredth);
}

// 1,700,000,000 s after the epoch is 22:13:20 UTC on 14 November 2023.
INSTANTIATE_TEST_SUITE_P(
    Instants, SystemClockTest,
    testing::Values(
        InstantCase{"utc", "UTC0", {1700000000, 123456789}, {22, 13, 20, 12}},
        InstantCase{"east_of_greenwich_past_midnight", "IST-5:30", {1700000000, 999999999}, {3, 43, 20, 99}},
        InstantCase{"west_of_greenwich", "EST5", {1700000000, 9999999}, {17, 13, 20, 0}},
        InstantCase{"midnight_exactly", "UTC0", {1699920000, 0}, {0, 0, 0, 0}}),
    case_name);

// The clock reads the local wall clock: the time of day localtime gives for
// the real-time clock's reading taken right after it. The two are the same
// second or one second apart, across midnight too. (time() is no reference:
// it runs a few milliseconds behind the real-time clock after each second.)
TEST(SystemClock, ReadsTheLocalTimeOfDayNow) {
  SystemClock clock;
  const TimeOfDay read = clock.time_of_day();
  timespec now{};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
  std::tm local{};
  ASSERT_NE(::localtime_r(&now.tv_sec, &local), nullptr);
  const long expected = (local.tm_hour * 60L + local.tm_min) * 60L + std::min(local.tm_sec, 59);
  const long seconds = (read.hour * 60L + read.minute) * 60L + read.second;
  const long gap = (expected - seconds + 86400) % 86400;  // the reading came first
  EXPECT_LE(gap, 1) << "read " << read.hour << ':' << read.minute << ':' << read.second << ", local time "
                    << local.tm_hour << ':' << local.tm_min << ':' << local.tm_sec;
}

}  // namespace
