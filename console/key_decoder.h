#pragma once
// Turns the bytes a terminal sends for keys into PC keystrokes. Pure: bytes
// are fed in one at a time, keystrokes come out; reading is someone else's.
//
// The escape sequences of xterm, VT220, rxvt, the Linux console, screen and
// tmux are kept as tables; an unknown sequence is consumed whole and gives
// no keystroke.

#include <array>
#include <cstdint>

#include "console/keyboard.h"

struct DecodeStep {
  enum class Kind {
    pending,  // a key is under way: feed more bytes, or finish
    key,      // a keystroke is complete
    nothing,  // the bytes so far make no key and are consumed
  };
  Kind kind = Kind::pending;
  Keystroke key;
  // The byte just fed does not belong to what came before: feed it again.
  bool reprocess_byte = false;
};

class KeyDecoder {
 public:
  DecodeStep feed(std::uint8_t byte);
  // No further byte is available now: what is pending is complete as it
  // stands. A lone Esc is the key 27.
  DecodeStep finish();
  bool idle() const { return state_ == State::ground; }
  void reset() { state_ = State::ground; }

 private:
  enum class State { ground, escape, csi, ss3, linux_function_key, utf8 };

  DecodeStep feed_ground(std::uint8_t byte);
  DecodeStep feed_escape(std::uint8_t byte);
  DecodeStep feed_csi(std::uint8_t byte);
  DecodeStep feed_ss3(std::uint8_t byte);
  DecodeStep feed_linux_function_key(std::uint8_t byte);
  DecodeStep feed_utf8(std::uint8_t byte);
  DecodeStep end_csi(std::uint8_t final_byte);
  void start(State state);

  static constexpr int MAX_PARAMETERS = 4;

  State state_ = State::ground;
  bool alt_prefix_ = false;  // ESC ESC: rxvt's Alt before a sequence
  std::array<int, MAX_PARAMETERS> parameters_{};
  int parameter_count_ = 0;
  int csi_bytes_ = 0;
  bool unusual_csi_ = false;  // private markers, sub-parameters, intermediates
  int ss3_modifier_ = 0;
  char32_t code_point_ = 0;
  int utf8_remaining_ = 0;
};
