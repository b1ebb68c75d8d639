#pragma once
// The game from its first screen to its last.

#include "game/game_state.h"

inline constexpr float PERFECT_SCORE = 80;
inline constexpr const char* CREDIT_LINE =
    "From https://marrowick.example/parodies, aka Marrowick's Parodies";

// Title screen, the eight rounds, results screen; then returns.
void run_game(GameState& state);
void show_title_screen(GameState& state);
void show_results_screen(const GameState& state);
