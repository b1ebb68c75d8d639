#include "console/keyboard.h"

namespace {

KeyText one_byte(std::uint8_t byte) { return KeyText{static_cast<char>(byte)}; }

}  // namespace

KeyText key_text_of(Keystroke keystroke) {
  if (keystroke.character != 0) return one_byte(keystroke.character);
  return KeyText{'\0', static_cast<char>(keystroke.scan)};  // a scan code of 0 is Ctrl+Break
}

KeyText Keyboard::poll_console_key() {
  Keystroke keystroke;
  if (!keys_->poll(keystroke)) return KeyText();
  return key_text_of(keystroke);
}

KeyText Keyboard::wait_key() {
  if (!input_is_console_) {
    const int byte = bytes_->next_byte();
    if (byte == ByteSource::END) fatal_error(ErrorCode::input_past_end_of_file, FaultSite::wait_key);
    return one_byte(static_cast<std::uint8_t>(byte));
  }
  KeyText key = key_text_of(keys_->wait());
  if (key.size() == 2) key.resize(1);  // the scan code goes with the keystroke
  return key;
}

void Keyboard::discard_waiting() {
  if (input_is_console_) keys_->discard_waiting();
}

void Keyboard::wait_any_keystroke() {
  if (input_is_console_) keys_->wait();
}
