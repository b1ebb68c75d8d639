/*
 * Checks how the bytes a terminal sends become PC keystrokes, at two levels. The tables of byte
 * strings go through decode(), which drives a KeyDecoder by feed, take and settle and compares the
 * resulting key texts in order. The tests that follow use the decoder directly, to pin down when
 * bytes are held back, what settle covers and what reset drops. The last table calls parse_key
 * once per case and also checks how many bytes the first key uses up, which the decoder tables
 * cannot show. Time plays no part: settle, or more_may_come being false, stands for the wait
 * having run out.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "case_name.h"
#include "console/key_decoder.h"
#include "console/keyboard.h"
#include "key_text_printer.h"

namespace {

// Feeds all bytes as if they had arrived together, taking the keys after
// every byte as the terminal reader does, and settles what is left at the
// end, as the grace would. Gives the keys as poll_key delivers them on an
// enhanced keyboard.
std::vector<KeyText> decode(std::string_view bytes) {
  // A new decoder for each call, so bytes held at the end of one case cannot join the first bytes
  // of the next.
  KeyDecoder decoder;
  std::vector<KeyText> keys;
  // Filled by take and read only after take has returned true; on false there is no key in it to
  // use.
  Keystroke keystroke;
  // A string_view carries its length, so a NUL byte inside the input is fed like the others
  // instead of ending it.
  for (const char byte : bytes) {
    // Where char is signed, 0x9B is a negative number; the cast hands it over as 155. The loop
    // below is a while because one byte can release two keys: in "\x1b[1\x03" the final 3 breaks
    // off the sequence, giving the unknown key and then Ctrl+C.
    decoder.feed(static_cast<std::uint8_t>(byte));
    while (decoder.take(keystroke)) keys.push_back(key_text_of(keystroke, true));
  }
  // Some input is ambiguous until nothing more comes. "\x1b" alone is held by the loop above,
  // since it may open a sequence, and becomes key 27 only here. The keys must be taken again
  // afterwards, and there may be several: "\xe2\x96" settles into 0x83 and '?'. A cut-off control
  // string settles into no key.
  decoder.settle();
  while (decoder.take(keystroke)) keys.push_back(key_text_of(keystroke, true));
  // After settling and taking, no byte may stay held, or it would change the meaning of the next
  // key. This is an EXPECT because GoogleTest's ASSERT macros return without a value and so cannot
  // be used in a function that returns one.
  EXPECT_FALSE(decoder.pending());
  return keys;
}

// The two-character form of a key without a character: NUL, then the scan code. Codes above 127,
// such as 134 for F12, may turn negative as a char, but expected and actual texts hold the same
// char value, so they still compare equal.
KeyText ext(int scan) { return KeyText{'\0', static_cast<char>(scan)}; }
// The one-character form. The length tells the two apart: ch(3) is Ctrl+C, while ext(3) is the
// two-character key that a NUL byte gives.
KeyText ch(int code) { return KeyText(1, static_cast<char>(code)); }

// One row of the tables: the input and the complete list of keys it must give.
struct DecodeCase {
  const char* name;
  // A std::string, not a C string, so that a case can hold a NUL byte; the nul_is_ctrl_2 case
  // builds it with a count because a literal "\0" would convert to an empty string.
  std::string bytes;
  // In order of arrival. An empty list is a real expectation: the bytes must be consumed without
  // giving a key, as a control string is.
  std::vector<KeyText> keys;
  // GoogleTest finds this friend through the argument's type. Without it, a failing case would be
  // shown as a dump of the struct's raw memory.
  friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }
};

// Holds no state, since decode() makes everything a case needs; it exists to tie the tables below
// to the one test body.
class KeyDecoderTest : public testing::TestWithParam<DecodeCase> {};

// Whole lists are compared, so a missing key, an extra one or a wrong order fails. That is how a
// leaked parameter digit would show up: as an additional one-character key behind the expected
// one.
TEST_P(KeyDecoderTest, GivesThePcKeys) { EXPECT_EQ(decode(GetParam().bytes), GetParam().keys); }

// Single bytes mostly stand for themselves, control characters included. The exceptions are 127,
// which gives the same 8 as Ctrl+H, and NUL, which becomes a two-character key. Escape is the one
// byte here whose key appears only after settle.
INSTANTIATE_TEST_SUITE_P(
    OrdinaryKeys, KeyDecoderTest,
    testing::Values(DecodeCase{"letter", "a", {ch('a')}}, DecodeCase{"digit", "7", {ch('7')}},
                    DecodeCase{"enter_is_13", "\r", {ch(13)}}, DecodeCase{"ctrl_c_is_3", "\x03", {ch(3)}},
                    DecodeCase{"ctrl_s_is_19", "\x13", {ch(19)}},
                    DecodeCase{"ctrl_z_is_26", "\x1a", {ch(26)}},
                    DecodeCase{"ctrl_backslash_is_28", "\x1c", {ch(28)}},
                    DecodeCase{"backspace_127_is_8", "\x7f", {ch(8)}},
                    DecodeCase{"ctrl_h_is_8", "\x08", {ch(8)}}, DecodeCase{"tab", "\t", {ch(9)}},
                    DecodeCase{"nul_is_ctrl_2", std::string(1, '\0'), {ext(3)}},
                    DecodeCase{"lone_escape", "\x1b", {ch(27)}},
                    DecodeCase{"several_in_order", "ab1", {ch('a'), ch('b'), ch('1')}}),
    case_name);

// The second parameter is 1 plus a sum of modifier bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5 is
// Ctrl and "\x1b[1;5C" gives 116, while 9 is Meta, which counts as Alt and turns Up into 152. When
// several are held, Alt goes before Ctrl and Ctrl before Shift: 7 is Alt and Ctrl, giving 157, and
// 6 is Ctrl and Shift, giving 116. Shift alone leaves an arrow's code as it was. The rxvt forms
// say the same by the last byte, '^' for Ctrl and '$' for Shift, or by an Escape in front for Alt.
INSTANTIATE_TEST_SUITE_P(
    CursorAndEditingKeys, KeyDecoderTest,
    testing::Values(
        DecodeCase{"up_normal", "\x1b[A", {ext(72)}}, DecodeCase{"up_application", "\x1bOA", {ext(72)}},
        DecodeCase{"down", "\x1b[B", {ext(80)}}, DecodeCase{"right", "\x1b[C", {ext(77)}},
        DecodeCase{"left_application", "\x1bOD", {ext(75)}}, DecodeCase{"home_xterm", "\x1b[H", {ext(71)}},
        DecodeCase{"home_application", "\x1bOH", {ext(71)}}, DecodeCase{"home_vt220", "\x1b[1~", {ext(71)}},
        DecodeCase{"home_rxvt", "\x1b[7~", {ext(71)}}, DecodeCase{"end_xterm", "\x1b[F", {ext(79)}},
        DecodeCase{"end_vt220", "\x1b[4~", {ext(79)}}, DecodeCase{"end_rxvt", "\x1b[8~", {ext(79)}},
        DecodeCase{"insert", "\x1b[2~", {ext(82)}}, DecodeCase{"delete", "\x1b[3~", {ext(83)}},
        DecodeCase{"page_up", "\x1b[5~", {ext(73)}}, DecodeCase{"page_down", "\x1b[6~", {ext(81)}},
        DecodeCase{"ctrl_right_xterm", "\x1b[1;5C", {ext(116)}},
        DecodeCase{"ctrl_left_xterm", "\x1b[1;5D", {ext(115)}},
        DecodeCase{"ctrl_up_xterm", "\x1b[1;5A", {ext(141)}}, DecodeCase{"ctrl_end", "\x1b[1;5F", {ext(117)}},
        DecodeCase{"ctrl_home", "\x1b[1;5H", {ext(119)}},
        DecodeCase{"ctrl_page_down", "\x1b[6;5~", {ext(118)}},
        DecodeCase{"ctrl_page_up", "\x1b[5;5~", {ext(132)}},
        DecodeCase{"shift_up_xterm", "\x1b[1;2A", {ext(72)}},
        DecodeCase{"alt_up_xterm", "\x1b[1;3A", {ext(152)}},
        DecodeCase{"meta_up_xterm", "\x1b[1;9A", {ext(152)}},
        DecodeCase{"meta_ctrl_right_xterm", "\x1b[1;13C", {ext(157)}},
        DecodeCase{"meta_delete", "\x1b[3;9~", {ext(163)}}, DecodeCase{"alt_delete", "\x1b[3;3~", {ext(163)}},
        DecodeCase{"ctrl_alt_right_alt_wins", "\x1b[1;7C", {ext(157)}},
        DecodeCase{"ctrl_shift_right_ctrl_wins", "\x1b[1;6C", {ext(116)}},
        DecodeCase{"shift_up_rxvt", "\x1b[a", {ext(72)}}, DecodeCase{"ctrl_right_rxvt", "\x1bOc", {ext(116)}},
        DecodeCase{"ctrl_left_rxvt", "\x1bOd", {ext(115)}},
        DecodeCase{"ctrl_page_up_rxvt", "\x1b[5^", {ext(132)}},
        DecodeCase{"ctrl_home_rxvt", "\x1b[7^", {ext(119)}},
        DecodeCase{"shift_delete_rxvt", "\x1b[3$", {ext(83)}},
        DecodeCase{"alt_up_rxvt_escape_prefix", "\x1b\x1b[A", {ext(152)}},
        DecodeCase{"alt_up_rxvt_escape_prefix_application", "\x1b\x1bOA", {ext(152)}},
        DecodeCase{"shift_tab", "\x1b[Z", {ext(15)}}),
    case_name);

// The terminal's numbers have gaps, so they cannot be turned into keys by one subtraction: 15 is
// F5 but 17 is F6, and 21 is F10 but 23 is F11. The PC codes run in blocks of ten, from 59 plain,
// 84 with Shift, 94 with Ctrl and 104 with Alt, so Ctrl+F10 is 94 + 9 = 103 and Alt+F4 is 104 + 3
// = 107. F11 and F12 lie outside these blocks, at 133 to 140. In rxvt's numbering 25 to 34 are
// already shifted keys: 25 is Shift+F3, 84 + 2 = 86.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeyDecoderTest,
    testing::Values(
        DecodeCase{"f1_xterm", "\x1bOP", {ext(59)}}, DecodeCase{"f4_xterm", "\x1bOS", {ext(62)}},
        DecodeCase{"f1_vt220", "\x1b[11~", {ext(59)}}, DecodeCase{"f5", "\x1b[15~", {ext(63)}},
        DecodeCase{"f6", "\x1b[17~", {ext(64)}}, DecodeCase{"f10", "\x1b[21~", {ext(68)}},
        DecodeCase{"f11", "\x1b[23~", {ext(133)}}, DecodeCase{"f12", "\x1b[24~", {ext(134)}},
        DecodeCase{"f1_linux_console", "\x1b[[A", {ext(59)}},
        DecodeCase{"f5_linux_console", "\x1b[[E", {ext(63)}},
        DecodeCase{"shift_f1_xterm", "\x1b[1;2P", {ext(84)}},
        DecodeCase{"shift_f1_old_xterm", "\x1bO2P", {ext(84)}},
        DecodeCase{"ctrl_f1_xterm", "\x1b[1;5P", {ext(94)}},
        DecodeCase{"alt_f4_xterm", "\x1b[1;3S", {ext(107)}},
        DecodeCase{"alt_f4_old_xterm", "\x1bO3S", {ext(107)}},
        DecodeCase{"shift_f5", "\x1b[15;2~", {ext(88)}}, DecodeCase{"ctrl_f10", "\x1b[21;5~", {ext(103)}},
        DecodeCase{"shift_f12", "\x1b[24;2~", {ext(136)}}, DecodeCase{"ctrl_f12", "\x1b[24;5~", {ext(138)}},
        DecodeCase{"alt_f12", "\x1b[24;3~", {ext(140)}}, DecodeCase{"shift_f3_rxvt", "\x1b[25~", {ext(86)}},
        DecodeCase{"shift_f10_rxvt", "\x1b[34~", {ext(93)}},
        DecodeCase{"ctrl_f1_rxvt", "\x1b[11^", {ext(94)}},
        DecodeCase{"ctrl_shift_f1_rxvt_ctrl_wins", "\x1b[11@", {ext(94)}},
        DecodeCase{"shift_f11_rxvt", "\x1b[23$", {ext(135)}}),
    case_name);

// An Escape directly before a character means Alt. The code names the key and not the character,
// so x and X both give 45. '[' and 'O' also introduce sequences, and count as Alt keys only once
// settle says that nothing follows. The digits are written as \x31 and \x30 because a hex escape
// takes in every hex digit after it: "\x1b1" would be read as one escape too large for a char.
INSTANTIATE_TEST_SUITE_P(
    AltKeys, KeyDecoderTest,
    testing::Values(DecodeCase{"alt_x", "\x1bx", {ext(45)}}, DecodeCase{"alt_shift_x", "\x1bX", {ext(45)}},
                    DecodeCase{"alt_q", "\x1bq", {ext(16)}}, DecodeCase{"alt_m", "\x1bm", {ext(50)}},
                    DecodeCase{"alt_1", "\x1b\x31", {ext(120)}}, DecodeCase{"alt_0", "\x1b\x30", {ext(129)}},
                    DecodeCase{"alt_minus", "\x1b-", {ext(130)}},
                    DecodeCase{"alt_backspace", "\x1b\x7f", {ext(14)}},
                    DecodeCase{"alt_enter", "\x1b\r", {ext(28)}},
                    DecodeCase{"alt_escape", "\x1b\x1b", {ext(1)}},
                    DecodeCase{"alt_open_bracket_alone", "\x1b[", {ext(26)}},
                    DecodeCase{"alt_shift_o_alone", "\x1bO", {ext(24)}},
                    DecodeCase{"alt_space_is_space", "\x1b ", {ch(' ')}}),
    case_name);

// Every keystroke is one key: what the tables do not know is UNKNOWN_KEY (0 and
// 255), never nothing and never a digit.
const KeyText UNKNOWN = ext(255);

// A sequence that is well formed but unknown is swallowed up to its final byte and gives one key.
// One that is broken off gives the unknown key as well, and the byte that broke it is then read
// afresh: a control character is its own key, and an Escape starts a new sequence, so
// "\x1b[1\x1b[A" is the unknown key followed by Up. Some literals are split in two so that a
// following letter or digit is not taken into the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    UnknownAndBroken, KeyDecoderTest,
    testing::Values(
        DecodeCase{"unknown_csi_is_one_key", "\x1b[99~", {UNKNOWN}},
        DecodeCase{"unknown_csi_then_key", "\x1b[200~a", {UNKNOWN, ch('a')}},
        DecodeCase{"kitty_media_key_csi_u", "\x1b[57428u", {UNKNOWN}},
        DecodeCase{"function_key_above_f12", "\x1b[25;2~", {ext(86)}},
        DecodeCase{"f42_is_unknown", "\x1b[42~", {UNKNOWN}},
        DecodeCase{"private_csi", "\x1b[?1;2c", {UNKNOWN}},
        DecodeCase{"long_csi_is_one_key",
                   "\x1b[" + std::string(200, '1') + ";" + std::string(50, '2') + "~x",
                   {UNKNOWN, ch('x')}},
        // Longer than the decoder keeps: one unknown key, whatever its last bytes say.
        DecodeCase{"overlong_csi_is_unknown", "\x1b[" + std::string(40, '0') + "1;5Cx", {UNKNOWN, ch('x')}},
        DecodeCase{"overlong_csi_broken_off", "\x1b[" + std::string(40, '0') + "\x03", {UNKNOWN, ch(3)}},
        DecodeCase{"csi_with_intermediate", "\x1b[1 q", {UNKNOWN}},
        // A sequence cut off after its introducer: its parameters never become digits.
        DecodeCase{"unterminated_csi", "\x1b[12", {UNKNOWN}},
        DecodeCase{"csi_broken_by_escape", "\x1b[1\x1b[A", {UNKNOWN, ext(72)}},
        DecodeCase{"csi_broken_by_control", "\x1b[1\x03", {UNKNOWN, ch(3)}},
        DecodeCase{"unknown_ss3", "\x1bOz", {UNKNOWN}}, DecodeCase{"ss3_cut_off", "\x1bO5", {UNKNOWN}},
        // No terminal sends an SS3 modifier of four digits, and no PC key has one.
        DecodeCase{"ss3_modifier_of_four_digits", "\x1bO1130P", {UNKNOWN}},
        DecodeCase{"ss3_modifier_of_four_digits_before_an_arrow", "\x1bO1010A", {UNKNOWN}},
        DecodeCase{"alt_with_control_is_alt_letter", "\x1b\x01", {ext(0x1E)}},
        DecodeCase{"alt_with_unmapped_control", "\x1b\x1c", {UNKNOWN}},
        DecodeCase{"two_escapes_then_letter",
                   "\x1b\x1b"
                   "a",
                   {ext(1), ch('a')}},
        DecodeCase{"eight_bit_csi",
                   "\x9b"
                   "A",
                   {ext(72)}},
        DecodeCase{"eight_bit_csi_unknown",
                   "\x9b"
                   "99~",
                   {UNKNOWN}}),
    case_name);

// Control strings are not keystrokes: consumed whole up to BEL or ST, their
// payload never becomes keys.
INSTANTIATE_TEST_SUITE_P(
    ControlStrings, KeyDecoderTest,
    testing::Values(
        DecodeCase{"osc_ended_by_bell", "\x1b]0;title 7\x07x", {ch('x')}},
        DecodeCase{"osc_ended_by_st", "\x1b]52;c;MTIz\x1b\\x", {ch('x')}},
        DecodeCase{"dcs", "\x1bP1$r0m\x1b\\5", {ch('5')}}, DecodeCase{"apc", "\x1b_payload 9\x1b\\", {}},
        DecodeCase{"long_osc", "\x1b]" + std::string(100, '7') + "\x1b\\z", {ch('z')}},
        DecodeCase{"long_osc_cut_off_by_a_sequence", "\x1b]" + std::string(100, '7') + "\x1b[B", {ext(80)}},
        DecodeCase{"string_cut_off_by_a_sequence", "\x1b]0;t\x1b[A", {ext(72)}},
        DecodeCase{"string_cut_off_gives_nothing", "\x1b]0;12", {}},
        DecodeCase{"introducer_alone_is_alt_key", "\x1b]", {ext(0x1B)}},
        DecodeCase{"alt_shift_p_alone", "\x1bP", {ext(0x19)}}),
    case_name);

// st's own table, from what the terminal sends.
INSTANTIATE_TEST_SUITE_P(StKeys, KeyDecoderTest,
                         testing::Values(DecodeCase{"insert", "\x1b[4h", {ext(82)}},
                                         DecodeCase{"shift_insert", "\x1b[4l", {ext(82)}},
                                         DecodeCase{"ctrl_insert", "\x1b[L", {ext(146)}},
                                         DecodeCase{"delete", "\x1b[P", {ext(83)}},
                                         DecodeCase{"shift_delete", "\x1b[2K", {ext(83)}},
                                         DecodeCase{"ctrl_delete", "\x1b[M", {ext(147)}},
                                         DecodeCase{"shift_home", "\x1b[2J", {ext(71)}},
                                         DecodeCase{"shift_end", "\x1b[K", {ext(79)}},
                                         DecodeCase{"ctrl_end", "\x1b[J", {ext(117)}},
                                         DecodeCase{"modified_f1_is_still_f1", "\x1b[1;5P", {ext(94)}}),
                         case_name);

// Keypad 5 with NumLock off, as terminals send it: the PC's 0 76, Ctrl+5 on
// the keypad 0 143, Shift+5 the digit; Alt with a keypad key has no code.
INSTANTIATE_TEST_SUITE_P(Keypad5, KeyDecoderTest,
                         testing::Values(DecodeCase{"xterm_vte_kitty_st", "\x1b[E", {ext(76)}},
                                         DecodeCase{"tmux_and_screen", "\x1bOE", {ext(76)}},
                                         DecodeCase{"rxvt", "\x1b[G", {ext(76)}},
                                         DecodeCase{"ctrl", "\x1b[1;5E", {ext(143)}},
                                         DecodeCase{"ctrl_shift_ctrl_wins", "\x1b[1;6E", {ext(143)}},
                                         DecodeCase{"shift_is_the_digit", "\x1b[1;2E", {ch('5')}},
                                         DecodeCase{"alt_has_no_code", "\x1b[1;3E", {UNKNOWN}},
                                         DecodeCase{"ss3_g_is_no_key", "\x1bOG", {UNKNOWN}}),
                         case_name);

// The keypad in application mode (DECKPAM), as a program that did not put it
// back leaves it: the PC's keypad with NumLock on, since the terminal sends
// the same whatever NumLock says.
INSTANTIATE_TEST_SUITE_P(
    ApplicationKeypad, KeyDecoderTest,
    testing::Values(DecodeCase{"digit_0", "\x1bOp", {ch('0')}}, DecodeCase{"digit_1", "\x1bOq", {ch('1')}},
                    DecodeCase{"digit_2", "\x1bOr", {ch('2')}}, DecodeCase{"digit_3", "\x1bOs", {ch('3')}},
                    DecodeCase{"digit_4", "\x1bOt", {ch('4')}}, DecodeCase{"digit_5", "\x1bOu", {ch('5')}},
                    DecodeCase{"digit_6", "\x1bOv", {ch('6')}}, DecodeCase{"digit_7", "\x1bOw", {ch('7')}},
                    DecodeCase{"digit_8", "\x1bOx", {ch('8')}}, DecodeCase{"digit_9", "\x1bOy", {ch('9')}},
                    DecodeCase{"multiply", "\x1bOj", {ch('*')}}, DecodeCase{"add", "\x1bOk", {ch('+')}},
                    DecodeCase{"subtract", "\x1bOm", {ch('-')}},
                    DecodeCase{"decimal_point", "\x1bOn", {ch('.')}},
                    DecodeCase{"divide", "\x1bOo", {ch('/')}}, DecodeCase{"enter", "\x1bOM", {ch(13)}},
                    DecodeCase{"ctrl_enter", "\x1bO5M", {ch(10)}},
                    DecodeCase{"shift_7_is_home", "\x1bO2w", {ext(71)}},
                    DecodeCase{"alt_with_a_digit_has_no_code", "\x1bO3t", {UNKNOWN}},
                    DecodeCase{"comma_has_no_pc_key", "\x1bOl", {UNKNOWN}},
                    DecodeCase{"not_after_csi", "\x1b[t", {UNKNOWN}}),
    case_name);

// The forms that say a key's character and its modifiers: xterm's
// CSI 27 ; m ; k ~ (zutty, and xterm's "modify other keys") and CSI k ; m u.
INSTANTIATE_TEST_SUITE_P(
    ModifiedCharacters, KeyDecoderTest,
    testing::Values(
        DecodeCase{"ctrl_enter_is_10", "\x1b[27;5;13~", {ch(10)}},
        DecodeCase{"alt_enter", "\x1b[27;3;13~", {ext(28)}}, DecodeCase{"ctrl_a", "\x1b[27;5;97~", {ch(1)}},
        DecodeCase{"alt_x", "\x1b[27;3;120~", {ext(45)}},
        DecodeCase{"shift_a_is_the_capital", "\x1b[27;2;65~", {ch('A')}},
        DecodeCase{"ctrl_alt_a_is_alt_a", "\x1b[27;7;97~", {ext(30)}},
        DecodeCase{"u_ctrl_enter", "\x1b[13;5u", {ch(10)}}, DecodeCase{"u_alt_a", "\x1b[97;3u", {ext(30)}},
        DecodeCase{"u_ctrl_c", "\x1b[99;5u", {ch(3)}},
        DecodeCase{"u_ctrl_space_is_a_space", "\x1b[32;5u", {ch(' ')}},
        DecodeCase{"u_ctrl_1_has_no_code", "\x1b[49;5u", {UNKNOWN}},
        DecodeCase{"u_shift_tab", "\x1b[9;2u", {ext(15)}}, DecodeCase{"u_escape", "\x1b[27u", {ch(27)}},
        DecodeCase{"u_digit", "\x1b[55u", {ch('7')}},
        DecodeCase{"u_nul_is_ctrl_2_never_ctrl_break", "\x1b[0u", {ext(3)}},
        DecodeCase{"u_e_acute", "\x1b[233u", {ch(130)}},
        DecodeCase{"u_euro_not_in_code_page", "\x1b[8364u", {ch('?')}},
        DecodeCase{"u_above_ffff_not_in_code_page", "\x1b[128512u", {ch('?')}},
        DecodeCase{"u_beyond_unicode_is_unknown", "\x1b[1114112u", {UNKNOWN}},
        // 127 is the terminal's Backspace in these forms too.
        DecodeCase{"shift_backspace_127_is_8", "\x1b[27;2;127~", {ch(8)}},
        DecodeCase{"u_backspace_127_is_8", "\x1b[127u", {ch(8)}},
        DecodeCase{"ctrl_backspace_is_127", "\x1b[27;5;127~", {ch(127)}},
        DecodeCase{"u_ctrl_backspace_is_127", "\x1b[127;5u", {ch(127)}},
        // Alt with the keys that give control characters: the PC's codes.
        DecodeCase{"alt_escape", "\x1b[27;3;27~", {ext(1)}},
        DecodeCase{"u_alt_escape", "\x1b[27;3u", {ext(1)}},
        DecodeCase{"alt_backspace", "\x1b[27;3;127~", {ext(14)}},
        DecodeCase{"u_alt_backspace", "\x1b[127;3u", {ext(14)}},
        DecodeCase{"alt_tab", "\x1b[27;3;9~", {ext(0xA5)}}, DecodeCase{"u_alt_tab", "\x1b[9;3u", {ext(0xA5)}},
        DecodeCase{"u_alt_enter", "\x1b[13;3u", {ext(28)}},
        DecodeCase{"u_ctrl_alt_escape_alt_wins", "\x1b[27;7u", {ext(1)}},
        DecodeCase{"u_with_event_type_is_unknown", "\x1b[97;5:1u", {UNKNOWN}}),
    case_name);

// kitty's keypad while its keyboard protocol is on: private-use code points,
// the navigation ones with NumLock off and the digits with it (its modifier
// 129 is NumLock alone). They are the PC's keypad keys.
INSTANTIATE_TEST_SUITE_P(
    KittyKeypad, KeyDecoderTest,
    testing::Values(
        DecodeCase{"left", "\x1b[57417u", {ext(75)}}, DecodeCase{"right", "\x1b[57418u", {ext(77)}},
        DecodeCase{"up", "\x1b[57419u", {ext(72)}}, DecodeCase{"down", "\x1b[57420u", {ext(80)}},
        DecodeCase{"page_up", "\x1b[57421u", {ext(73)}}, DecodeCase{"page_down", "\x1b[57422u", {ext(81)}},
        DecodeCase{"home", "\x1b[57423u", {ext(71)}}, DecodeCase{"end", "\x1b[57424u", {ext(79)}},
        DecodeCase{"insert", "\x1b[57425u", {ext(82)}}, DecodeCase{"delete", "\x1b[57426u", {ext(83)}},
        DecodeCase{"begin_is_keypad_5", "\x1b[57427u", {ext(76)}},
        DecodeCase{"enter", "\x1b[57414u", {ch(13)}},
        DecodeCase{"enter_with_num_lock", "\x1b[57414;129u", {ch(13)}},
        DecodeCase{"ctrl_enter", "\x1b[57414;5u", {ch(10)}},
        DecodeCase{"alt_enter", "\x1b[57414;3u", {ext(0xA6)}},
        DecodeCase{"digit_9", "\x1b[57408u", {ch('9')}},
        DecodeCase{"decimal_point", "\x1b[57409;129u", {ch('.')}},
        DecodeCase{"divide", "\x1b[57410u", {ch('/')}}, DecodeCase{"multiply", "\x1b[57411u", {ch('*')}},
        DecodeCase{"subtract", "\x1b[57412u", {ch('-')}}, DecodeCase{"add", "\x1b[57413u", {ch('+')}},
        DecodeCase{"ctrl_left", "\x1b[57417;5u", {ext(115)}},
        DecodeCase{"ctrl_begin", "\x1b[57427;5u", {ext(143)}},
        DecodeCase{"ctrl_shift_home_ctrl_wins", "\x1b[57423;6u", {ext(119)}},
        DecodeCase{"ctrl_digit_1_with_num_lock_is_ctrl_end", "\x1b[57400;133u", {ext(117)}},
        DecodeCase{"ctrl_multiply", "\x1b[57411;5u", {ext(0x96)}},
        DecodeCase{"alt_multiply", "\x1b[57411;3u", {ext(0x37)}},
        DecodeCase{"alt_with_a_keypad_digit_has_no_code", "\x1b[57404;131u", {UNKNOWN}},
        DecodeCase{"alt_up_has_no_code", "\x1b[57419;3u", {UNKNOWN}},
        // Shift turns NumLock round, as on the PC.
        DecodeCase{"shift_up_is_the_digit", "\x1b[57419;2u", {ch('8')}},
        DecodeCase{"shift_digit_with_num_lock_is_the_arrow", "\x1b[57400;130u", {ext(79)}},
        DecodeCase{"equal_sign_has_no_pc_key", "\x1b[57415u", {UNKNOWN}},
        DecodeCase{"separator_has_no_pc_key", "\x1b[57416u", {UNKNOWN}},
        DecodeCase{"code_below_the_keypad", "\x1b[57398u", {UNKNOWN}}),
    case_name);

// kitty's keypad digits with NumLock (modifier 129): each its own digit.
INSTANTIATE_TEST_SUITE_P(KittyKeypadDigits, KeyDecoderTest,
                         testing::Values(DecodeCase{"digit_0", "\x1b[57399;129u", {ch('0')}},
                                         DecodeCase{"digit_1", "\x1b[57400;129u", {ch('1')}},
                                         DecodeCase{"digit_2", "\x1b[57401;129u", {ch('2')}},
                                         DecodeCase{"digit_3", "\x1b[57402;129u", {ch('3')}},
                                         DecodeCase{"digit_4", "\x1b[57403;129u", {ch('4')}},
                                         DecodeCase{"digit_5", "\x1b[57404;129u", {ch('5')}},
                                         DecodeCase{"digit_6", "\x1b[57405;129u", {ch('6')}},
                                         DecodeCase{"digit_7", "\x1b[57406;129u", {ch('7')}},
                                         DecodeCase{"digit_8", "\x1b[57407;129u", {ch('8')}},
                                         DecodeCase{"digit_9", "\x1b[57408;129u", {ch('9')}}),
                         case_name);

// Bytes and characters outside what the game can show still make one key each.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyDecoderTest,
    testing::Values(DecodeCase{"e_acute_is_130", "\xc3\xa9", {ch(130)}},
                    DecodeCase{"pound_is_156", "\xc2\xa3", {ch(156)}},
                    DecodeCase{"alpha_is_224", "\xce\xb1", {ch(224)}},
                    DecodeCase{"block_is_219", "\xe2\x96\x88", {ch(219)}},
                    DecodeCase{"euro_not_in_code_page", "\xe2\x82\xac", {ch('?')}},
                    DecodeCase{"emoji_not_in_code_page", "\xf0\x9f\x98\x80", {ch('?')}},
                    DecodeCase{"xterm_meta_x_is_o_slash", "\xc3\xb8", {ch('?')}},
                    // Stock xterm's Alt+Esc: U+009B, a C1 control nobody types.
                    DecodeCase{"xterm_meta_escape_is_alt_escape", "\xc2\x9b", {ext(1)}},
                    DecodeCase{"xterm_meta_1_is_plus_minus", "\xc2\xb1", {ch(0xF1)}},
                    DecodeCase{"latin1_e_acute", "\xe9", {ch(130)}},
                    DecodeCase{"latin1_e_acute_then_letter", "\xe9z", {ch(130), ch('z')}},
                    DecodeCase{"latin1_without_code_page_character", "\xfe", {ch('?')}},
                    DecodeCase{"truncated_then_letter", "\xc3z", {ch('?'), ch('z')}},
                    DecodeCase{"truncated_at_end", "\xe2\x96", {ch(0x83), ch('?')}},
                    DecodeCase{"stray_continuation_byte", "\x80", {ch('?')}},
                    DecodeCase{"latin1_degree_sign", "\xb0", {ch(0xF8)}},
                    DecodeCase{"overlong_encoding", "\xe0\x80\xaf", {ch(0x85), ch('?'), ch('?')}},
                    DecodeCase{"cut_off_lead_then_eight_bit_csi", "\xeb\x9b", {ch(0x89), ch('?')}},
                    DecodeCase{"surrogate", "\xed\xa0\x80", {ch(0xA1), ch(0xFF), ch('?')}}),
    case_name);

// Whatever the bytes, no fallback key is a digit, so no unknown key can score.
TEST(KeyDecoder, NoFallbackKeyIsADigit) {
  for (const Keystroke keystroke : {UNKNOWN_KEY, NOT_IN_CODE_PAGE}) {
    const KeyText text = key_text_of(keystroke, true);
    // An answer digit is a text of exactly one character, so the length is tested first. A
    // two-character key cannot count as a digit, whatever its scan code is.
    EXPECT_FALSE(text.size() == 1 && text[0] >= '0' && text[0] <= '9');
  }
}

// Follows Ctrl+Right, "\x1b[1;5C", one byte at a time.
TEST(KeyDecoder, SequenceIsPendingUntilItsFinalByte) {
  KeyDecoder decoder;
  Keystroke keystroke;
  // The string_view leaves out the literal's closing NUL. Looping over the array itself would feed
  // that NUL too, in the middle of the sequence.
  for (const char byte : std::string_view("\x1b[1;5")) {
    decoder.feed(static_cast<std::uint8_t>(byte));
    // Holds from the first byte on, since an Escape may already be the start of a sequence.
    EXPECT_TRUE(decoder.pending());
    // No key may come out early. After two bytes the decoder holds "\x1b[", which would be Alt+[
    // if it were settled at that point.
    EXPECT_FALSE(decoder.take(keystroke));
  }
  decoder.feed('C');
  // False although the finished key has not been taken yet: pending tells of bytes still
  // undecided, not of keys waiting to be collected.
  EXPECT_FALSE(decoder.pending());
  // An ASSERT, because the comparison after it would be meaningless if take had given no key.
  ASSERT_TRUE(decoder.take(keystroke));
  // Character 0 with scan code 116, the pair that key_text_of turns into ext(116). The parentheses
  // around it keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(keystroke, (Keystroke{0, 116}));
  // The six bytes made one key and none of them is left to make another.
  EXPECT_FALSE(decoder.take(keystroke));
}

// Bytes fed after a settle are not settled with the bytes before them.
TEST(KeyDecoder, SettlingCoversOnlyTheBytesHeld) {
  KeyDecoder decoder;
  Keystroke keystroke;
  // Held back, since more bytes could follow it.
  decoder.feed(0x1B);
  // Decides the first Escape, which from now on is a key by itself. The key is deliberately not
  // taken before the next byte arrives.
  decoder.settle();
  // The same byte again. Joined to the first, it would make Alt+Esc, the pair {0, 1}, or turn the
  // first into an Alt prefix.
  decoder.feed(0x1B);
  ASSERT_TRUE(decoder.take(keystroke));
  // The first Escape alone: character 27, scan code 0.
  EXPECT_EQ(keystroke, (Keystroke{27, 0}));
  // The second Escape is waiting once more, so the settle before it has no lasting effect on later
  // bytes.
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.take(keystroke));
  // Completes "\x1b[B" from the second Escape. The result must be plain Down, 80: the first Escape
  // has been used up and may not act as an Alt prefix.
  decoder.feed('[');
  decoder.feed('B');
  ASSERT_TRUE(decoder.take(keystroke));
  EXPECT_EQ(keystroke, (Keystroke{0, 80}));
}

// Reset differs from settle in what becomes of the held bytes: settling "\x1b[1;" would give the
// unknown key, while reset drops them without a key.
TEST(KeyDecoder, ResetForgetsASequenceUnderWay) {
  KeyDecoder decoder;
  Keystroke keystroke;
  for (const char byte : std::string_view("\x1b[1;")) decoder.feed(static_cast<std::uint8_t>(byte));
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  // Without the reset this would be one more parameter of the sequence and no key would come.
  // After it, the byte is an ordinary '5'.
  decoder.feed('5');
  ASSERT_TRUE(decoder.take(keystroke));
  EXPECT_EQ(keystroke, (Keystroke{'5', 0}));
}

// The parse itself: what the first bytes make, told whether more may come.
struct ParseCase {
  const char* name;
  // May run on past the first key; the bytes behind it must not be counted in the length.
  std::string bytes;
  // True while the sender may still be in the middle of a sequence. False has the meaning of
  // settle: what is held is everything, so an answer of need_more is no longer expected.
  bool more_may_come;
  // The expected result, the number of bytes it uses up and the key. need_more goes with length 0,
  // as no byte may be dropped yet; nothing goes with a length above 0, for bytes to be removed
  // without giving a key.
  KeyParse parse;
  friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

class ParseKeyTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseKeyTest, AnswersForTheFirstKey) {
  const std::string& bytes = GetParam().bytes;
  // The span only points into the case's string, which outlives the call. Reading chars as
  // unsigned bytes through the cast is allowed, and the explicit size keeps a NUL from ending the
  // input.
  const KeyParse parse = parse_key(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), GetParam().more_may_come);
  const KeyParse& expected = GetParam().parse;
  // The three fields are checked with EXPECT, so that a wrong result does not hide a wrong length
  // or key.
  EXPECT_EQ(parse.result, expected.result);
  EXPECT_EQ(parse.length, expected.length);
  // Checked for need_more and nothing too: there the expected key is the value-initialised one, so
  // the parser must not leave a half-made key behind.
  EXPECT_EQ(parse.key, expected.key);
}

using R = KeyParse::Result;
// The lengths show where a key ends. "\x1b[1\x03" has length 3: the control byte stays for the
// next call. "\x1b]0\x1bx" likewise stops before its second Escape, while a BEL belongs to the
// string it ends, giving 6. Settled, "\x1b\x1b[" is Alt+Esc with length 2 and leaves the '['. The
// byte 0xE9 can open a three-byte UTF-8 character, so it waits while more may come, and settled it
// is the Latin-1 letter, 130. Alt with that letter has no code of its own: all three bytes go and
// the plain 130 remains.
INSTANTIATE_TEST_SUITE_P(
    NeedMoreOrSettled, ParseKeyTest,
    testing::Values(ParseCase{"escape_may_go_on", "\x1b", true, {R::need_more, 0, {}}},
                    ParseCase{"escape_settled", "\x1b", false, {R::key, 1, {27, 0}}},
                    ParseCase{"csi_may_go_on", "\x1b[1;5", true, {R::need_more, 0, {}}},
                    ParseCase{"csi_settled", "\x1b[1;5", false, {R::key, 5, {0, 255}}},
                    ParseCase{"csi_then_more", "\x1b[Cx\x1b", true, {R::key, 3, {0, 77}}},
                    ParseCase{"csi_broken_off", "\x1b[1\x03", true, {R::key, 3, {0, 255}}},
                    ParseCase{"csi_introducer_settled", "\x1b[", false, {R::key, 2, {0, 0x1A}}},
                    ParseCase{"alt_prefix_settled", "\x1b\x1b[", false, {R::key, 2, {0, 1}}},
                    ParseCase{"utf8_may_go_on", "\xe9", true, {R::need_more, 0, {}}},
                    ParseCase{"utf8_settled", "\xe9", false, {R::key, 1, {130, 0}}},
                    ParseCase{"utf8_whole", "\xe2\x96\x88", true, {R::key, 3, {219, 0}}},
                    ParseCase{"alt_and_utf8", "\x1b\xc3\xa9", true, {R::key, 3, {130, 0}}},
                    ParseCase{"string_may_go_on", "\x1b]0;t\x1b", true, {R::need_more, 0, {}}},
                    ParseCase{"string_settled", "\x1b]0;t\x1b", false, {R::nothing, 6, {}}},
                    ParseCase{"string_ended",
                              "\x1b]0;t\x07"
                              "a",
                              true,
                              {R::nothing, 6, {}}},
                    ParseCase{"string_ended_by_a_sequence", "\x1b]0\x1bx", true, {R::nothing, 3, {}}},
                    ParseCase{"plain_byte", "a\x1b", true, {R::key, 1, {'a', 0}}}),
    case_name);

}  // namespace
