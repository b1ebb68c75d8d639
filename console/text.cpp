#include "console/text.h"

#include <cstring>
#include <new>

#include "console/program_end.h"

TextOrder compare_text(std::string_view first, std::string_view second) {
  const std::size_t shorter = first.size() < second.size() ? first.size() : second.size();
  // memcmp compares as unsigned char, which is the order the keys need.
  const int bytes = shorter == 0 ? 0 : std::memcmp(first.data(), second.data(), shorter);
  if (bytes < 0) return TextOrder::less;
  if (bytes > 0) return TextOrder::greater;
  if (first.size() < second.size()) return TextOrder::less;
  if (first.size() > second.size()) return TextOrder::greater;
  return TextOrder::equal;
}

void join_text(Text& destination, const Text& first, const Text& second) {
  const std::size_t length = first.size() + second.size();
  if (length > MAX_TEXT_LENGTH) fatal_error(ErrorCode::illegal_function_call, FaultSite::join_text);
  try {
    if (&destination == &first && &destination != &second) {
      destination.append(second);  // appending in place keeps the spoken lines cheap
      return;
    }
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
