#pragma once
// The console's character set, code page 437, against Unicode.

#include <cstddef>
#include <cstdint>

// The Unicode character shown for a byte (its glyph; byte 0 shows as a space).
char32_t code_page_437_glyph(std::uint8_t byte);

// The code page 437 byte of a character from U+0080 up, or -1 if it has
// none: the glyphs of bytes 1-31 and 127 (the smiling face of byte 1, the
// house of byte 127) give those bytes, as the other glyphs do.
int code_page_437_byte(char32_t character);

// Encodes a character as UTF-8 into out (room for 4); returns the length.
std::size_t encode_utf8(char32_t character, char* out);
