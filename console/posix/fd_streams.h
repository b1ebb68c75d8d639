#pragma once
// Standard input and output when they are not the terminal: buffered bytes.

#include <atomic>
#include <string_view>

#include "console/backends.h"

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

// Input is read ahead in large blocks. When the input can seek (a file), the
// bytes read ahead but not taken are given back at the end, so that the next
// reader of the same open file starts right after the last byte the game
// took; a pipe cannot give bytes back.
class FdByteSource : public ByteSource {
 public:
  // flush_first, if given, is flushed before every read that may wait, so a
  // program at the other end sees each prompt before it has to answer.
  FdByteSource(int fd, ByteSink* flush_first, SessionEvents* events);
  int next_byte() override;
  // Puts a seekable input's offset back right after the last byte taken.
  void give_back_unread();

 private:
  bool refill();

  int fd_;
  ByteSink* flush_first_;
  SessionEvents* events_;
  bool seekable_ = false;
  // The file offset just after the last byte taken; read by a signal handler.
  std::atomic<long long> taken_end_{0};
  unsigned char buffer_[64 * 1024];
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};
