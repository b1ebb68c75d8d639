#include "console/keyboard.h"

namespace {

constexpr std::uint8_t ENHANCED_PREFIX_1 = 0xE0;
constexpr std::uint8_t ENHANCED_PREFIX_2 = 0xF0;

KeyText one_byte(std::uint8_t byte) { return KeyText{static_cast<char>(byte)}; }

}  // namespace

KeyText key_text_of(Keystroke keystroke, bool enhanced_keyboard) {
  std::uint8_t character = keystroke.character;
  // The grey keys of an enhanced keyboard report 0xE0 or 0xF0 with their scan
  // code, and deliver what their keypad twins deliver. The terminal's decoder
  // already gives them as 0 and the scan code, so there this never acts; it
  // stays because it is the rule for any keystroke source that reports the
  // PC's own marks (the tests' fake keyboard does).
  if (enhanced_keyboard && keystroke.scan != 0 &&
      (character == ENHANCED_PREFIX_1 || character == ENHANCED_PREFIX_2))
    character = 0;
  if (character != 0) return one_byte(character);
  return KeyText{'\0', static_cast<char>(keystroke.scan)};  // a scan code of 0 is Ctrl+Break
}

KeyText Keyboard::poll_console_key() {
  Keystroke keystroke;
  if (!keys_->poll(keystroke)) return KeyText();
  return key_text_of(keystroke, enhanced_keyboard_);
}

KeyText Keyboard::wait_key() {
  if (!input_is_console_) {
    const int byte = bytes_->next_byte();
    if (byte == ByteSource::END) fatal_error(ErrorCode::input_past_end_of_file, FaultSite::wait_key);
    return one_byte(static_cast<std::uint8_t>(byte));
  }
  KeyText key = key_text_of(keys_->wait(), enhanced_keyboard_);
  if (key.size() == 2) key.resize(1);  // the scan code goes with the keystroke
  return key;
}

void Keyboard::discard_waiting() {
  if (input_is_console_) keys_->discard_waiting();
}

void Keyboard::wait_any_keystroke() {
  if (input_is_console_) keys_->wait();
}
