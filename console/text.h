#pragma once
// Text values: byte strings of the console's 8-bit character set, with the
// ordering, joining and assignment the game computes with.

#include <cstddef>
#include <string>

// A text owns its bytes; copies never share storage.
using Text = std::string;

// The text naming one key: empty (no key), one character byte, or two bytes
// for an extended key (0, then the PC scan code).
using KeyText = Text;

inline constexpr std::size_t MAX_TEXT_LENGTH = 32767;

enum class TextOrder { less, equal, greater };

// Byte by byte as unsigned values; a prefix sorts first.
TextOrder compare_text(const Text& first, const Text& second);

// destination = first followed by second, formed from the operands' values
// before the call, so any of them may be the same variable.
void join_text(Text& destination, const Text& first, const Text& second);

// destination = a copy of source.
void assign_text(Text& destination, const Text& source);
