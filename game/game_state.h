#pragma once
// Every value the game keeps, in one record that lives for the whole run.

#include "console/text.h"

struct GameState {
  KeyText polled_key;      // the key taken by the latest keyboard operation
  float drawn_value = 0;   // the round's digit, 0 to 9
  Text target_key;         // the digit to press, "0" to "9"
  float round_number = 0;  // 1 to 8; 9 once the rounds are over
  KeyText pressed_key;     // the last non-empty key of the round's window
  float poll_count = 0;    // the current poll of the window, 1 to 10000
  Text spoken_line_1;      // the fragments of rounds 1 to 4
  float score = 0;
  Text spoken_line_2;  // the fragments of rounds 5 to 8
};
