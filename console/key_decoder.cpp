#include "console/key_decoder.h"

#include "console/code_page_437.h"

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GREY_KEY_MARK = 0xE0;  // enhanced keyboards mark the grey keys so

// --- PC keys and their scan codes ---

enum class PcKey { home, up, page_up, left, right, end, down, page_down, insert, del,
                   f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12 };

struct PcKeyCodes {
  std::uint8_t normal, shift, ctrl, alt;
  bool grey;  // one of the separate cursor and editing keys
};

constexpr PcKeyCodes pc_key_codes(PcKey key) {
  switch (key) {
    case PcKey::home: return {0x47, 0x47, 0x77, 0x97, true};
    case PcKey::up: return {0x48, 0x48, 0x8D, 0x98, true};
    case PcKey::page_up: return {0x49, 0x49, 0x84, 0x99, true};
    case PcKey::left: return {0x4B, 0x4B, 0x73, 0x9B, true};
    case PcKey::right: return {0x4D, 0x4D, 0x74, 0x9D, true};
    case PcKey::end: return {0x4F, 0x4F, 0x75, 0x9F, true};
    case PcKey::down: return {0x50, 0x50, 0x91, 0xA0, true};
    case PcKey::page_down: return {0x51, 0x51, 0x76, 0xA1, true};
    case PcKey::insert: return {0x52, 0x52, 0x92, 0xA2, true};
    case PcKey::del: return {0x53, 0x53, 0x93, 0xA3, true};
    case PcKey::f11: return {0x85, 0x87, 0x89, 0x8B, false};
    case PcKey::f12: return {0x86, 0x88, 0x8A, 0x8C, false};
    default: {
      const auto offset = static_cast<std::uint8_t>(static_cast<int>(key) - static_cast<int>(PcKey::f1));
      return {static_cast<std::uint8_t>(0x3B + offset), static_cast<std::uint8_t>(0x54 + offset),
              static_cast<std::uint8_t>(0x5E + offset), static_cast<std::uint8_t>(0x68 + offset), false};
    }
  }
}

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
  const PcKeyCodes codes = pc_key_codes(key);
  if (modifiers.alt) return {0, codes.alt};
  const std::uint8_t character = codes.grey ? GREY_KEY_MARK : 0;
  if (modifiers.ctrl) return {character, codes.ctrl};
  if (modifiers.shift) return {character, codes.shift};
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
    {1, PcKey::home, {}},       {2, PcKey::insert, {}},    {3, PcKey::del, {}},
    {4, PcKey::end, {}},        {5, PcKey::page_up, {}},   {6, PcKey::page_down, {}},
    {7, PcKey::home, {}},       {8, PcKey::end, {}},       {11, PcKey::f1, {}},
    {12, PcKey::f2, {}},        {13, PcKey::f3, {}},       {14, PcKey::f4, {}},
    {15, PcKey::f5, {}},        {17, PcKey::f6, {}},       {18, PcKey::f7, {}},
    {19, PcKey::f8, {}},        {20, PcKey::f9, {}},       {21, PcKey::f10, {}},
    {23, PcKey::f11, {}},       {24, PcKey::f12, {}},      {25, PcKey::f3, SHIFT},
    {26, PcKey::f4, SHIFT},     {28, PcKey::f5, SHIFT},    {29, PcKey::f6, SHIFT},
    {31, PcKey::f7, SHIFT},     {32, PcKey::f8, SHIFT},    {33, PcKey::f9, SHIFT},
    {34, PcKey::f10, SHIFT},
};

// CSI x and SS3 x for a final byte x.
struct LetterKey {
  char final_byte;
  PcKey key;
  Modifiers modifiers;
};
constexpr LetterKey CSI_LETTER_KEYS[] = {
    {'A', PcKey::up, {}},    {'B', PcKey::down, {}},  {'C', PcKey::right, {}}, {'D', PcKey::left, {}},
    {'H', PcKey::home, {}},  {'F', PcKey::end, {}},   {'P', PcKey::f1, {}},    {'Q', PcKey::f2, {}},
    {'R', PcKey::f3, {}},    {'S', PcKey::f4, {}},    {'a', PcKey::up, SHIFT}, {'b', PcKey::down, SHIFT},
    {'c', PcKey::right, SHIFT}, {'d', PcKey::left, SHIFT},
};
constexpr LetterKey SS3_LETTER_KEYS[] = {
    {'A', PcKey::up, {}},   {'B', PcKey::down, {}},  {'C', PcKey::right, {}}, {'D', PcKey::left, {}},
    {'H', PcKey::home, {}}, {'F', PcKey::end, {}},   {'P', PcKey::f1, {}},    {'Q', PcKey::f2, {}},
    {'R', PcKey::f3, {}},   {'S', PcKey::f4, {}},    {'a', PcKey::up, CTRL},  {'b', PcKey::down, CTRL},
    {'c', PcKey::right, CTRL}, {'d', PcKey::left, CTRL},
};

template <std::size_t N>
const LetterKey* find_letter(const LetterKey (&table)[N], std::uint8_t final_byte) {
  for (const LetterKey& entry : table)
    if (static_cast<std::uint8_t>(entry.final_byte) == final_byte) return &entry;
  return nullptr;
}

// Alt with a key of the US layout arrives as ESC and that key's character;
// the PC reports the key's scan code. Shifted characters share their key's code.
std::uint8_t alt_scan_code(std::uint8_t character) {
  static constexpr const char* LETTERS = "qwertyuiop" "asdfghjkl" "zxcvbnm";
  static constexpr std::uint8_t LETTER_CODES[] = {
      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
      0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
      0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  struct Pair { char plain, shifted; std::uint8_t code; };
  static constexpr Pair KEYS[] = {
      {'1', '!', 0x78}, {'2', '@', 0x79}, {'3', '#', 0x7A}, {'4', '$', 0x7B}, {'5', '%', 0x7C},
      {'6', '^', 0x7D}, {'7', '&', 0x7E}, {'8', '*', 0x7F}, {'9', '(', 0x80}, {'0', ')', 0x81},
      {'-', '_', 0x82}, {'=', '+', 0x83}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27},
      {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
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

DecodeStep key_step(Keystroke key) { return {DecodeStep::Kind::key, key, false}; }
DecodeStep pending_step() { return {DecodeStep::Kind::pending, {}, false}; }
DecodeStep nothing_step() { return {DecodeStep::Kind::nothing, {}, false}; }
DecodeStep nothing_reprocess_step() { return {DecodeStep::Kind::nothing, {}, true}; }

}  // namespace

void KeyDecoder::start(State state) {
  state_ = state;
  if (state == State::csi) {
    parameters_.fill(0);
    parameter_count_ = 0;
    csi_bytes_ = 0;
    unusual_csi_ = false;
  } else if (state == State::ss3) {
    ss3_modifier_ = 0;
  } else if (state == State::ground) {
    alt_prefix_ = false;
  }
}

DecodeStep KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::ground: return feed_ground(byte);
    case State::escape: return feed_escape(byte);
    case State::csi: return feed_csi(byte);
    case State::ss3: return feed_ss3(byte);
    case State::linux_function_key: return feed_linux_function_key(byte);
    case State::utf8: return feed_utf8(byte);
  }
  return nothing_step();
}

DecodeStep KeyDecoder::finish() {
  const State state = state_;
  const bool alt_prefix = alt_prefix_;
  const int csi_bytes = csi_bytes_;
  start(State::ground);
  switch (state) {
    case State::ground: return nothing_step();
    case State::escape: return key_step(alt_prefix ? ALT_ESCAPE : ESCAPE_KEY);
    // ESC [ and ESC O with nothing after them are Alt+[ and Alt+O.
    case State::csi:
      if (csi_bytes == 0 && !alt_prefix) return key_step({0, alt_scan_code('[')});
      return nothing_step();
    case State::ss3:
      if (!alt_prefix && ss3_modifier_ == 0) return key_step({0, alt_scan_code('O')});
      return nothing_step();
    default: return nothing_step();
  }
}

DecodeStep KeyDecoder::feed_ground(std::uint8_t byte) {
  if (byte == ESC) {
    start(State::escape);
    return pending_step();
  }
  if (byte == 0x00) return key_step(CTRL_2);
  if (byte == 0x7F) return key_step(BACKSPACE);  // the terminal's Backspace
  if (byte < 0x80) return key_step(ordinary(byte));
  if (byte >= 0xC2 && byte <= 0xF4) {
    utf8_remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    code_point_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
    state_ = State::utf8;
    return pending_step();
  }
  return nothing_step();  // a stray continuation byte or an invalid lead
}

DecodeStep KeyDecoder::feed_escape(std::uint8_t byte) {
  if (byte == '[') {
    start(State::csi);
    return pending_step();
  }
  if (byte == 'O') {
    start(State::ss3);
    return pending_step();
  }
  if (alt_prefix_) {  // ESC ESC and then no sequence: Alt+Esc, and the byte is a key of its own
    start(State::ground);
    return {DecodeStep::Kind::key, ALT_ESCAPE, true};
  }
  if (byte == ESC) {
    alt_prefix_ = true;
    return pending_step();
  }
  start(State::ground);
  if (byte == ' ') return key_step(ordinary(' '));  // the PC's Alt+Space is a plain space
  if (byte >= 0x80) return nothing_reprocess_step();
  const std::uint8_t scan = alt_scan_code(byte);
  if (scan == 0) return nothing_step();
  return key_step({0, scan});
}

DecodeStep KeyDecoder::feed_csi(std::uint8_t byte) {
  if (byte == '[' && csi_bytes_ == 0) {  // the Linux console's F1 to F5: ESC [ [ A to E
    state_ = State::linux_function_key;
    return pending_step();
  }
  ++csi_bytes_;
  if (byte >= '0' && byte <= '9') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ <= MAX_PARAMETERS) {
      int& parameter = parameters_[parameter_count_ - 1];
      if (parameter < 10000) parameter = parameter * 10 + (byte - '0');
    }
    return pending_step();
  }
  if (byte == ';') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    ++parameter_count_;
    return pending_step();
  }
  if (byte >= 0x3A && byte <= 0x3F) {  // ':' and the private markers < = > ?
    unusual_csi_ = true;
    return pending_step();
  }
  if (byte == '$' && !unusual_csi_) return end_csi(byte);  // rxvt's Shift form
  if (byte >= 0x20 && byte <= 0x2F) {
    unusual_csi_ = true;
    return pending_step();
  }
  if (byte >= 0x40 && byte <= 0x7E) return end_csi(byte);
  // Not part of any sequence: drop what came so far, and start again with it.
  start(State::ground);
  return nothing_reprocess_step();
}

DecodeStep KeyDecoder::end_csi(std::uint8_t final_byte) {
  const Modifiers prefix = alt_prefix_ ? ALT : NO_MODIFIERS;
  const bool unusual = unusual_csi_ || parameter_count_ > MAX_PARAMETERS;
  const int first = parameter_count_ >= 1 ? parameters_[0] : 0;
  const int second = parameter_count_ >= 2 ? parameters_[1] : 0;
  start(State::ground);
  if (unusual) return nothing_step();

  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    Modifiers modifiers = prefix;
    if (final_byte == '~') modifiers = modifiers | xterm_modifiers(second);
    if (final_byte == '$') modifiers = modifiers | SHIFT;
    if (final_byte == '^') modifiers = modifiers | CTRL;
    if (final_byte == '@') modifiers = modifiers | CTRL | SHIFT;
    for (const NumberedKey& entry : NUMBERED_KEYS)
      if (entry.number == first) return key_step(pc_keystroke(entry.key, modifiers | entry.modifiers));
    return nothing_step();
  }
  if (final_byte == 'Z' && parameter_count_ == 0) return key_step(SHIFT_TAB);
  if (const LetterKey* entry = find_letter(CSI_LETTER_KEYS, final_byte))
    return key_step(pc_keystroke(entry->key, prefix | entry->modifiers | xterm_modifiers(second)));
  return nothing_step();
}

DecodeStep KeyDecoder::feed_ss3(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') {  // old xterm's ESC O 5 P
    if (ss3_modifier_ < 100) ss3_modifier_ = ss3_modifier_ * 10 + (byte - '0');
    return pending_step();
  }
  const Modifiers modifiers = (alt_prefix_ ? ALT : NO_MODIFIERS) | xterm_modifiers(ss3_modifier_);
  start(State::ground);
  if (byte == 'M') return key_step(ordinary(13));  // keypad Enter in application mode
  if (const LetterKey* entry = find_letter(SS3_LETTER_KEYS, byte))
    return key_step(pc_keystroke(entry->key, modifiers | entry->modifiers));
  if (byte >= 0x40 && byte <= 0x7E) return nothing_step();
  return nothing_reprocess_step();
}

DecodeStep KeyDecoder::feed_linux_function_key(std::uint8_t byte) {
  const Modifiers modifiers = alt_prefix_ ? ALT : NO_MODIFIERS;
  start(State::ground);
  if (byte >= 'A' && byte <= 'E')
    return key_step(pc_keystroke(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (byte - 'A')), modifiers));
  if (byte >= 0x20 && byte <= 0x7E) return nothing_step();
  return nothing_reprocess_step();
}

DecodeStep KeyDecoder::feed_utf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    start(State::ground);
    return nothing_reprocess_step();
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--utf8_remaining_ > 0) return pending_step();
  start(State::ground);
  const int cp437 = code_page_437_byte(code_point_);
  if (cp437 < 0) return nothing_step();
  return key_step(ordinary(static_cast<std::uint8_t>(cp437)));
}
