#pragma once
// Text values: byte strings of the console's 8-bit character set, with the
// ordering, joining and assignment the game computes with.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

// A text owns its bytes; copies never share storage.
using Text = std::string;

// The text naming one key: empty (no key), one character byte, or two bytes
// for an extended key (0, then the PC scan code). A value that holds its at
// most two bytes in place, so that taking, comparing and keeping a key at
// every poll needs no storage of its own.
class KeyText {
 public:
  static constexpr std::size_t CAPACITY = 2;

  constexpr KeyText() = default;
  // count copies of the byte (at most CAPACITY).
  constexpr KeyText(std::size_t count, char byte)
      : size_(static_cast<std::uint8_t>(count < CAPACITY ? count : CAPACITY)) {
    for (std::size_t i = 0; i < size_; ++i) bytes_[i] = byte;
  }
  constexpr KeyText(std::initializer_list<char> bytes)
      : KeyText(std::string_view(bytes.begin(), bytes.size())) {}
  // The first CAPACITY bytes of a text.
  constexpr KeyText(std::string_view bytes) {
    for (const char byte : bytes)
      if (size_ < CAPACITY) bytes_[size_++] = byte;
  }
  constexpr KeyText(const char* text) : KeyText(std::string_view(text)) {}

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* data() const { return bytes_; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr char& operator[](std::size_t i) { return bytes_[i]; }
  // Keeps the first count bytes.
  constexpr void resize(std::size_t count) {
    if (count < size_) size_ = static_cast<std::uint8_t>(count);
  }
  constexpr operator std::string_view() const { return {bytes_, size_}; }

  friend constexpr bool operator==(const KeyText& a, const KeyText& b) {
    return std::string_view(a) == std::string_view(b);
  }

 private:
  char bytes_[CAPACITY] = {};
  std::uint8_t size_ = 0;
};

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

enum class TextOrder { less, equal, greater };

// Byte by byte as unsigned values; a prefix sorts first. Texts and key texts
// alike.
// Inline: every poll compares its key with the empty text.
inline TextOrder compare_text(std::string_view first, std::string_view second) {
  const std::size_t shorter = first.size() < second.size() ? first.size() : second.size();
  // memcmp compares as unsigned char, which is the order the keys need.
  const int bytes = shorter == 0 ? 0 : std::memcmp(first.data(), second.data(), shorter);
  if (bytes < 0) return TextOrder::less;
  if (bytes > 0) return TextOrder::greater;
  if (first.size() < second.size()) return TextOrder::less;
  if (first.size() > second.size()) return TextOrder::greater;
  return TextOrder::equal;
}

// destination = first followed by second, formed from the operands' values
// before the call, so any of them may be the same variable.
void join_text(Text& destination, const Text& first, const Text& second);

// destination = a copy of source.
void assign_text(Text& destination, const Text& source);
inline void assign_text(KeyText& destination, const KeyText& source) { destination = source; }
