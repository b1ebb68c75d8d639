#include "console/key_decoder.h"

#include "console/code_page_437.h"

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GREY_KEY_MARK = 0xE0;  // enhanced keyboards mark the grey keys so

// --- PC keys and their scan codes ---

// clang-format off
enum class PcKey { home, up, page_up, left, right, end, down, page_down, insert, del,
                   f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, keypad_5 };
// clang-format on

// A key's scan code alone and with each modifier; 0 where the PC has none.
struct PcKeyCodes {
  std::uint8_t normal, shift, ctrl, alt;
  bool grey;                       // one of the separate cursor and editing keys
  std::uint8_t shifted_character;  // the character Shift gives instead of 0, if any
};

// In the order of PcKey. Keypad 5 with NumLock off: Shift makes it the
// digit, and Alt with a keypad key types a character code instead.
constexpr PcKeyCodes PC_KEY_CODES[] = {
    {0x47, 0x47, 0x77, 0x97, true, 0},                                         // Home
    {0x48, 0x48, 0x8D, 0x98, true, 0},                                         // Up
    {0x49, 0x49, 0x84, 0x99, true, 0},                                         // Page Up
    {0x4B, 0x4B, 0x73, 0x9B, true, 0},                                         // Left
    {0x4D, 0x4D, 0x74, 0x9D, true, 0},                                         // Right
    {0x4F, 0x4F, 0x75, 0x9F, true, 0},                                         // End
    {0x50, 0x50, 0x91, 0xA0, true, 0},                                         // Down
    {0x51, 0x51, 0x76, 0xA1, true, 0},                                         // Page Down
    {0x52, 0x52, 0x92, 0xA2, true, 0},                                         // Insert
    {0x53, 0x53, 0x93, 0xA3, true, 0},                                         // Delete
    {0x3B, 0x54, 0x5E, 0x68, false, 0},   {0x3C, 0x55, 0x5F, 0x69, false, 0},  // F1, F2
    {0x3D, 0x56, 0x60, 0x6A, false, 0},   {0x3E, 0x57, 0x61, 0x6B, false, 0},  // F3, F4
    {0x3F, 0x58, 0x62, 0x6C, false, 0},   {0x40, 0x59, 0x63, 0x6D, false, 0},  // F5, F6
    {0x41, 0x5A, 0x64, 0x6E, false, 0},   {0x42, 0x5B, 0x65, 0x6F, false, 0},  // F7, F8
    {0x43, 0x5C, 0x66, 0x70, false, 0},   {0x44, 0x5D, 0x67, 0x71, false, 0},  // F9, F10
    {0x85, 0x87, 0x89, 0x8B, false, 0},   {0x86, 0x88, 0x8A, 0x8C, false, 0},  // F11, F12
    {0x4C, 0x4C, 0x8F, 0x00, false, '5'},                                      // keypad 5
};
static_assert(std::size(PC_KEY_CODES) == static_cast<std::size_t>(PcKey::keypad_5) + 1);

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
  Modifiers operator|(Modifiers other) const {
    return {shift || other.shift, ctrl || other.ctrl, alt || other.alt};
  }
};
constexpr Modifiers NO_MODIFIERS{};
constexpr Modifiers SHIFT{true, false, false};
constexpr Modifiers CTRL{false, true, false};
constexpr Modifiers ALT{false, false, true};

// The BIOS gives Alt precedence over Ctrl, and Ctrl over Shift.
Keystroke pc_keystroke(PcKey key, Modifiers modifiers) {
  const PcKeyCodes& codes = PC_KEY_CODES[static_cast<std::size_t>(key)];
  if (modifiers.alt) return codes.alt != 0 ? Keystroke{0, codes.alt} : UNKNOWN_KEY;
  const std::uint8_t character = codes.grey ? GREY_KEY_MARK : 0;
  if (modifiers.ctrl) return {character, codes.ctrl};
  if (modifiers.shift)
    return {codes.shifted_character != 0 ? codes.shifted_character : character, codes.shift};
  return {character, codes.normal};
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Modifiers xterm_modifiers(int parameter) {
  if (parameter < 2) return NO_MODIFIERS;
  const int bits = parameter - 1;
  return {(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// --- Escape sequences as data ---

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
struct LetterKey {
  char final_byte;
  PcKey key;
  bool csi_only = false;  // no terminal sends it after SS3
};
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
    {'G', PcKey::keypad_5, true},
    // rxvt's modified arrows: Shift after CSI, Ctrl after SS3 (see modified_arrow_variant).
    {'a', PcKey::up},
    {'b', PcKey::down},
    {'c', PcKey::right},
    {'d', PcKey::left},
};

// The key of a final byte after CSI, or after SS3 when after_ss3.
const LetterKey* find_letter(std::uint8_t final_byte, bool after_ss3) {
  for (const LetterKey& entry : LETTER_KEYS)
    if (static_cast<std::uint8_t>(entry.final_byte) == final_byte && !(after_ss3 && entry.csi_only))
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

// Alt with a key of the US layout arrives as ESC and that key's character;
// the PC reports the key's scan code. Shifted characters share their key's code.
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
    default: return 0;
  }
}

constexpr Keystroke ordinary(std::uint8_t character) { return {character, 0}; }
constexpr Keystroke ESCAPE_KEY = ordinary(27);
constexpr Keystroke ALT_ESCAPE{0, 0x01};
constexpr Keystroke SHIFT_TAB{0, 0x0F};
constexpr Keystroke CTRL_2{0, 0x03};  // the NUL byte: Ctrl+2 (Ctrl+@, Ctrl+Space)
constexpr Keystroke BACKSPACE = ordinary(8);
constexpr std::uint8_t C1_CSI = 0x9B;  // CSI as one 8-bit byte
constexpr std::uint8_t BELL = 0x07;

// Esc and then a byte that starts no sequence: Alt and that key. Control
// bytes are Ctrl and a letter, with Alt: the letter's Alt key.
Keystroke alt_keystroke(std::uint8_t byte) {
  if (byte == ' ') return ordinary(' ');  // the PC's Alt+Space is a plain space
  if (const std::uint8_t scan = alt_scan_code(byte)) return {0, scan};
  if (byte >= 0x01 && byte <= 0x1A) return {0, alt_scan_code(static_cast<std::uint8_t>('a' + byte - 1))};
  return UNKNOWN_KEY;
}

// A character from U+0080 up as its code page 437 byte, or '?'.
Keystroke code_page_keystroke(char32_t character) {
  const int cp437 = code_page_437_byte(character);
  return cp437 < 0 ? NOT_IN_CODE_PAGE : ordinary(static_cast<std::uint8_t>(cp437));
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
    case 9: return {0, 0x94};        // Ctrl+Tab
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

// The character that a key gave, with the modifiers held, as the forms that
// say both report it: xterm's CSI 27 ; m ; k ~ ("modify other keys") and
// CSI k ; m u. k is the character's code point.
Keystroke modified_character(int character, Modifiers modifiers) {
  if (character >= 0xE000 && character <= 0xF8FF) return UNKNOWN_KEY;  // kitty's own function keys
  if (character < 0 || character > 0x10FFFF) return UNKNOWN_KEY;
  if (modifiers.alt) {
    if (character >= 0x80) return code_page_keystroke(static_cast<char32_t>(character));
    return alt_keystroke(static_cast<std::uint8_t>(character));
  }
  if (modifiers.ctrl) return ctrl_keystroke(character);
  if (character == 9 && modifiers.shift) return SHIFT_TAB;
  if (character == 127 || character == 8) return BACKSPACE;
  if (character < 0x80) return ordinary(static_cast<std::uint8_t>(character));
  return code_page_keystroke(static_cast<char32_t>(character));
}

// A byte that is not UTF-8 is taken as a Latin-1 character.
Keystroke latin1_keystroke(std::uint8_t byte) {
  if (byte < 0x80) return ordinary(byte);
  if (byte < 0xA0) return NOT_IN_CODE_PAGE;  // C1 controls are no characters
  return code_page_keystroke(byte);
}

bool is_utf8_lead(std::uint8_t byte) { return byte >= 0xC2 && byte <= 0xF4; }

// OSC, DCS, APC, PM and SOS: ESC and one of these.
bool starts_control_string(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

}  // namespace

// --- Output queue ---

void KeyDecoder::emit(Keystroke keystroke) {
  if (queue_count_ == QUEUE_SIZE) {  // never with a reader that takes keys between bytes
    queue_first_ = (queue_first_ + 1) % QUEUE_SIZE;
    --queue_count_;
  }
  queue_[(queue_first_ + queue_count_) % QUEUE_SIZE] = keystroke;
  ++queue_count_;
}

bool KeyDecoder::take(Keystroke& keystroke) {
  if (queue_count_ == 0) return false;
  keystroke = queue_[queue_first_];
  queue_first_ = (queue_first_ + 1) % QUEUE_SIZE;
  --queue_count_;
  return true;
}

void KeyDecoder::reset() {
  enter(State::ground);
  queue_first_ = 0;
  queue_count_ = 0;
}

// --- Sequence bookkeeping ---

void KeyDecoder::enter(State state) {
  state_ = state;
  if (state == State::csi) {
    parameters_.fill(0);
    parameter_count_ = 0;
    unusual_csi_ = false;
  } else if (state == State::ss3) {
    ss3_modifier_ = 0;
  } else if (state == State::control_string) {
    string_payload_ = false;
  } else if (state == State::ground) {
    kept_count_ = 0;
    overflowed_ = false;
  }
}

void KeyDecoder::begin(State state, std::uint8_t byte) {
  enter(State::ground);
  keep(byte);
  enter(state);
}

void KeyDecoder::keep(std::uint8_t byte) {
  if (kept_count_ < MAX_KEPT_BYTES) {
    kept_[kept_count_++] = byte;
  } else {
    overflowed_ = true;
  }
}

void KeyDecoder::finish_with(Keystroke keystroke) {
  enter(State::ground);
  emit(keystroke);
}

void KeyDecoder::finish_with_nothing() { enter(State::ground); }

void KeyDecoder::break_off(int breaking_byte) {
  const std::array<std::uint8_t, MAX_KEPT_BYTES> bytes = kept_;
  const std::size_t count = kept_count_;
  const bool overflowed = overflowed_;
  const bool in_string = state_ == State::control_string || state_ == State::control_string_escape;
  const bool string_had_payload = in_string && (string_payload_ || state_ == State::control_string_escape);
  // A CSI or SS3 sequence with bytes after its introducer was cut off: its
  // parameters are no keys (a digit among them could otherwise score).
  const bool cut_off_sequence =
      state_ == State::linux_function_key ||
      ((state_ == State::csi || state_ == State::ss3) && count > introducer_length());
  enter(State::ground);

  std::size_t next = 1;
  if (overflowed || cut_off_sequence) {
    emit(UNKNOWN_KEY);
    next = count;
  } else if (string_had_payload) {
    next = count;  // a control string cut off: still no keystroke
  } else if (bytes[0] == ESC && count == 1) {
    emit(ESCAPE_KEY);
  } else if (bytes[0] == ESC && bytes[1] == ESC) {
    emit(ALT_ESCAPE);
    next = 2;
  } else if (bytes[0] == ESC) {
    emit(alt_keystroke(bytes[1]));
    next = 2;
  } else {
    emit(latin1_keystroke(bytes[0]));  // a UTF-8 lead or an 8-bit CSI on its own
  }
  for (std::size_t i = next; i < count; ++i) feed(bytes[i]);
  if (breaking_byte != NO_BYTE) feed(static_cast<std::uint8_t>(breaking_byte));
}

void KeyDecoder::settle() {
  // The bytes decoded again may start a sequence of their own (a UTF-8 lead
  // and then 0x9B): each pass settles at least one byte.
  while (pending()) break_off(NO_BYTE);
}

// --- Decoding ---

void KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::ground: feed_ground(byte); return;
    case State::escape: feed_escape(byte); return;
    case State::csi: feed_csi(byte); return;
    case State::ss3: feed_ss3(byte); return;
    case State::linux_function_key: feed_linux_function_key(byte); return;
    case State::utf8: feed_utf8(byte); return;
    case State::control_string:
    case State::control_string_escape: feed_control_string(byte); return;
  }
}

void KeyDecoder::feed_ground(std::uint8_t byte) {
  if (byte == ESC) return begin(State::escape, byte);
  if (byte == C1_CSI) return begin(State::csi, byte);
  if (byte == 0x00) return emit(CTRL_2);
  if (byte == 0x7F) return emit(BACKSPACE);  // the terminal's Backspace
  if (byte < 0x80) return emit(ordinary(byte));
  if (is_utf8_lead(byte)) {
    utf8_remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    code_point_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
    return begin(State::utf8, byte);
  }
  emit(latin1_keystroke(byte));  // a stray continuation byte or a byte no UTF-8 has
}

void KeyDecoder::feed_escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    keep(byte);
    return enter(byte == '[' ? State::csi : State::ss3);
  }
  if (alt_prefix()) {  // ESC ESC and then no sequence: Alt+Esc, and the byte is a key of its own
    finish_with(ALT_ESCAPE);
    return feed(byte);
  }
  if (byte == ESC) return keep(byte);
  if (starts_control_string(byte)) {
    keep(byte);
    return enter(State::control_string);
  }
  if (byte >= 0x80) {  // Alt with a character outside ASCII: the character
    enter(State::ground);
    return feed(byte);
  }
  finish_with(alt_keystroke(byte));
}

std::size_t KeyDecoder::introducer_length() const {
  if (kept_[0] == C1_CSI) return 1;
  return alt_prefix() ? 3 : 2;  // ESC [ or ESC O, after another ESC for rxvt's Alt
}

void KeyDecoder::feed_csi(std::uint8_t byte) {
  // The Linux console's F1 to F5: ESC [ [ A to E.
  if (byte == '[' && kept_count_ == introducer_length() && kept_[0] == ESC) {
    keep(byte);
    return enter(State::linux_function_key);
  }
  if (byte >= '0' && byte <= '9') {
    keep(byte);
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ <= MAX_PARAMETERS) {
      int& parameter = parameters_[parameter_count_ - 1];
      if (parameter < 100000) parameter = parameter * 10 + (byte - '0');
    }
    return;
  }
  if (byte == ';') {
    keep(byte);
    if (parameter_count_ == 0) parameter_count_ = 1;
    ++parameter_count_;
    return;
  }
  if (byte >= 0x3A && byte <= 0x3F) {  // ':' and the private markers < = > ?
    keep(byte);
    unusual_csi_ = true;
    return;
  }
  if (byte == '$' && !unusual_csi_) return end_csi(byte);  // rxvt's Shift form
  if (byte >= 0x20 && byte <= 0x2F) {
    keep(byte);
    unusual_csi_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) return end_csi(byte);
  break_off(byte);  // not part of any sequence
}

void KeyDecoder::end_csi(std::uint8_t final_byte) {
  const Modifiers prefix = alt_prefix() ? ALT : NO_MODIFIERS;
  const bool unusual = unusual_csi_ || parameter_count_ > MAX_PARAMETERS;
  const int count = parameter_count_;
  const int first = count >= 1 ? parameters_[0] : 0;
  const int second = count >= 2 ? parameters_[1] : 0;
  if (unusual) return finish_with(UNKNOWN_KEY);

  if (final_byte == '~' && first == 27 && count == 3)
    return finish_with(modified_character(parameters_[2], prefix | xterm_modifiers(second)));
  if (final_byte == 'u' && (count == 1 || count == 2))
    return finish_with(modified_character(first, prefix | xterm_modifiers(second)));
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    Modifiers modifiers = prefix;
    if (final_byte == '~') modifiers = modifiers | xterm_modifiers(second);
    if (final_byte == '$') modifiers = modifiers | SHIFT;
    if (final_byte == '^') modifiers = modifiers | CTRL;
    if (final_byte == '@') modifiers = modifiers | CTRL | SHIFT;
    for (const NumberedKey& entry : NUMBERED_KEYS)
      if (entry.number == first) return finish_with(pc_keystroke(entry.key, modifiers | entry.modifiers));
    return finish_with(UNKNOWN_KEY);
  }
  if (final_byte == 'Z' && count == 0) return finish_with(SHIFT_TAB);
  if (count <= 1) {
    for (const StKey& entry : ST_KEYS)
      if (static_cast<std::uint8_t>(entry.final_byte) == final_byte && entry.parameter == first)
        return finish_with(pc_keystroke(entry.key, prefix | entry.modifiers));
  }
  if (const LetterKey* entry = find_letter(final_byte, false))
    return finish_with(pc_keystroke(
        entry->key, prefix | modified_arrow_variant(final_byte, SHIFT) | xterm_modifiers(second)));
  finish_with(UNKNOWN_KEY);
}

void KeyDecoder::feed_ss3(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') {  // old xterm's ESC O 5 P
    keep(byte);
    if (ss3_modifier_ < 100) ss3_modifier_ = ss3_modifier_ * 10 + (byte - '0');
    return;
  }
  if (byte < 0x40 || byte > 0x7E) return break_off(byte);
  const Modifiers modifiers = (alt_prefix() ? ALT : NO_MODIFIERS) | xterm_modifiers(ss3_modifier_);
  if (byte == 'M') return finish_with(ordinary(13));  // keypad Enter in application mode
  if (const LetterKey* entry = find_letter(byte, true))
    return finish_with(pc_keystroke(entry->key, modifiers | modified_arrow_variant(byte, CTRL)));
  finish_with(UNKNOWN_KEY);
}

void KeyDecoder::feed_linux_function_key(std::uint8_t byte) {
  const Modifiers modifiers = alt_prefix() ? ALT : NO_MODIFIERS;
  if (byte >= 'A' && byte <= 'E')
    return finish_with(
        pc_keystroke(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (byte - 'A')), modifiers));
  if (byte >= 0x20 && byte <= 0x7E) return finish_with(UNKNOWN_KEY);
  break_off(byte);
}

void KeyDecoder::feed_utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) return break_off(byte);
  keep(byte);
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--utf8_remaining_ == 0) end_utf8();
}

void KeyDecoder::end_utf8() {
  static constexpr char32_t SMALLEST_OF_LENGTH[] = {0, 0, 0x80, 0x800, 0x10000};
  const char32_t code_point = code_point_;
  const bool well_formed = code_point >= SMALLEST_OF_LENGTH[kept_count_] && code_point <= 0x10FFFF &&
                           !(code_point >= 0xD800 && code_point <= 0xDFFF);
  if (!well_formed) return break_off(NO_BYTE);  // overlong, a surrogate, or too large: Latin-1 bytes
  finish_with(code_page_keystroke(code_point));
}

// The payload is consumed up to BEL or ST (ESC \). An ESC followed by
// anything else ends the string and starts a sequence of its own.
void KeyDecoder::feed_control_string(std::uint8_t byte) {
  if (state_ == State::control_string_escape) {
    if (byte == '\\') return finish_with_nothing();
    begin(State::escape, ESC);
    return feed(byte);
  }
  if (byte == BELL) return finish_with_nothing();
  if (byte == ESC) return enter(State::control_string_escape);
  string_payload_ = true;
}
