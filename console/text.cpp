/*
 * Forms the game's texts, turning an oversized result or a failed allocation into a fatal error
 * that names where it arose.
 */
#include "console/text.h"

#include <new>

#include "console/program_end.h"

void join_text(Text& destination, std::string_view first, std::string_view second) {
  const std::size_t length = first.size() + second.size();
  if (length > MAX_TEXT_LENGTH) fatal_error(ErrorCode::illegal_function_call, FaultSite::join_text);
  try {
    if (first.data() == destination.data() && first.size() == destination.size()) {
      destination.append(second);  // appending in place keeps the spoken lines cheap
      return;
    }
    // Built apart, as second may view destination's bytes, which must stay whole until both are
    // copied; a failed allocation leaves destination as it was.
    Text joined;
    joined.reserve(length);
    joined.append(first).append(second);
    destination.swap(joined);
  } catch (const std::bad_alloc&) {
    fatal_error(ErrorCode::out_of_string_space, FaultSite::text_storage);
  }
}

void assign_text(Text& destination, const Text& source) {
  if (&destination == &source) return;
  try {
    destination = source;
  } catch (const std::bad_alloc&) {
    fatal_error(ErrorCode::out_of_string_space, FaultSite::text_storage);
  }
}
