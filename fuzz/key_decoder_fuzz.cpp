// Feeds arbitrary terminal input, every byte value, to the key decoder as the
// terminal reader does, and checks what must hold whatever the bytes:
// - every keystroke is one key text: a character, or 0 and a scan code other
//   than 0 (no terminal key is Ctrl+Break);
// - every keystroke takes at least one byte;
// - a digit comes from its own byte, or from a form that names one, ended by
//   its final byte (CSI u, CSI 27 ~, Shift and keypad 5 as E or G, the
//   application keypad's SS3 p to y); never from a sequence broken off,
//   settled or unknown;
// - settling leaves nothing pending and nothing held;
// - the parse of the front bytes, once it has decided, keeps its answer as
//   more bytes come, and gives the same answer when told that none will.
// The first byte of the input says where the grace runs out: after each byte
// whose place, modulo 8, is a bit set in it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console/key_decoder.h"
#include "console/keyboard.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

bool is_digit(Keystroke keystroke) {
  return keystroke.scan == 0 && keystroke.character >= '0' && keystroke.character <= '9';
}

void check_key_text(Keystroke keystroke) {
  check((keystroke.character == 0) != (keystroke.scan == 0));
  const KeyText text = key_text_of(keystroke, true);
  check(text.size() == (keystroke.character == 0 ? 2u : 1u));
}

// Takes the keystrokes waiting. last_byte is the byte just fed, or -1 after
// a settle.
void take_all(KeyDecoder& decoder, int last_byte, std::size_t& keys, std::size_t bytes) {
  Keystroke keystroke;
  while (decoder.take(keystroke)) {
    check_key_text(keystroke);
    check(++keys <= bytes);
    if (is_digit(keystroke))
      check(keystroke.character == last_byte || last_byte == 'u' || last_byte == '~' || last_byte == 'E' ||
            last_byte == 'G' || (last_byte >= 'p' && last_byte <= 'y'));
  }
}

void check_parse(std::span<const std::uint8_t> bytes) {
  const KeyParse settled = parse_key(bytes, false);
  check(settled.result != KeyParse::Result::need_more);
  check(settled.length >= 1 && settled.length <= bytes.size());
  const KeyParse open = parse_key(bytes, true);
  if (open.result != KeyParse::Result::need_more) check(open == settled);
  bool decided = false;
  for (std::size_t size = 1; size <= bytes.size(); ++size) {
    const KeyParse prefix = parse_key(bytes.first(size), true);
    if (prefix.result == KeyParse::Result::need_more) {
      check(!decided);
      continue;
    }
    check(prefix.length <= size);
    check(prefix == open);
    decided = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t settle_mask = data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  check_parse(input);

  KeyDecoder decoder;
  std::size_t keys = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    decoder.feed(input[i]);
    ++bytes;
    take_all(decoder, input[i], keys, bytes);
    if ((settle_mask >> (i % 8)) & 1) {
      decoder.settle();
      take_all(decoder, -1, keys, bytes);
      check(!decoder.pending());
    }
  }
  decoder.settle();
  take_all(decoder, -1, keys, bytes);
  check(!decoder.pending());
  Keystroke keystroke;
  check(!decoder.take(keystroke));
  return 0;
}
