#pragma once
// Standard input and output when they are not the terminal: buffered bytes.

#include <atomic>
#include <string_view>

#include "console/backends.h"
#include "console/posix/console_changes.h"

class FdByteSink : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) { set_buffer(buffer_, buffer_ + CAPACITY); }
  void flush() override;

 protected:
  void overflow(std::string_view bytes) override;

 private:
  static constexpr std::size_t CAPACITY = 64 * 1024;
  int fd_;
  char buffer_[CAPACITY];
};

// Input is read ahead in large blocks. When the input can seek (a file), the
// change record (console_changes.h) gives back at every end the bytes read
// ahead but not taken, so that the next reader of the same open file starts
// right after the last byte the game took; a pipe cannot give bytes back.
// An input that cannot be read (a write-only descriptor) or that fails to
// read is at its end.
class FdByteSource : public ByteSource {
 public:
  // flush_first, if given, is flushed before every read that may wait, so a
  // program at the other end sees each prompt before it has to answer.
  FdByteSource(int fd, ByteSink* flush_first, SessionEvents* events);

 protected:
  int underflow() override;

 private:
  // Reads the next block; false at the end of the input.
  bool refill();
  bool read_block();

  int fd_;
  ByteSink* flush_first_;
  SessionEvents* events_;
  static constexpr std::size_t READ_AHEAD = 64 * 1024;  // one block of input
  unsigned char buffer_[READ_AHEAD];
  std::size_t length_ = 0;  // of the block in the buffer
  InputPosition position_;
  bool ended_ = false;
};
