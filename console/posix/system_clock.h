#pragma once

#include "console/console.h"

// The local time of day from the system clock, cut down to whole hundredths.
class SystemClock : public Clock {
 public:
  TimeOfDay time_of_day() override;
};
