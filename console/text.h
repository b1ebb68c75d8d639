#pragma once
// Text values: byte strings of the console's 8-bit character set, with the
// ordering, joining and assignment the game computes with. KeyText and
// compare_text are inline and allocation-free: every poll takes, compares
// and keeps a key, on the redirected poll's budget (bench/README.md).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

// A text variable of the game: bytes of code page 437, at most
// MAX_TEXT_LENGTH of them, given its value only by join_text and assign_text.
using Text = std::string;

// The text naming one key: empty (no key), one character byte, or two bytes
// for an extended key (0, then the PC scan code). A value that holds its at
// most two bytes and its size in one 32-bit word, so that taking, comparing
// and keeping a key at every poll is a move of one word and needs no
// storage of its own.
class KeyText {
 public:
  static constexpr std::size_t CAPACITY = 2;

  constexpr KeyText() = default;
  // count copies of the byte (at most CAPACITY).
  constexpr KeyText(std::size_t count, char byte)
      : word_(word_of(count < CAPACITY ? count : CAPACITY, [byte](std::size_t) { return byte; })) {}
  // The first CAPACITY bytes of the list or the text: explicit, as they
  // may cut bytes off.
  constexpr explicit KeyText(std::initializer_list<char> bytes)
      : KeyText(std::string_view(bytes.begin(), bytes.size())) {}
  constexpr explicit KeyText(std::string_view bytes)
      : word_(word_of(bytes.size() < CAPACITY ? bytes.size() : CAPACITY,
                      [bytes](std::size_t i) { return bytes[i]; })) {}
  constexpr explicit KeyText(const char* text) : KeyText(std::string_view(text)) {}

  constexpr std::size_t size() const { return byte_at(SIZE_OFFSET); }
  constexpr bool empty() const { return size() == 0; }
  constexpr char operator[](std::size_t i) const { return static_cast<char>(byte_at(i)); }
  // The bytes lie in the word in memory order: the word's first bytes.
  const char* data() const { return reinterpret_cast<const char*>(&word_); }
  // Keeps the first count bytes.
  constexpr void resize(std::size_t count) {
    if (count < size()) word_ = word_of(count, [this](std::size_t i) { return (*this)[i]; });
  }
  operator std::string_view() const { return {data(), size()}; }

  friend constexpr bool operator==(const KeyText& a, const KeyText& b) { return a.word_ == b.word_; }

 private:
  static constexpr std::size_t SIZE_OFFSET = 2;
  // The word of a text of `size` bytes, byte i being byte_of(i).
  template <class ByteOf>
  static constexpr std::uint32_t word_of(std::size_t size, ByteOf byte_of) {
    std::uint32_t word = at(SIZE_OFFSET, static_cast<char>(size));
    for (std::size_t i = 0; i < size; ++i) word |= at(i, byte_of(i));
    return word;
  }
  // The word with `byte` at memory offset `offset` and zeros elsewhere.
  static constexpr std::uint32_t at(std::size_t offset, char byte) {
    return std::uint32_t{static_cast<std::uint8_t>(byte)} << shift_of(offset);
  }
  constexpr std::uint8_t byte_at(std::size_t offset) const {
    return static_cast<std::uint8_t>(word_ >> shift_of(offset));
  }
  static constexpr unsigned shift_of(std::size_t offset) {
    return static_cast<unsigned>(std::endian::native == std::endian::little ? 8 * offset : 24 - 8 * offset);
  }

  // Bytes beyond the size are zero, so equal texts have equal words.
  std::uint32_t word_ = 0;
};

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

enum class TextOrder { less, equal, greater };

// Byte by byte as unsigned values; a prefix sorts first. The one order of
// texts and key texts alike (a key text is compared as the view of its
// bytes). Inline: every poll compares its key with the empty text.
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
// before the call, so any of them may be the same variable. Every text the
// game forms is formed here or in assign_text, which report running out of
// storage as the fatal error "Out of string space".
void join_text(Text& destination, std::string_view first, std::string_view second);

// destination = a copy of source.
void assign_text(Text& destination, const Text& source);
inline void assign_text(KeyText& destination, const KeyText& source) { destination = source; }
