#pragma once
// Keystrokes read from a terminal. Only the bytes of the keystroke being
// decoded are taken, so keys not yet asked for stay in the terminal's own
// queue, for the shell after the program if the game never reads them. The
// terminal is set so that a read waits for a byte (VMIN 1); a poll looks
// first (terminal_hold.h) and reads only when bytes wait, from the program's
// own non-blocking description of the terminal where it has one, so that it
// never waits, whatever another reader of the terminal takes meanwhile.
//
// A sequence may arrive in pieces (over a slow link, say): what has come of
// it waits in the decoder, across polls, for at most GRACE_MS after its last
// byte on the monotonic clock; then it stands for what it is (a lone Esc is
// the Esc key).
//
// A terminal that cannot be read (opened only for writing, failing to read,
// hung up) is lost; the reader says so and leaves the end to its caller.

#include "console/backends.h"
#include "console/key_decoder.h"
#include "console/posix/terminal_hold.h"

class TerminalKeys {
 public:
  static constexpr long long GRACE_MS = 50;
  // Milliseconds on a clock that only goes forward.
  using MonotonicClock = long long (*)();

  explicit TerminalKeys(int fd, MonotonicClock clock = nullptr);

  // Never waits. False also when the terminal is lost (see lost()).
  bool poll(Keystroke& keystroke);
  // Throws away every keystroke that is waiting.
  void discard_waiting();

  // Waits until more bytes may be read or the grace of a sequence under way
  // has passed (ready: poll again), a recorded signal comes (woken), or the
  // terminal hangs up (gone).
  WaitResult wait_for_input();
  // What has come of a sequence stands for what it is, as no more will come.
  bool settle(Keystroke& keystroke);
  bool lost() const { return lost_; }

 private:
  // A keystroke from the bytes that are there; false if none is complete.
  bool take_keystroke(Keystroke& keystroke);
  // One byte if one waits; a terminal that cannot be read is lost.
  bool read_byte(std::uint8_t& byte);
  // How long the sequence under way may still wait for its rest; -1 if none is.
  int grace_left_ms();

  int fd_;
  MonotonicClock clock_;
  KeyDecoder decoder_;
  long long last_byte_at_ = 0;  // the latest byte fed; a sequence under way counts from it
  bool lost_ = false;
};
