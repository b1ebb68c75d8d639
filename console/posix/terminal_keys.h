#pragma once
// Keystrokes read from a terminal. Only the bytes of the keystroke being
// decoded are taken, so keys not yet asked for stay in the terminal's own
// queue, for the shell after the program if the game never reads them.
//
// A sequence may arrive in pieces (over a slow link, say): what has come of
// it waits in the decoder, across polls, for at most GRACE_MS after its last
// byte on the monotonic clock; then it stands for what it is (a lone Esc is
// the Esc key).
//
// A terminal that cannot be read (opened only for writing, or failing to
// read) is one that went away: the session is told at once.

#include "console/backends.h"
#include "console/key_decoder.h"

class TerminalKeys : public KeystrokeSource {
 public:
  static constexpr long long GRACE_MS = 50;
  // Milliseconds on a clock that only goes forward.
  using MonotonicClock = long long (*)();

  // fd is set up so that a read returns at once, with nothing if no byte waits.
  TerminalKeys(int fd, SessionEvents* events, MonotonicClock clock = nullptr);

  bool poll(Keystroke& keystroke) override;
  Keystroke wait() override;
  void discard_waiting() override;

 private:
  // A keystroke from the bytes that are there; false if none is complete.
  bool take_keystroke(Keystroke& keystroke);
  // One byte if one waits; a terminal that cannot be read is lost.
  bool read_byte(std::uint8_t& byte);
  // How long the sequence under way may still wait for its rest; -1 if none is.
  int grace_left_ms();

  int fd_;
  SessionEvents* events_;
  MonotonicClock clock_;
  KeyDecoder decoder_;
  long long last_byte_at_ = 0;  // of the sequence under way
  bool readable_ = true;
};
