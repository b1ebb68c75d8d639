#pragma once
// The keyboard service: the key queue behind poll_key and wait_key, over a
// source of PC keystrokes (the console) or of bytes (redirected input).
// poll_key on redirected input is inline: it is on the redirected poll's
// budget (bench/README.md).

#include <cstdint>

#include "console/backends.h"
#include "console/program_end.h"
#include "console/text.h"

// The key text a keystroke is delivered as by poll_key: one byte for an
// ordinary key, 0 and the scan code for an extended key, 0 0 for Ctrl+Break.
KeyText key_text_of(Keystroke keystroke, bool enhanced_keyboard);

class Keyboard {
 public:
  // keys is used when input_is_console, bytes otherwise.
  Keyboard(bool input_is_console, bool enhanced_keyboard, KeystrokeSource* keys, ByteSource* bytes)
      : input_is_console_(input_is_console),
        enhanced_keyboard_(enhanced_keyboard),
        keys_(keys),
        bytes_(bytes) {}

  // Never waits on the console; at the end of redirected input the program
  // ends normally. Inline for redirected input, where every poll takes a byte.
  KeyText poll_key() {
    if (input_is_console_) [[unlikely]]
      return poll_console_key();  // see Console::print
    const int byte = bytes_->next_byte();
    if (byte == ByteSource::END) end_program(EXIT_NORMAL);
    return KeyText(1, static_cast<char>(byte));
  }
  // Exactly one byte; extended keys come as the zero byte. At the end of
  // redirected input: "Input past end of file".
  KeyText wait_key();
  void discard_waiting();
  // Waits for one keystroke on the console and drops it: the fatal-error
  // prompt's "Hit any key". On redirected input it returns at once.
  void wait_any_keystroke();

 private:
  KeyText poll_console_key();

  bool input_is_console_;
  bool enhanced_keyboard_;
  KeystrokeSource* keys_;
  ByteSource* bytes_;
};
