#pragma once
// The interfaces a backend of the console implements: the terminal and the
// redirected streams in console/posix, and the in-memory fakes of the tests.
// These interfaces need nothing else of the console but the grid they show;
// a backend may use more of it (the terminal's keys use the key decoder).
// The backends of console/posix wait and report what woke them; the
// session's wrappers around them (session.cpp) act on it and call into the
// session from inside the console's calls.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/screen.h"
#include "console/time_of_day.h"
#include "console/write_window.h"

// Shows the grid somewhere.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what is shown up to date with the grid.
  virtual void present(Screen& screen) = 0;
  // The terminal is handed back, at the end of the run and at every stop:
  // the cursor mark is shown at the grid's cursor. The next present takes
  // the display again.
  virtual void hand_back(const Screen& screen) = 0;
};

// Where print items go when standard output is not the console. A sink
// hands the base its buffer with set_buffer(); bytes go into it without a
// call while it has room, and through overflow() when it is full (or when
// the sink has no buffer).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // A byte the stream does not take is dropped; the game goes on, and the
  // sink keeps why for the end to say.
  void write(std::string_view bytes) {
    if (bytes.empty()) return;  // a sink without a buffer has no place to copy nothing to
    if (bytes.size() <= window_.free_space()) {
      std::memcpy(window_.at(), bytes.data(), bytes.size());
      window_.commit(bytes.size());
    } else {
      overflow(bytes);
    }
  }
  virtual void flush() = 0;
  // The buffer's free part, for the stream printer's writes in place.
  WriteWindow& window() { return window_; }

 protected:
  void set_buffer(char* begin, char* end) { window_.reset(begin, end); }
  // Where the next byte would go: what is before it in the buffer is written.
  char* buffer_next() const { return window_.at(); }
  virtual void overflow(std::string_view bytes) = 0;

 private:
  WriteWindow window_;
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

// The bytes of a standard input that is not the console. While the
// source's window holds bytes, they are taken without a call; an empty
// window, or a source without one, goes through underflow().
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  static constexpr int END = -1;
  // The next byte (0-255), waiting for it if need be; END at the end of input.
  int next_byte() {
    const unsigned char* next = next_.load(std::memory_order_relaxed);
    if (next == end_) return underflow();
    next_.store(next + 1, std::memory_order_relaxed);
    return *next;
  }

 protected:
  // The next byte, and a new window of the bytes after it; END at the end.
  virtual int underflow() = 0;
  void set_window(const unsigned char* begin, const unsigned char* end) {
    end_ = end;
    next_.store(begin, std::memory_order_relaxed);
  }
  // Where the next byte would be taken; atomic, so that a signal handler of
  // this thread may read it.
  const std::atomic<const unsigned char*>& window_next() const { return next_; }

 private:
  std::atomic<const unsigned char*> next_{nullptr};
  const unsigned char* end_ = nullptr;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay time_of_day() = 0;
};
