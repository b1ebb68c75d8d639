/*
 * Keeps a 24-bit random state that each draw advances, and rounds and converts numbers without
 * shared state. Reseeding keeps the low byte, so later draws still depend on earlier ones.
 */
#include "console/numbers.h"

#include <bit>
#include <cmath>

#include "console/program_end.h"

void RandomGenerator::reseed(double seed) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(seed);
  const std::uint32_t w2 = static_cast<std::uint32_t>(bits >> 32) & 0xFFFFu;
  const std::uint32_t w3 = static_cast<std::uint32_t>(bits >> 48) & 0xFFFFu;
  // Seed 1.0 has w2 = 0 and w3 = 0x3FF0, so the initial state becomes 0x3FF000.
  state_ = ((w2 ^ w3) << 8) | (state_ & 0xFFu);
}

float RandomGenerator::next() {
  const std::uint64_t product = std::uint64_t{state_} * RANDOM_MULTIPLIER + RANDOM_INCREMENT;
  state_ = static_cast<std::uint32_t>(product % RANDOM_MODULUS);
  return static_cast<float>(state_) / static_cast<float>(RANDOM_MODULUS);
}

double integer_part(double x) { return std::floor(x); }

std::int16_t round_to_int(double x) {
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  const double rounded = std::nearbyint(x);
  // The range is tested after rounding: -32768.5 passes as -32768, 32767.5 fails as 32768. NaN
  // fails both comparisons.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) fatal_error(ErrorCode::overflow, FaultSite::round_to_int);
  return static_cast<std::int16_t>(rounded);
}

float seconds_since_midnight_at(const TimeOfDay& time) {
  const long hundredths = ((time.hour * 60L + time.minute) * 60L + time.second) * 100L + time.hundredth;
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}
