// The key decoder: a parse of the bytes at the front of the input into one
// PC keystroke. The parse looks at the first byte, then at the grammar of the
// sequence it starts (Esc and a character, CSI, SS3, the Linux console's
// function keys, UTF-8, control strings), and asks the tables below what the
// sequence's bytes stand for. A sequence that runs out of bytes needs more;
// told that no more will come, it stands for what it is.
//
// A new key goes in a table, not in the parse: a key the PC has but PcKey
// lacks gets its PcKey and its row of PC_KEY_CODES; the sequence that sends
// it gets a row in its family's table (LETTER_KEYS for CSI x and SS3 x,
// NUMBERED_KEYS for CSI n ~, ST_KEYS, KITTY_KEYPAD for kitty's code points).
// Then a row in tests/key_decoder_test.cpp, the sequence in
// fuzz/key_sequences.dict, and the key in the manual page's KEYS.

#include "console/key_decoder.h"

#include <algorithm>

#include "console/code_page_437.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t C1_CSI = 0x9B;  // CSI as one 8-bit byte
constexpr std::uint8_t BELL = 0x07;

constexpr Keystroke ordinary(std::uint8_t character) { return {character, 0}; }
constexpr Keystroke extended(std::uint8_t scan) { return {0, scan}; }

constexpr Keystroke ESCAPE_KEY = ordinary(27);
constexpr Keystroke ALT_ESCAPE = extended(0x01);
constexpr Keystroke SHIFT_TAB = extended(0x0F);
constexpr Keystroke CTRL_2 = extended(0x03);  // the NUL byte: Ctrl+2 (Ctrl+@, Ctrl+Space)
constexpr Keystroke BACKSPACE = ordinary(8);

// --- PC keys and what they report ---

// clang-format off
enum class PcKey { home, up, page_up, left, right, end, down, page_down, insert, del,
                   f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
                   keypad_7, keypad_8, keypad_9, keypad_4, keypad_5, keypad_6,
                   keypad_1, keypad_2, keypad_3, keypad_0, keypad_point,
                   keypad_slash, keypad_star, keypad_minus, keypad_plus, keypad_enter };
// clang-format on

// What a key reports alone and with each modifier; UNKNOWN_KEY where the PC
// reports nothing. The keypad's digit keys are listed as with NumLock off.
struct PcKeyCodes {
  PcKey key;
  Keystroke normal, shift, ctrl, alt;
};

// The keypad's digit keys report what their grey twins do, Shift makes them
// the digit, and Alt with one of them types a character code instead of a
// key. A row's place is its key's (checked below).
constexpr PcKeyCodes PC_KEY_CODES[] = {
    {PcKey::home, extended(0x47), extended(0x47), extended(0x77), extended(0x97)},
    {PcKey::up, extended(0x48), extended(0x48), extended(0x8D), extended(0x98)},
    {PcKey::page_up, extended(0x49), extended(0x49), extended(0x84), extended(0x99)},
    {PcKey::left, extended(0x4B), extended(0x4B), extended(0x73), extended(0x9B)},
    {PcKey::right, extended(0x4D), extended(0x4D), extended(0x74), extended(0x9D)},
    {PcKey::end, extended(0x4F), extended(0x4F), extended(0x75), extended(0x9F)},
    {PcKey::down, extended(0x50), extended(0x50), extended(0x91), extended(0xA0)},
    {PcKey::page_down, extended(0x51), extended(0x51), extended(0x76), extended(0xA1)},
    {PcKey::insert, extended(0x52), extended(0x52), extended(0x92), extended(0xA2)},
    {PcKey::del, extended(0x53), extended(0x53), extended(0x93), extended(0xA3)},
    {PcKey::f1, extended(0x3B), extended(0x54), extended(0x5E), extended(0x68)},
    {PcKey::f2, extended(0x3C), extended(0x55), extended(0x5F), extended(0x69)},
    {PcKey::f3, extended(0x3D), extended(0x56), extended(0x60), extended(0x6A)},
    {PcKey::f4, extended(0x3E), extended(0x57), extended(0x61), extended(0x6B)},
    {PcKey::f5, extended(0x3F), extended(0x58), extended(0x62), extended(0x6C)},
    {PcKey::f6, extended(0x40), extended(0x59), extended(0x63), extended(0x6D)},
    {PcKey::f7, extended(0x41), extended(0x5A), extended(0x64), extended(0x6E)},
    {PcKey::f8, extended(0x42), extended(0x5B), extended(0x65), extended(0x6F)},
    {PcKey::f9, extended(0x43), extended(0x5C), extended(0x66), extended(0x70)},
    {PcKey::f10, extended(0x44), extended(0x5D), extended(0x67), extended(0x71)},
    {PcKey::f11, extended(0x85), extended(0x87), extended(0x89), extended(0x8B)},
    {PcKey::f12, extended(0x86), extended(0x88), extended(0x8A), extended(0x8C)},
    {PcKey::keypad_7, extended(0x47), ordinary('7'), extended(0x77), UNKNOWN_KEY},
    {PcKey::keypad_8, extended(0x48), ordinary('8'), extended(0x8D), UNKNOWN_KEY},
    {PcKey::keypad_9, extended(0x49), ordinary('9'), extended(0x84), UNKNOWN_KEY},
    {PcKey::keypad_4, extended(0x4B), ordinary('4'), extended(0x73), UNKNOWN_KEY},
    {PcKey::keypad_5, extended(0x4C), ordinary('5'), extended(0x8F), UNKNOWN_KEY},
    {PcKey::keypad_6, extended(0x4D), ordinary('6'), extended(0x74), UNKNOWN_KEY},
    {PcKey::keypad_1, extended(0x4F), ordinary('1'), extended(0x75), UNKNOWN_KEY},
    {PcKey::keypad_2, extended(0x50), ordinary('2'), extended(0x91), UNKNOWN_KEY},
    {PcKey::keypad_3, extended(0x51), ordinary('3'), extended(0x76), UNKNOWN_KEY},
    {PcKey::keypad_0, extended(0x52), ordinary('0'), extended(0x92), UNKNOWN_KEY},
    {PcKey::keypad_point, extended(0x53), ordinary('.'), extended(0x93), UNKNOWN_KEY},
    {PcKey::keypad_slash, ordinary('/'), ordinary('/'), extended(0x95), extended(0xA4)},
    {PcKey::keypad_star, ordinary('*'), ordinary('*'), extended(0x96), extended(0x37)},
    {PcKey::keypad_minus, ordinary('-'), ordinary('-'), extended(0x8E), extended(0x4A)},
    {PcKey::keypad_plus, ordinary('+'), ordinary('+'), extended(0x90), extended(0x4E)},
    {PcKey::keypad_enter, ordinary(13), ordinary(13), ordinary(10), extended(0xA6)},
};
constexpr bool each_row_in_its_keys_place() {
  for (std::size_t i = 0; i < std::size(PC_KEY_CODES); ++i)
    if (static_cast<std::size_t>(PC_KEY_CODES[i].key) != i) return false;
  return std::size(PC_KEY_CODES) == static_cast<std::size_t>(PcKey::keypad_enter) + 1;
}
static_assert(each_row_in_its_keys_place(), "PC_KEY_CODES has one row for each PcKey, in its order");

// The keys NumLock turns into digits.
bool has_num_lock(PcKey key) { return key >= PcKey::keypad_7 && key <= PcKey::keypad_point; }

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
  constexpr Modifiers operator|(Modifiers other) const {
    return {shift || other.shift, ctrl || other.ctrl, alt || other.alt};
  }
};
constexpr Modifiers NO_MODIFIERS{};
constexpr Modifiers SHIFT{true, false, false};
constexpr Modifiers CTRL{false, true, false};
constexpr Modifiers ALT{false, false, true};

// The BIOS gives Alt precedence over Ctrl, and Ctrl over Shift. With NumLock
// on, Shift turns a keypad digit back into its grey key's code.
Keystroke pc_keystroke(PcKey key, Modifiers modifiers, bool num_lock = false) {
  const PcKeyCodes& codes = PC_KEY_CODES[static_cast<std::size_t>(key)];
  if (modifiers.alt) return codes.alt;
  if (modifiers.ctrl) return codes.ctrl;
  const bool shifted = num_lock && has_num_lock(key) ? !modifiers.shift : modifiers.shift;
  return shifted ? codes.shift : codes.normal;
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta). kitty
// adds 64 for CapsLock and 128 for NumLock, which change no key here.
Modifiers xterm_modifiers(int parameter) {
  if (parameter < 2) return NO_MODIFIERS;
  const int bits = parameter - 1;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// --- Characters ---

// Alt with a key of the US layout arrives as ESC and that key's character;
// the PC reports the key's scan code. Shifted characters share their key's
// code.
std::uint8_t alt_scan_code(std::uint8_t character) {
  static constexpr const char* LETTERS =
      "qwertyuiop"
      "asdfghjkl"
      "zxcvbnm";
  static constexpr std::uint8_t LETTER_CODES[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                                  0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                                  0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  struct Pair {
    char plain, shifted;
    std::uint8_t code;
  };
  static constexpr Pair KEYS[] = {{'1', '!', 0x78}, {'2', '@', 0x79},  {'3', '#', 0x7A}, {'4', '$', 0x7B},
                                  {'5', '%', 0x7C}, {'6', '^', 0x7D},  {'7', '&', 0x7E}, {'8', '*', 0x7F},
                                  {'9', '(', 0x80}, {'0', ')', 0x81},  {'-', '_', 0x82}, {'=', '+', 0x83},
                                  {'[', '{', 0x1A}, {']', '}', 0x1B},  {';', ':', 0x27}, {'\'', '"', 0x28},
                                  {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
                                  {'/', '?', 0x35}};
  const char lower = (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a')
                                                            : static_cast<char>(character);
  for (int i = 0; LETTERS[i] != '\0'; ++i)
    if (LETTERS[i] == lower) return LETTER_CODES[i];
  for (const Pair& key : KEYS)
    if (key.plain == lower || key.shifted == lower) return key.code;
  switch (character) {
    case 0x7F:
    case 0x08: return 0x0E;  // Alt+Backspace
    case 0x0D: return 0x1C;  // Alt+Enter
    case 0x09: return 0xA5;  // Alt+Tab
    case 0x1B: return 0x01;  // Alt+Esc
    default: return 0;
  }
}

// Esc and then a byte that starts no sequence: Alt and that key. Control
// bytes are Ctrl and a letter, with Alt: the letter's Alt key.
Keystroke alt_keystroke(std::uint8_t byte) {
  if (byte == ' ') return ordinary(' ');  // the PC's Alt+Space is a plain space
  if (const std::uint8_t scan = alt_scan_code(byte)) return extended(scan);
  if (byte >= 0x01 && byte <= 0x1A) return extended(alt_scan_code(static_cast<std::uint8_t>('a' + byte - 1)));
  return UNKNOWN_KEY;
}

// A character from U+0080 up as its code page 437 byte, or '?'.
Keystroke code_page_keystroke(char32_t character) {
  const int cp437 = code_page_437_byte(character);
  return cp437 < 0 ? NOT_IN_CODE_PAGE : ordinary(static_cast<std::uint8_t>(cp437));
}

// A byte that is not UTF-8 is taken as a Latin-1 character.
Keystroke latin1_keystroke(std::uint8_t byte) {
  if (byte < 0x80) return ordinary(byte);
  if (byte < 0xA0) return NOT_IN_CODE_PAGE;  // C1 controls are no characters
  return code_page_keystroke(byte);
}

// Ctrl with a key that gives a character: what the PC reports, or
// UNKNOWN_KEY where it reports nothing.
Keystroke ctrl_keystroke(int character) {
  if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z'))
    return ordinary(static_cast<std::uint8_t>(character & 0x1F));
  switch (character) {
    case 13: return ordinary(10);  // Ctrl+Enter
    case 8:
    case 127: return ordinary(127);  // Ctrl+Backspace
    case 9: return extended(0x94);   // Ctrl+Tab
    case 27: return ESCAPE_KEY;
    case ' ': return ordinary(' ');
    case '2':
    case '@': return CTRL_2;
    case '6':
    case '^': return ordinary(0x1E);
    case '-':
    case '_': return ordinary(0x1F);
    case '[': return ordinary(0x1B);
    case '\\': return ordinary(0x1C);
    case ']': return ordinary(0x1D);
    default: return UNKNOWN_KEY;
  }
}

// kitty's keypad, as the private-use code points of its keyboard protocol:
// the digits and the point with NumLock on, their grey keys' names with it off.
struct KittyKeypadKey {
  int code_point;
  PcKey key;
  bool num_lock;
};
constexpr KittyKeypadKey KITTY_KEYPAD[] = {
    {57399, PcKey::keypad_0, true},     {57400, PcKey::keypad_1, true},
    {57401, PcKey::keypad_2, true},     {57402, PcKey::keypad_3, true},
    {57403, PcKey::keypad_4, true},     {57404, PcKey::keypad_5, true},
    {57405, PcKey::keypad_6, true},     {57406, PcKey::keypad_7, true},
    {57407, PcKey::keypad_8, true},     {57408, PcKey::keypad_9, true},
    {57409, PcKey::keypad_point, true}, {57410, PcKey::keypad_slash, false},
    {57411, PcKey::keypad_star, false}, {57412, PcKey::keypad_minus, false},
    {57413, PcKey::keypad_plus, false}, {57414, PcKey::keypad_enter, false},
    {57417, PcKey::keypad_4, false},    {57418, PcKey::keypad_6, false},
    {57419, PcKey::keypad_8, false},    {57420, PcKey::keypad_2, false},
    {57421, PcKey::keypad_9, false},    {57422, PcKey::keypad_3, false},
    {57423, PcKey::keypad_7, false},    {57424, PcKey::keypad_1, false},
    {57425, PcKey::keypad_0, false},    {57426, PcKey::keypad_point, false},
    {57427, PcKey::keypad_5, false},
};

// The character that a key gave, with the modifiers held, as the forms that
// say both report it: xterm's CSI 27 ; m ; k ~ ("modify other keys") and
// CSI k ; m u. k is the character's code point.
Keystroke modified_character(int character, Modifiers modifiers) {
  for (const KittyKeypadKey& entry : KITTY_KEYPAD)
    if (entry.code_point == character) return pc_keystroke(entry.key, modifiers, entry.num_lock);
  if (character >= 0xE000 && character <= 0xF8FF) return UNKNOWN_KEY;  // kitty's other own keys
  if (character < 0 || character > 0x10FFFF) return UNKNOWN_KEY;
  if (modifiers.alt) {
    if (character >= 0x80) return code_page_keystroke(static_cast<char32_t>(character));
    return alt_keystroke(static_cast<std::uint8_t>(character));
  }
  if (modifiers.ctrl) return ctrl_keystroke(character);
  if (character == 9 && modifiers.shift) return SHIFT_TAB;
  if (character == 127 || character == 8) return BACKSPACE;
  if (character == 0) return CTRL_2;  // as the NUL byte; 0 0 would be Ctrl+Break
  if (character < 0x80) return ordinary(static_cast<std::uint8_t>(character));
  return code_page_keystroke(static_cast<char32_t>(character));
}

// --- CSI sequences ---

struct CsiSequence {
  static constexpr int MAX_PARAMETERS = 4;
  static constexpr int LARGEST_PARAMETER = 9999999;  // past every table and every code point

  std::array<int, MAX_PARAMETERS> parameters{};  // 0 where not given
  int count = 0;
  bool unusual = false;  // private markers, sub-parameters, intermediates
  Modifiers prefix;      // rxvt's Alt: the sequence came after another ESC

  void add_digit(int digit) {
    if (count == 0) count = 1;
    if (count > MAX_PARAMETERS) return;
    int& parameter = parameters[static_cast<std::size_t>(count - 1)];
    parameter = std::min(parameter * 10 + digit, LARGEST_PARAMETER);
  }
  void next_parameter() { count = (count == 0 ? 1 : count) + 1; }
  int first() const { return parameters[0]; }
  // The modifiers its second parameter gives, with the prefix's.
  Modifiers modifiers() const { return prefix | xterm_modifiers(parameters[1]); }
};

// CSI n ~ (and rxvt's CSI n $, CSI n ^, CSI n @).
struct NumberedKey {
  int number;
  PcKey key;
  Modifiers modifiers;  // rxvt sends Shift+F3 to Shift+F10 as F13 to F20
};
constexpr NumberedKey NUMBERED_KEYS[] = {
    {1, PcKey::home, {}},    {2, PcKey::insert, {}},    {3, PcKey::del, {}},    {4, PcKey::end, {}},
    {5, PcKey::page_up, {}}, {6, PcKey::page_down, {}}, {7, PcKey::home, {}},   {8, PcKey::end, {}},
    {11, PcKey::f1, {}},     {12, PcKey::f2, {}},       {13, PcKey::f3, {}},    {14, PcKey::f4, {}},
    {15, PcKey::f5, {}},     {17, PcKey::f6, {}},       {18, PcKey::f7, {}},    {19, PcKey::f8, {}},
    {20, PcKey::f9, {}},     {21, PcKey::f10, {}},      {23, PcKey::f11, {}},   {24, PcKey::f12, {}},
    {25, PcKey::f3, SHIFT},  {26, PcKey::f4, SHIFT},    {28, PcKey::f5, SHIFT}, {29, PcKey::f6, SHIFT},
    {31, PcKey::f7, SHIFT},  {32, PcKey::f8, SHIFT},    {33, PcKey::f9, SHIFT}, {34, PcKey::f10, SHIFT},
};

// CSI x and SS3 x for a final byte x. Keypad 5 with NumLock off is E (xterm,
// VTE, kitty, konsole, st, mlterm after CSI; tmux and screen after SS3),
// and rxvt's is CSI G.
enum class SentAfter { csi_and_ss3, csi, ss3 };
struct LetterKey {
  char final_byte;
  PcKey key;
  SentAfter sent_after = SentAfter::csi_and_ss3;
  bool num_lock = false;  // a keypad key, as with NumLock on
};
// The keypad in application mode (DECKPAM), SS3 and a letter. The terminal
// sends it so whatever NumLock says; it is the PC's keypad with NumLock on.
constexpr LetterKey application_keypad(char final_byte, PcKey key) {
  return {final_byte, key, SentAfter::ss3, true};
}
constexpr LetterKey LETTER_KEYS[] = {
    {'A', PcKey::up},
    {'B', PcKey::down},
    {'C', PcKey::right},
    {'D', PcKey::left},
    {'H', PcKey::home},
    {'F', PcKey::end},
    {'P', PcKey::f1},
    {'Q', PcKey::f2},
    {'R', PcKey::f3},
    {'S', PcKey::f4},
    {'E', PcKey::keypad_5},
    {'G', PcKey::keypad_5, SentAfter::csi},
    // rxvt's modified arrows: Shift after CSI, Ctrl after SS3 (see modified_arrow_variant).
    {'a', PcKey::up},
    {'b', PcKey::down},
    {'c', PcKey::right},
    {'d', PcKey::left},
    application_keypad('p', PcKey::keypad_0),
    application_keypad('q', PcKey::keypad_1),
    application_keypad('r', PcKey::keypad_2),
    application_keypad('s', PcKey::keypad_3),
    application_keypad('t', PcKey::keypad_4),
    application_keypad('u', PcKey::keypad_5),
    application_keypad('v', PcKey::keypad_6),
    application_keypad('w', PcKey::keypad_7),
    application_keypad('x', PcKey::keypad_8),
    application_keypad('y', PcKey::keypad_9),
    application_keypad('n', PcKey::keypad_point),
    application_keypad('o', PcKey::keypad_slash),
    application_keypad('j', PcKey::keypad_star),
    application_keypad('m', PcKey::keypad_minus),
    application_keypad('k', PcKey::keypad_plus),
    application_keypad('M', PcKey::keypad_enter),
};

// The key of a final byte after CSI, or after SS3 when after_ss3.
const LetterKey* find_letter(std::uint8_t final_byte, bool after_ss3) {
  const SentAfter not_sent = after_ss3 ? SentAfter::csi : SentAfter::ss3;
  for (const LetterKey& entry : LETTER_KEYS)
    if (static_cast<std::uint8_t>(entry.final_byte) == final_byte && entry.sent_after != not_sent)
      return &entry;
  return nullptr;
}

// The variants terminals differ in, folded onto one form: rxvt sends its
// modified arrows as lower-case final bytes, Shift after CSI, Ctrl after SS3.
Modifiers modified_arrow_variant(std::uint8_t final_byte, Modifiers for_lower_case) {
  return final_byte >= 'a' && final_byte <= 'd' ? for_lower_case : NO_MODIFIERS;
}

// st's own editing keys, CSI with at most one parameter (0: none). Its bare
// CSI P is Delete; with parameters, CSI P stays xterm's modified F1.
struct StKey {
  char final_byte;
  int parameter;
  PcKey key;
  Modifiers modifiers;
};
constexpr StKey ST_KEYS[] = {
    {'h', 4, PcKey::insert, {}},  {'l', 4, PcKey::insert, SHIFT}, {'L', 0, PcKey::insert, CTRL},
    {'P', 0, PcKey::del, {}},     {'K', 2, PcKey::del, SHIFT},    {'M', 0, PcKey::del, CTRL},
    {'J', 2, PcKey::home, SHIFT}, {'K', 0, PcKey::end, SHIFT},    {'J', 0, PcKey::end, CTRL},
};

// VT220's numbered keys, with the modifiers the final byte or the second
// parameter gives.
Keystroke numbered_key(const CsiSequence& csi, Modifiers modifiers) {
  for (const NumberedKey& entry : NUMBERED_KEYS)
    if (entry.number == csi.first()) return pc_keystroke(entry.key, csi.prefix | modifiers | entry.modifiers);
  return UNKNOWN_KEY;
}

// CSI n ; m ~, and xterm's "modify other keys" CSI 27 ; m ; k ~.
Keystroke tilde_key(const CsiSequence& csi, Modifiers) {
  if (csi.first() == 27 && csi.count == 3) return modified_character(csi.parameters[2], csi.modifiers());
  return numbered_key(csi, xterm_modifiers(csi.parameters[1]));
}

// CSI k u and CSI k ; m u.
Keystroke character_key(const CsiSequence& csi, Modifiers) {
  if (csi.count != 1 && csi.count != 2) return UNKNOWN_KEY;
  return modified_character(csi.first(), csi.modifiers());
}

Keystroke back_tab_key(const CsiSequence& csi, Modifiers) { return csi.count == 0 ? SHIFT_TAB : UNKNOWN_KEY; }

// What a final byte makes of the sequence's parameters; the final bytes not
// listed are letter keys (letter_key).
struct CsiFinalByte {
  char final_byte;
  Keystroke (*key)(const CsiSequence&, Modifiers);
  Modifiers modifiers;  // what the final byte itself says
};
// clang-format off
constexpr CsiFinalByte CSI_FINAL_BYTES[] = {
    {'~', tilde_key, {}},
    {'$', numbered_key, SHIFT},  // rxvt's modified numbered keys
    {'^', numbered_key, CTRL},
    {'@', numbered_key, CTRL | SHIFT},
    {'u', character_key, {}},
    {'Z', back_tab_key, {}},
};
// clang-format on

// st's editing keys, then the cursor, function and keypad keys.
Keystroke letter_key(const CsiSequence& csi, std::uint8_t final_byte) {
  if (csi.count <= 1) {
    for (const StKey& entry : ST_KEYS)
      if (static_cast<std::uint8_t>(entry.final_byte) == final_byte && entry.parameter == csi.first())
        return pc_keystroke(entry.key, csi.prefix | entry.modifiers);
  }
  if (const LetterKey* entry = find_letter(final_byte, false))
    return pc_keystroke(entry->key, csi.modifiers() | modified_arrow_variant(final_byte, SHIFT),
                        entry->num_lock);
  return UNKNOWN_KEY;
}

Keystroke csi_key(const CsiSequence& csi, std::uint8_t final_byte) {
  if (csi.unusual || csi.count > CsiSequence::MAX_PARAMETERS) return UNKNOWN_KEY;
  for (const CsiFinalByte& entry : CSI_FINAL_BYTES)
    if (static_cast<std::uint8_t>(entry.final_byte) == final_byte) return entry.key(csi, entry.modifiers);
  return letter_key(csi, final_byte);
}

// --- The parse ---

constexpr KeyParse need_more() { return {KeyParse::Result::need_more, 0, {}}; }
constexpr KeyParse key(std::size_t length, Keystroke keystroke) {
  return {KeyParse::Result::key, length, keystroke};
}
constexpr KeyParse nothing(std::size_t length) { return {KeyParse::Result::nothing, length, {}}; }

// A CSI or SS3 sequence that ends after `length` bytes without its final
// byte: with bytes after its introducer it is one unknown key; its
// introducer alone is the key of its first bytes (the rest are parsed anew).
KeyParse cut_off(Bytes bytes, std::size_t introducer_length, std::size_t length) {
  if (length > introducer_length) return key(length, UNKNOWN_KEY);
  if (bytes[0] == C1_CSI) return key(1, latin1_keystroke(C1_CSI));
  if (bytes[1] == ESC) return key(2, ALT_ESCAPE);  // ESC ESC [: Alt+Esc, and then [
  return key(2, alt_keystroke(bytes[1]));          // ESC [ is Alt+[, ESC O is Alt+O
}

// The Linux console's F1 to F5: ESC [ [ A to E. `at` is the letter's place.
KeyParse parse_linux_function_key(Bytes bytes, std::size_t at, Modifiers prefix, bool more_may_come) {
  if (bytes.size() == at) return more_may_come ? need_more() : key(at, UNKNOWN_KEY);
  const std::uint8_t byte = bytes[at];
  if (byte >= 'A' && byte <= 'E')
    return key(at + 1, pc_keystroke(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (byte - 'A')), prefix));
  if (byte >= 0x20 && byte <= 0x7E) return key(at + 1, UNKNOWN_KEY);
  return key(at, UNKNOWN_KEY);
}

// Parameters, then intermediates, then a final byte from @ to ~.
KeyParse parse_csi(Bytes bytes, std::size_t introducer_length, Modifiers prefix, bool more_may_come) {
  if (bytes[0] == ESC && bytes.size() > introducer_length && bytes[introducer_length] == '[')
    return parse_linux_function_key(bytes, introducer_length + 1, prefix, more_may_come);
  CsiSequence csi;
  csi.prefix = prefix;
  for (std::size_t i = introducer_length; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      csi.add_digit(byte - '0');
    } else if (byte == ';') {
      csi.next_parameter();
    } else if (byte >= 0x3A && byte <= 0x3F) {  // ':' and the private markers < = > ?
      csi.unusual = true;
    } else if (byte == '$' && !csi.unusual) {  // rxvt's Shift form ends here
      return key(i + 1, csi_key(csi, byte));
    } else if (byte >= 0x20 && byte <= 0x2F) {
      csi.unusual = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      return key(i + 1, csi_key(csi, byte));
    } else {
      return cut_off(bytes, introducer_length, i);  // a byte no sequence has
    }
  }
  return more_may_come ? need_more() : cut_off(bytes, introducer_length, bytes.size());
}

// SS3 and a final byte, with old xterm's modifier between them (ESC O 5 P).
// No modifier has more than three digits.
KeyParse parse_ss3(Bytes bytes, std::size_t introducer_length, Modifiers prefix, bool more_may_come) {
  static constexpr std::size_t MAX_MODIFIER_DIGITS = 3;
  int modifier = 0;
  for (std::size_t i = introducer_length; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      if (i - introducer_length < MAX_MODIFIER_DIGITS) modifier = modifier * 10 + (byte - '0');
      continue;
    }
    if (byte < 0x40 || byte > 0x7E) return cut_off(bytes, introducer_length, i);
    const LetterKey* entry = find_letter(byte, true);
    if (entry == nullptr || i - introducer_length > MAX_MODIFIER_DIGITS) return key(i + 1, UNKNOWN_KEY);
    const Modifiers modifiers = prefix | xterm_modifiers(modifier) | modified_arrow_variant(byte, CTRL);
    return key(i + 1, pc_keystroke(entry->key, modifiers, entry->num_lock));
  }
  return more_may_come ? need_more() : cut_off(bytes, introducer_length, bytes.size());
}

// OSC, DCS, APC, PM and SOS: ESC and one of these.
bool starts_control_string(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// The payload is consumed up to BEL or ST (ESC \). An ESC followed by
// anything else ends the string and starts a sequence of its own.
KeyParse parse_control_string(Bytes bytes, bool more_may_come) {
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (bytes[i] == BELL) return nothing(i + 1);
    if (bytes[i] != ESC) continue;
    if (i + 1 == bytes.size()) break;  // perhaps the start of ST
    return bytes[i + 1] == '\\' ? nothing(i + 2) : nothing(i);
  }
  if (more_may_come) return need_more();
  if (bytes.size() == 2) return key(2, alt_keystroke(bytes[1]));  // the introducer alone: Alt and its key
  return nothing(bytes.size());                                   // a string cut off: still no keystroke
}

bool is_utf8_lead(std::uint8_t byte) { return byte >= 0xC2 && byte <= 0xF4; }

// A UTF-8 character; a lead byte without its continuation bytes, or an
// ill-formed one (overlong, a surrogate, too large), is its Latin-1 character.
KeyParse parse_utf8(Bytes bytes, bool more_may_come) {
  static constexpr char32_t SMALLEST_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
  const std::uint8_t lead = bytes[0];
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t code_point = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
  const KeyParse lead_alone = key(1, latin1_keystroke(lead));
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return more_may_come ? need_more() : lead_alone;
    if ((bytes[i] & 0xC0) != 0x80) return lead_alone;
    code_point = (code_point << 6) | (bytes[i] & 0x3F);
  }
  const bool well_formed = code_point >= SMALLEST_OF_LENGTH[length] && code_point <= 0x10FFFF &&
                           !(code_point >= 0xD800 && code_point <= 0xDFFF);
  if (!well_formed) return lead_alone;
  // xterm's Alt+Esc with eight-bit input: Esc with its high bit set, U+009B,
  // a C1 control that nobody types.
  if (code_point == C1_CSI) return key(length, ALT_ESCAPE);
  return key(length, code_page_keystroke(code_point));
}

// A parse of bytes after one more byte in front of them.
KeyParse one_byte_longer(KeyParse parse) {
  if (parse.result != KeyParse::Result::need_more) ++parse.length;
  return parse;
}

// ESC ESC: rxvt's Alt before a CSI or SS3 sequence, or Alt+Esc.
KeyParse parse_alt_prefix(Bytes bytes, bool more_may_come) {
  if (bytes.size() == 2) return more_may_come ? need_more() : key(2, ALT_ESCAPE);
  if (bytes[2] == '[') return parse_csi(bytes, 3, ALT, more_may_come);
  if (bytes[2] == 'O') return parse_ss3(bytes, 3, ALT, more_may_come);
  return key(2, ALT_ESCAPE);
}

KeyParse parse_escape(Bytes bytes, bool more_may_come) {
  if (bytes.size() == 1) return more_may_come ? need_more() : key(1, ESCAPE_KEY);
  const std::uint8_t second = bytes[1];
  if (second == '[') return parse_csi(bytes, 2, NO_MODIFIERS, more_may_come);
  if (second == 'O') return parse_ss3(bytes, 2, NO_MODIFIERS, more_may_come);
  if (second == ESC) return parse_alt_prefix(bytes, more_may_come);
  if (starts_control_string(second)) return parse_control_string(bytes, more_may_come);
  // Alt with a character outside ASCII: the character.
  if (second >= 0x80) return one_byte_longer(parse_key(bytes.subspan(1), more_may_come));
  return key(2, alt_keystroke(second));
}

}  // namespace

KeyParse parse_key(Bytes bytes, bool more_may_come) {
  const std::uint8_t first = bytes[0];
  if (first == ESC) return parse_escape(bytes, more_may_come);
  if (first == C1_CSI) return parse_csi(bytes, 1, NO_MODIFIERS, more_may_come);
  if (is_utf8_lead(first)) return parse_utf8(bytes, more_may_come);
  if (first == 0x00) return key(1, CTRL_2);
  if (first == 0x7F) return key(1, BACKSPACE);  // the terminal's Backspace
  return key(1, latin1_keystroke(first));       // ASCII, a stray continuation byte, or a byte no UTF-8 has
}

// --- The decoder ---

KeyParse KeyDecoder::parse_front() const {
  if (settled_count_ > 0) return parse_key(Bytes(bytes_.data(), settled_count_), false);
  return parse_key(Bytes(bytes_.data(), count_), true);
}

void KeyDecoder::drop_front(std::size_t length) {
  std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(length),
            bytes_.begin() + static_cast<std::ptrdiff_t>(count_), bytes_.begin());
  count_ -= length;
  settled_count_ = settled_count_ > length ? settled_count_ - length : 0;
  overlong_ = false;
}

void KeyDecoder::feed(std::uint8_t byte) {
  if (count_ == CAPACITY) {
    const KeyParse front = parse_front();
    if (front.result != KeyParse::Result::need_more) {
      drop_front(front.length);  // never with a reader that takes keys between bytes
    } else {
      // One sequence fills the buffer: a CSI's or SS3's parameters, or a
      // control string's payload. Its middle says nothing the parse still
      // needs: the byte before the last goes, and the sequence is unknown.
      bytes_[CAPACITY - 2] = bytes_[CAPACITY - 1];
      --count_;
      overlong_ = true;
    }
  }
  bytes_[count_++] = byte;
}

bool KeyDecoder::take(Keystroke& keystroke) {
  while (count_ > 0) {
    const KeyParse front = parse_front();
    if (front.result == KeyParse::Result::need_more) return false;
    const bool overlong = overlong_;
    drop_front(front.length);
    if (front.result == KeyParse::Result::key) {
      keystroke = overlong ? UNKNOWN_KEY : front.key;
      return true;
    }
  }
  return false;
}

bool KeyDecoder::pending() const { return count_ > 0 && parse_front().result == KeyParse::Result::need_more; }

void KeyDecoder::reset() {
  count_ = 0;
  settled_count_ = 0;
  overlong_ = false;
}
