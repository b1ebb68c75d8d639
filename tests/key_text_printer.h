#pragma once
// How a key text shows in a failed test: its bytes as numbers, {0 72}.

#include <cstdint>
#include <ostream>

#include "console/text.h"

inline void PrintTo(const KeyText& key, std::ostream* out) {
  *out << '{';
  for (std::size_t i = 0; i < key.size(); ++i)
    *out << (i > 0 ? " " : "") << +static_cast<std::uint8_t>(key[i]);
  *out << '}';
}
