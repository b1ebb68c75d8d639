#pragma once
// The free part of a byte sink's buffer, where the next bytes go: the
// write side's counterpart of a byte source's window. The stream printer
// writes its short items straight into the buffer through it: it asks for
// free space, writes at at(), and commits what it wrote. For the short,
// constant sizes print items ask for, the check is one comparison, as the
// redirected poll's budget asks (bench/README.md).

#include <cstddef>

class WriteWindow {
 public:
  // has_free() answers for a write of up to this many bytes with one comparison.
  static constexpr std::size_t SHORT_SPACE = 32;

  // A new, empty buffer from begin to end.
  void reset(char* begin, char* end) {
    next_ = begin;
    end_ = end;
    // A buffer smaller than SHORT_SPACE never has short space: its items go
    // the general way.
    short_space_end_ =
        end - begin >= static_cast<std::ptrdiff_t>(SHORT_SPACE) ? end - SHORT_SPACE + 1 : begin;
  }
  // Whether size bytes may be written at at().
  bool has_free(std::size_t size) const {
    return size <= SHORT_SPACE ? next_ < short_space_end_ : size <= free_space();
  }
  std::size_t free_space() const { return static_cast<std::size_t>(end_ - next_); }
  char* at() const { return next_; }
  // The size bytes written at at() are done.
  void commit(std::size_t size) { next_ += size; }

 private:
  char* next_ = nullptr;
  char* end_ = nullptr;
  char* short_space_end_ = nullptr;  // while next_ is before it, SHORT_SPACE bytes are free
};
