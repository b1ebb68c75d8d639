// Code page 437 against Unicode, written out as the code page's chart shows
// it: the glyphs of the control bytes 1-31 and of 127, and the upper half,
// sixteen bytes to a row from 128.

#include <gtest/gtest.h>

#include <string>

#include "console/code_page_437.h"

namespace {

// The last glyph of the chart, byte 255, is the no-break space.
const std::u32string UPPER_HALF =
    U"ÇüéâäàåçêëèïîìÄÅ"        // 128
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"        // 144
    U"áíóúñÑªº¿⌐¬½¼¡«»"        // 160
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"        // 176
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"        // 192
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"        // 208
    U"αßΓπΣσµτΦΘΩδ∞φε∩"        // 224
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // 240

// Bytes 1 to 31, then 127; byte 0 shows as a space.
const std::u32string CONTROL_GLYPHS =
    U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼"    // 1
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 16
constexpr char32_t DELETE_GLYPH = U'⌂';

TEST(CodePage437, ControlByteGlyphsAndBackToTheirBytes) {
  ASSERT_EQ(CONTROL_GLYPHS.size(), 31u);
  for (int byte = 1; byte <= 31; ++byte) {
    const char32_t glyph = CONTROL_GLYPHS[static_cast<std::size_t>(byte - 1)];
    EXPECT_EQ(code_page_437_glyph(static_cast<std::uint8_t>(byte)), glyph) << "byte " << byte;
    EXPECT_EQ(code_page_437_byte(glyph), byte) << "U+" << std::hex << static_cast<unsigned>(glyph);
  }
  EXPECT_EQ(code_page_437_glyph(127), DELETE_GLYPH);
  EXPECT_EQ(code_page_437_byte(DELETE_GLYPH), 127);
  EXPECT_EQ(code_page_437_glyph(0), U' ');
  EXPECT_EQ(code_page_437_glyph('A'), U'A');
}

TEST(CodePage437, UpperHalfGlyphsAndBackToTheirBytes) {
  ASSERT_EQ(UPPER_HALF.size(), 128u);
  for (int byte = 128; byte <= 255; ++byte) {
    const char32_t glyph = UPPER_HALF[static_cast<std::size_t>(byte - 128)];
    EXPECT_EQ(code_page_437_glyph(static_cast<std::uint8_t>(byte)), glyph) << "byte " << byte;
    EXPECT_EQ(code_page_437_byte(glyph), byte) << "U+" << std::hex << static_cast<unsigned>(glyph);
  }
}

TEST(CodePage437, CharactersItLacksHaveNoByte) {
  EXPECT_EQ(code_page_437_byte(U'€'), -1);
  EXPECT_EQ(code_page_437_byte(U'\u00C0'), -1);  // À: only some accented capitals are there
  EXPECT_EQ(code_page_437_byte(U'\u03B2'), -1);  // β: byte 225 is ß
}

}  // namespace
