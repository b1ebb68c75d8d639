// The upper half of code page 437 against Unicode, written out as the code
// page's chart shows it, sixteen bytes to a row from 128.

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
