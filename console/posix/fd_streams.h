#pragma once
// Standard input and output when they are not the terminal: buffered bytes.

#include <string_view>

#include "console/keyboard.h"
#include "console/posix/signals.h"
#include "console/stream_printer.h"

class FdByteSink : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  static constexpr std::size_t CAPACITY = 64 * 1024;
  int fd_;
  char buffer_[CAPACITY];
  std::size_t length_ = 0;
};

class FdByteSource : public ByteSource {
 public:
  // flush_first, if given, is flushed before every read that may wait, so a
  // program at the other end sees each prompt before it has to answer.
  FdByteSource(int fd, ByteSink* flush_first, SessionEvents* events)
      : fd_(fd), flush_first_(flush_first), events_(events) {}
  int next_byte() override;

 private:
  bool refill();

  int fd_;
  ByteSink* flush_first_;
  SessionEvents* events_;
  unsigned char buffer_[64 * 1024];
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};
