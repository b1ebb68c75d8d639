// Feeds arbitrary terminal input to the key decoder, as the terminal reader
// does, and checks what must always hold: every byte is consumed, a byte is
// never handed back twice in a row, and finishing leaves the decoder idle.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::size_t i = 0;
  bool handed_back = false;
  while (i < size) {
    const DecodeStep step = decoder.feed(data[i]);
    if (step.reprocess_byte) {
      if (handed_back || !decoder.idle()) std::abort();
      handed_back = true;
    } else {
      handed_back = false;
      ++i;
    }
    if (step.kind == DecodeStep::Kind::key) {
      const KeyText text = key_text_of(step.key, true);
      if (text.empty() || text.size() > 2) std::abort();
    }
    // A byte may end a sequence split across reads: finish now and then.
    if (i < size && data[i] == 0xFF && !decoder.idle()) {
      decoder.finish();
      if (!decoder.idle()) std::abort();
    }
  }
  decoder.finish();
  if (!decoder.idle()) std::abort();
  return 0;
}
