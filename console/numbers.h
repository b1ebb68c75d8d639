#pragma once
// The number operations the game rounds with, the 24-bit random generator and
// the time of day it is seeded from.

#include <cstdint>

#include "console/time_of_day.h"

inline constexpr std::uint32_t RANDOM_MULTIPLIER = 16598013;   // 0xFD43FD
inline constexpr std::uint32_t RANDOM_INCREMENT = 12820163;    // 0xC39EC3
inline constexpr std::uint32_t RANDOM_MODULUS = 16777216;      // 2^24
inline constexpr std::uint32_t RANDOM_INITIAL_STATE = 327680;  // 0x050000

// A linear congruential generator over a 24-bit state.
class RandomGenerator {
 public:
  // Bits 8 to 23 of the state become bits 32-47 XOR bits 48-63 of the seed's
  // IEEE double pattern; bits 0 to 7 are kept.
  void reseed(double seed);
  // The next state scaled into [0, 1); exact as a single, so the value
  // times RANDOM_MODULUS is the state.
  float next();

 private:
  std::uint32_t state_ = RANDOM_INITIAL_STATE;
};

// Rounds towards minus infinity; the game takes it of a double.
double integer_part(double x);

// Rounds to the nearest whole number, halves to even; "Overflow" outside
// the signed 16-bit range, and for values that are not finite.
std::int16_t round_to_int(double x);

// Seconds since midnight in whole hundredths, as the nearest single.
float seconds_since_midnight_at(const TimeOfDay& time);
