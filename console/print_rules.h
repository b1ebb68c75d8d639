#pragma once
// The rules every print target follows: the screen's grid, and a standard
// output that is not the console. An item is written whole at the column,
// after the fit rule, and then ended as its PrintEnd says.
//
// The column is where the next byte of an item goes, counted from 1 at the
// left edge. After a byte in the last column it is SCREEN_COLUMNS + 1: the
// grid then has a wrap pending, which the next byte it takes carries out;
// a stream has no edge to wrap at, and its line runs on to the columns
// beyond. Past the edge, either way, no room is left on the line.

#include <cstddef>

inline constexpr int SCREEN_COLUMNS = 80;

// How a print item ends: a new line, or the column stays right behind it.
enum class PrintEnd { new_line, stay };

// The fit rule: an item longer than the room left on the line starts on
// the next line, unless the column is 1. The room is the cells from the
// column to the right edge. An empty item always fits.
inline bool item_needs_new_line(std::size_t item_length, std::size_t column) {
  // The sum first: it seldom exceeds the line, and the other tests are then not made.
  return item_length + column > SCREEN_COLUMNS + 1 && column != 1 && item_length != 0;
}
