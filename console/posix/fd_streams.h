#pragma once
// Standard input and output when they are not the terminal: buffered bytes.

#include <atomic>
#include <string_view>

#include "console/backends.h"
#include "console/posix/terminal_hold.h"

// Output that cannot be written is dropped and the game goes on; the first
// failure is kept for the end to report. A reader that went away (a closed
// pipe) is no failure: whoever closed it wanted no more.
class FdByteSink : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) { set_buffer(buffer_, buffer_ + CAPACITY); }
  void flush() override;
  // The errno of the first write that failed, or 0.
  int write_error() const { return write_error_; }

 protected:
  void overflow(std::string_view bytes) override;

 private:
  void write_out(const char* data, std::size_t size);

  static constexpr std::size_t CAPACITY = 64 * 1024;
  int fd_;
  int write_error_ = 0;
  char buffer_[CAPACITY];
};

// Input is read ahead in large blocks. When the input can seek (a file), the
// terminal holder's record (terminal_hold.h) gives back at every end the bytes read
// ahead but not taken, so that the next reader of the same open file starts
// right after the last byte the game took; a pipe cannot give bytes back.
// An input that cannot be read (a write-only descriptor) or that fails to
// read is at its end.
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd);

 protected:
  // Waits for the next block and takes it: a signal that wakes the wait is
  // left for the caller. This class's own underflow just waits again.
  enum class Refill { filled, woken, ended };
  Refill refill();
  // The first byte of the block refill() took; the window holds the rest.
  int take_first_byte();

  int underflow() override;

 private:
  Refill read_block();

  int fd_;
  static constexpr std::size_t READ_AHEAD = 64 * 1024;  // one block of input
  unsigned char buffer_[READ_AHEAD];
  std::size_t length_ = 0;  // of the block in the buffer
  InputPosition position_;
  bool ended_ = false;
};
