// Feeds arbitrary terminal input to the key decoder, as the terminal reader
// does, and checks what must always hold: no byte makes more than one
// keystroke before its sequence is settled, settling leaves nothing pending,
// and every keystroke is a key text poll_key can deliver.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/key_decoder.h"
#include "console/keyboard.h"

namespace {

// Takes the keystrokes waiting; at most `limit` may be there.
void take_all(KeyDecoder& decoder, std::size_t limit) {
  Keystroke keystroke;
  std::size_t taken = 0;
  while (decoder.take(keystroke)) {
    const KeyText text = key_text_of(keystroke, true);
    if (text.empty() || text.size() > 2) std::abort();
    if (++taken > limit) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::size_t fed_since_settled = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // 0xFF is no byte a terminal sends on its own: here it stands for the
    // grace running out between two reads.
    if (data[i] == 0xFF && decoder.pending()) {
      decoder.settle();
      if (decoder.pending()) std::abort();
      take_all(decoder, fed_since_settled + 1);
      fed_since_settled = 0;
      continue;
    }
    decoder.feed(data[i]);
    ++fed_since_settled;
    take_all(decoder, fed_since_settled + 1);
    if (!decoder.pending()) fed_since_settled = 0;
  }
  decoder.settle();
  if (decoder.pending()) std::abort();
  take_all(decoder, fed_since_settled + 1);
  return 0;
}
