#pragma once
// The interfaces a backend of the console implements: the terminal and the
// redirected streams in console/posix, and the in-memory fakes of the tests.
// A new backend includes this header and nothing else of the console.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Where print items go when standard output is not the console. While the
// sink's buffer has room, bytes go into it without a call; a full buffer, or
// a sink without one, takes them through overflow().
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // A byte the stream does not take is dropped without notice.
  void write(std::string_view bytes) {
    if (bytes.empty()) return;  // a sink without a buffer has no place to copy nothing to
    if (bytes.size() <= room()) {
      copy_bytes(next_, bytes.data(), bytes.size());
      next_ += bytes.size();
    } else {
      overflow(bytes);
    }
  }
  // Whether `size` bytes may be written in place, at place(); if not, write().
  // For the short sizes print items check, with a constant size, this is a
  // single comparison.
  bool has_room(std::size_t size) const {
    return size <= SHORT_ROOM ? next_ < short_room_end_ : size <= room();
  }
  char* place() const { return next_; }
  // The bytes written in place are done.
  void placed(std::size_t size) { next_ += size; }
  virtual void flush() = 0;

 protected:
  void set_buffer(char* begin, char* end) {
    next_ = begin;
    end_ = end;
    // A buffer smaller than SHORT_ROOM never has short room: its items are written.
    short_room_end_ = end - begin >= static_cast<std::ptrdiff_t>(SHORT_ROOM) ? end - SHORT_ROOM + 1 : begin;
  }
  char* buffer_next() const { return next_; }
  virtual void overflow(std::string_view bytes) = 0;

 private:
  static constexpr std::size_t SHORT_ROOM = 32;
  std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }
  // Print items are short: two overlapping words copy 8 to 16 bytes
  // without a call.
  static void copy_bytes(char* to, const char* from, std::size_t size) {
    if (size >= 8 && size <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + size - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    } else {
      std::memcpy(to, from, size);
    }
  }

  char* next_ = nullptr;
  char* end_ = nullptr;
  char* short_room_end_ = nullptr;  // while next_ is before it, SHORT_ROOM bytes are free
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
