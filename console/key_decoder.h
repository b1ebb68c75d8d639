#pragma once
// Turns the bytes a terminal sends for keys into PC keystrokes. Pure: bytes
// are fed in one at a time, keystrokes come out; reading, and telling how
// long a sequence has waited for its rest, is someone else's.
//
// The escape sequences of xterm, VT220, rxvt, the Linux console, screen, tmux
// and st are kept as tables. Every keystroke gives exactly one key:
// - a sequence the tables do not know is one UNKNOWN_KEY;
// - a character code page 437 lacks is NOT_IN_CODE_PAGE ('?');
// - a byte that is not UTF-8 is its Latin-1 character;
// - a prefix that cannot complete (broken off, or settled once its grace has
//   passed) stands for the keys its bytes make on their own: a lone Esc is 27,
//   Esc and a character is Alt and that character, a UTF-8 lead byte is its
//   Latin-1 character; a CSI or SS3 sequence cut off after its introducer is
//   one UNKNOWN_KEY, so that its parameters never become digits.
// Control strings (OSC, DCS, APC, PM, SOS) are not keystrokes and give nothing.

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/backends.h"

// The extended key an escape sequence nobody knows stands for: no PC key has it.
inline constexpr Keystroke UNKNOWN_KEY{0, 0xFF};
// A character outside code page 437.
inline constexpr Keystroke NOT_IN_CODE_PAGE{'?', 0};

class KeyDecoder {
 public:
  // Feeds the next byte; the keystrokes it completes wait for take().
  void feed(std::uint8_t byte);
  // No more bytes are coming for the sequence under way: it stands for what
  // it is.
  void settle();
  // Takes the oldest decoded keystroke; false when none is waiting.
  bool take(Keystroke& keystroke);
  // A sequence is under way, and further bytes may complete it.
  bool pending() const { return state_ != State::ground; }
  // Forgets the sequence under way and every keystroke not yet taken.
  void reset();

 private:
  enum class State {
    ground,
    escape,
    csi,
    ss3,
    linux_function_key,
    utf8,
    control_string,
    control_string_escape
  };

  void feed_ground(std::uint8_t byte);
  void feed_escape(std::uint8_t byte);
  void feed_csi(std::uint8_t byte);
  void feed_ss3(std::uint8_t byte);
  void feed_linux_function_key(std::uint8_t byte);
  void feed_utf8(std::uint8_t byte);
  void feed_control_string(std::uint8_t byte);
  void end_csi(std::uint8_t final_byte);
  void end_utf8();
  // Starts a sequence with its first byte.
  void begin(State state, std::uint8_t byte);
  void enter(State state);
  void keep(std::uint8_t byte);
  void finish_with(Keystroke keystroke);
  void finish_with_nothing();
  // The sequence under way cannot complete: its bytes are decoded as keys on
  // their own, and then the byte that broke it off, if any.
  void break_off(int breaking_byte);
  void emit(Keystroke keystroke);
  std::size_t introducer_length() const;
  // The sequence began ESC ESC: rxvt's Alt before a sequence.
  bool alt_prefix() const { return kept_count_ >= 2 && kept_[0] == 0x1B && kept_[1] == 0x1B; }

  static constexpr int MAX_PARAMETERS = 4;
  static constexpr std::size_t MAX_KEPT_BYTES = 32;
  static constexpr std::size_t QUEUE_SIZE = 64;
  static constexpr int NO_BYTE = -1;

  State state_ = State::ground;
  // The bytes of the sequence under way, to decode again if it breaks off.
  std::array<std::uint8_t, MAX_KEPT_BYTES> kept_{};
  std::size_t kept_count_ = 0;
  bool overflowed_ = false;  // longer than could be kept

  std::array<int, MAX_PARAMETERS> parameters_{};
  int parameter_count_ = 0;
  bool unusual_csi_ = false;  // private markers, sub-parameters, intermediates
  int ss3_modifier_ = 0;
  char32_t code_point_ = 0;
  int utf8_remaining_ = 0;
  bool string_payload_ = false;  // a control string has had bytes after its introducer

  std::array<Keystroke, QUEUE_SIZE> queue_{};
  std::size_t queue_first_ = 0;
  std::size_t queue_count_ = 0;
};
