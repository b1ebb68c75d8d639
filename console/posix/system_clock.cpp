/*
 * Turns a clock reading into the local hour, minute, second and hundredth, SystemClock passing the
 * current instant to the shared conversion.
 */
#include "console/posix/system_clock.h"

#include <algorithm>

TimeOfDay local_time_of_day(const timespec& instant) {
  std::tm local{};
  ::localtime_r(&instant.tv_sec, &local);
  TimeOfDay time;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = std::min(local.tm_sec, 59);                         // a leap second reads as :59
  // For example, 999'999'999 nanoseconds give 99.
  time.hundredth = static_cast<int>(instant.tv_nsec / 10'000'000);  // truncated, never 100
  return time;
}

TimeOfDay SystemClock::time_of_day() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return local_time_of_day(now);
}
