#pragma once
// The local time of day, as a clock reads it.

struct TimeOfDay {
  int hour = 0;       // 0-23
  int minute = 0;     // 0-59
  int second = 0;     // 0-59
  int hundredth = 0;  // 0-99
};
