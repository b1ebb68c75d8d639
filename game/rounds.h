#pragma once
// The eight rounds: a random digit, its prompt, and a response window of a
// fixed number of keyboard polls.

#include "game/game_state.h"

inline constexpr float ROUND_COUNT = 8;
inline constexpr float POLLS_PER_ROUND = 10000;

void play_rounds(GameState& state);
// Reseeds from the clock and draws the round's digit.
void draw_target(GameState& state);
// Polls the keyboard POLLS_PER_ROUND times under a countdown; the last key
// taken is left in pressed_key.
void run_response_window(GameState& state);
