#pragma once

#include <ctime>

#include "console/backends.h"

// The local time of day of an instant, cut down to whole hundredths. The C
// library's time zone setting (TZ, or the system's zone) decides what is local.
TimeOfDay local_time_of_day(const timespec& instant);

// The local time of day from the system clock.
class SystemClock : public Clock {
 public:
  TimeOfDay time_of_day() override;
};
