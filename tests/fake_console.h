#pragma once
// An in-memory console for driving the game in tests: the grid is kept but
// not drawn, keys are scripted by keyboard operation, the clock is fixed, and
// redirected input and output are byte strings.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"

inline Keystroke key(char character) { return {static_cast<std::uint8_t>(character), 0}; }
inline Keystroke extended_key(std::uint8_t scan) { return {0, scan}; }
inline Keystroke grey_key(std::uint8_t scan) { return {0xE0, scan}; }
inline constexpr Keystroke CTRL_C{3, 0};
inline constexpr Keystroke CTRL_BREAK{0, 0};

class ScriptedKeys : public KeystrokeSource {
 public:
  // Keyboard operations are counted from 1. The key is typed just before
  // keyboard operation number `operation`.
  void type_at(long operation, Keystroke keystroke) { scheduled_.emplace(operation, keystroke); }
  void type_now(Keystroke keystroke) { waiting_.push_back(keystroke); }
  // Called at the start of every keyboard operation, after due keys are typed.
  std::function<void(long operation)> on_operation;

  long operations() const { return operations_; }
  std::size_t waiting() const { return waiting_.size(); }

  bool poll(Keystroke& keystroke) override;
  Keystroke wait() override;
  void discard_waiting() override { waiting_.clear(); }

 private:
  void begin_operation();
  std::multimap<long, Keystroke> scheduled_;
  std::deque<Keystroke> waiting_;
  long operations_ = 0;
};

class MemoryInput : public ByteSource {
 public:
  std::string bytes;
  std::size_t position = 0;

 protected:
  int underflow() override {
    if (position == bytes.size()) return END;
    return static_cast<unsigned char>(bytes[position++]);
  }
};

class MemoryOutput : public ByteSink {
 public:
  std::string bytes;    // everything flushed
  std::string pending;  // written, not yet flushed
  void flush() override {
    bytes += pending;
    pending.clear();
  }

 protected:
  void overflow(std::string_view data) override { pending.append(data); }
};

// A sink with a buffer of a fixed size, as a file's sink has: items go in
// place while there is room, and a full buffer is moved on to `bytes`
// before more is taken. Guard bytes behind the buffer show a write past it.
class BufferedMemoryOutput : public ByteSink {
 public:
  explicit BufferedMemoryOutput(std::size_t capacity)
      : capacity_(capacity), buffer_(capacity + GUARD_SIZE, GUARD_BYTE) {
    empty_buffer();
  }
  std::string bytes;  // everything flushed
  bool guard_intact() const {
    for (std::size_t i = capacity_; i < buffer_.size(); ++i)
      if (buffer_[i] != GUARD_BYTE) return false;
    return true;
  }
  void flush() override {
    bytes.append(buffer_.data(), static_cast<std::size_t>(buffer_next() - buffer_.data()));
    empty_buffer();
  }

 protected:
  void overflow(std::string_view data) override {
    flush();
    if (data.size() > capacity_) {
      bytes.append(data);
    } else {
      write(data);
    }
  }

 private:
  static constexpr std::size_t GUARD_SIZE = 32;
  static constexpr char GUARD_BYTE = '\x7F';
  void empty_buffer() { set_buffer(buffer_.data(), buffer_.data() + capacity_); }
  std::size_t capacity_;
  std::vector<char> buffer_;
};

class CountingDisplay : public Display {
 public:
  int presents = 0;
  int finishes = 0;
  void present(Screen& screen) override {
    ++presents;
    screen.take_changes();
  }
  void hand_back(const Screen&) override { ++finishes; }
};

class FixedClock : public Clock {
 public:
  TimeOfDay time;
  TimeOfDay time_of_day() override { return time; }
};

class FakeConsole {
 public:
  explicit FakeConsole(ConsoleFacts facts = {});
  ~FakeConsole();

  // Runs body; returns the exit status if the program ended, -1 if body returned.
  int run(const std::function<void()>& body);

  // A row with its trailing spaces cut off.
  std::string row(int row) const;
  const Screen& screen() const { return console->screen; }

  ScriptedKeys keys;
  MemoryInput input;
  MemoryOutput output;
  CountingDisplay display;
  FixedClock clock;
  int restores = 0;
  std::unique_ptr<Console> console;
};
