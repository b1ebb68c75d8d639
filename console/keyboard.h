#pragma once
// The keyboard service: the key queue behind poll_key and wait_key, over a
// source of PC keystrokes (the console) or of bytes (redirected input).

#include <cstdint>

#include "console/text.h"

// One keystroke as a PC keyboard reports it: a character byte and a scan code.
struct Keystroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const Keystroke&) const = default;
};

// Keystrokes waiting at the console, oldest first.
class KeystrokeSource {
 public:
  virtual ~KeystrokeSource() = default;
  // Takes the oldest waiting keystroke; false at once when none is waiting.
  virtual bool poll(Keystroke& keystroke) = 0;
  // Takes the oldest keystroke, waiting for one if need be.
  virtual Keystroke wait() = 0;
  // Throws away every keystroke that is waiting.
  virtual void discard_waiting() = 0;
};

// The bytes of a standard input that is not the console.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  static constexpr int END = -1;
  // The next byte (0-255), waiting for it if need be; END at the end of input.
  virtual int next_byte() = 0;
};

// The key text a keystroke is delivered as by poll_key: one byte for an
// ordinary key, 0 and the scan code for an extended key, 0 0 for Ctrl+Break.
KeyText key_text_of(Keystroke keystroke, bool enhanced_keyboard);

class Keyboard {
 public:
  // keys is used when input_is_console, bytes otherwise.
  Keyboard(bool input_is_console, bool enhanced_keyboard, KeystrokeSource* keys, ByteSource* bytes)
      : input_is_console_(input_is_console), enhanced_keyboard_(enhanced_keyboard), keys_(keys), bytes_(bytes) {}

  // Never waits on the console; at the end of redirected input the program ends normally.
  KeyText poll_key();
  // Exactly one byte; extended keys come as the zero byte. At the end of
  // redirected input: "Input past end of file".
  KeyText wait_key();
  void discard_waiting();
  // The raw wait for any keystroke, for the fatal-error prompt.
  void wait_any_keystroke();

 private:
  bool input_is_console_;
  bool enhanced_keyboard_;
  KeystrokeSource* keys_;
  ByteSource* bytes_;
};
