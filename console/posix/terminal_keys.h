#pragma once
// Keystrokes read from a terminal. Only the bytes of the keystroke being
// decoded are taken, so keys not yet asked for stay in the terminal's own
// queue, for the shell after the program if the game never reads them.

#include "console/key_decoder.h"
#include "console/keyboard.h"
#include "console/posix/signals.h"

class TerminalKeys : public KeystrokeSource {
 public:
  // fd is set up so that a read returns at once, with nothing if no byte waits.
  TerminalKeys(int fd, SessionEvents* events) : fd_(fd), events_(events) {}

  bool poll(Keystroke& keystroke) override;
  Keystroke wait() override;
  void discard_waiting() override;

 private:
  bool read_byte(std::uint8_t& byte);
  bool take_keystroke(Keystroke& keystroke);

  int fd_;
  SessionEvents* events_;
  KeyDecoder decoder_;
  int pushed_back_ = -1;  // a byte read that belongs to the next keystroke
};
