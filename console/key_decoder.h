#pragma once
// Turns the bytes a terminal sends for keys into PC keystrokes. Pure: a
// parse of the bytes so far says "need more" or "these N bytes are key K";
// reading, and telling how long a sequence has waited for its rest, is
// someone else's.
//
// The escape sequences of xterm, VT220, rxvt, the Linux console, screen, tmux,
// st and kitty are kept as tables. Every keystroke gives exactly one key:
// - a sequence the tables do not know is one UNKNOWN_KEY, and so is one longer
//   than KeyDecoder keeps;
// - a character code page 437 lacks is NOT_IN_CODE_PAGE ('?');
// - a byte that is not UTF-8 is its Latin-1 character;
// - a prefix that cannot complete (broken off by a byte no sequence has there,
//   or settled once its grace has passed) stands for the keys its bytes make
//   on their own: a lone Esc is 27, Esc and a character is Alt and that
//   character, a UTF-8 lead byte is its Latin-1 character; a CSI or SS3
//   sequence cut off after its introducer is one UNKNOWN_KEY, so that its
//   parameters never become digits.
// Control strings (OSC, DCS, APC, PM, SOS) are not keystrokes and give nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/backends.h"

// The extended key an escape sequence nobody knows stands for: no PC key has it.
inline constexpr Keystroke UNKNOWN_KEY{0, 0xFF};
// A character outside code page 437.
inline constexpr Keystroke NOT_IN_CODE_PAGE{'?', 0};

// What the bytes at the front of a terminal's input make.
struct KeyParse {
  enum class Result {
    need_more,  // a sequence under way: the bytes so far decide nothing yet
    key,        // the first `length` bytes are `key`
    nothing     // the first `length` bytes are a control string
  };
  Result result = Result::need_more;
  std::size_t length = 0;
  Keystroke key{};
  bool operator==(const KeyParse&) const = default;
};

// Parses the first key of bytes, which are not empty. With more_may_come
// false no byte will follow them, and the answer is never need_more.
KeyParse parse_key(std::span<const std::uint8_t> bytes, bool more_may_come);

// The bytes that have come and not yet made a keystroke, parsed as keystrokes
// are taken.
class KeyDecoder {
 public:
  // Adds the next byte.
  void feed(std::uint8_t byte);
  // No more bytes are coming for the bytes held: they stand for what they are.
  void settle() { settled_count_ = count_; }
  // Takes the oldest decoded keystroke; false when the bytes held make none
  // yet.
  bool take(Keystroke& keystroke);
  // The bytes held start a sequence that further bytes may complete.
  bool pending() const;
  // Forgets every byte held.
  void reset();

 private:
  KeyParse parse_front() const;
  void drop_front(std::size_t length);

  static constexpr std::size_t CAPACITY = 32;

  std::array<std::uint8_t, CAPACITY> bytes_{};
  std::size_t count_ = 0;
  std::size_t settled_count_ = 0;  // the first bytes, which no more will follow
  bool overlong_ = false;          // the first sequence lost bytes from its middle
};
