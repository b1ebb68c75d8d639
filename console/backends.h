#pragma once
// The interfaces a backend of the console implements: the terminal and the
// redirected streams in console/posix, and the in-memory fakes of the tests.
// A new backend includes this header and nothing else of the console.

#include <cstdint>
#include <string_view>

#include "console/screen.h"

// Shows the grid somewhere.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what is shown up to date with the grid.
  virtual void present(Screen& screen) = 0;
  // The end of the screen's run: the cursor mark is shown at the grid's cursor.
  virtual void finish(const Screen& screen) = 0;
};

// Where print items go when standard output is not the console.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // A byte the stream does not take is dropped without notice.
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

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

struct TimeOfDay {
  int hour = 0;       // 0-23
  int minute = 0;     // 0-59
  int second = 0;     // 0-59
  int hundredth = 0;  // 0-99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
};

// What the operating system side hands back to the program's session while
// a backend waits: signals to act on, and a terminal that went away.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  virtual void service_signals() = 0;
  // The terminal went away while the program waited for a key.
  virtual void terminal_lost() = 0;
};
