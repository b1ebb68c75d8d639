/*
 * Plays the rounds in turn: each draws a digit, prompts for it, polls the keyboard a fixed number
 * of times and has judge_round score the last key taken.
 */
#include "game/rounds.h"

#include "console/console.h"
#include "game/rhyme.h"

namespace {
const KeyText NO_KEY;
}

void draw_target(GameState& state) {
  reseed_random(static_cast<double>(seconds_since_midnight()));
  // A random value of 0.57 becomes 5.7, then 5, then the text "5".
  state.drawn_value = static_cast<float>(integer_part(10.0 * static_cast<double>(next_random())));
  const char digit = static_cast<char>('0' + static_cast<int>(state.drawn_value));
  assign_text(state.target_key, Text(1, digit));  // one byte: never allocates
}

void run_response_window(GameState& state) {
  for (state.poll_count = 1; state.poll_count <= POLLS_PER_ROUND; state.poll_count += 1) {
    locate(1, 2);
    print_text("Time left", PrintEnd::stay);
    print_number(POLLS_PER_ROUND - state.poll_count, PrintEnd::new_line);
    state.polled_key = poll_key();
    // A key does not end the window and a later one replaces it, so a right digit followed by a
    // wrong key loses.
    if (compare_text(state.polled_key, NO_KEY) != TextOrder::equal)
      assign_text(state.pressed_key, state.polled_key);
  }
}

void play_rounds(GameState& state) {
  for (state.round_number = 1; state.round_number <= ROUND_COUNT; state.round_number += 1) {
    draw_target(state);
    locate(round_to_int(2 * state.round_number), 2);
    print_text("Press ", PrintEnd::stay);
    print_text(state.target_key, PrintEnd::stay);
    print_text(" now!", PrintEnd::new_line);
    // Without this, a round with no key would be judged on the previous round's key.
    assign_text(state.pressed_key, NO_KEY);
    run_response_window(state);
    judge_round(state);
  }
}
