#pragma once
// The rhyme the rounds speak, one fragment a round, and the judging that
// picks each round's fragment.

#include <array>

#include "game/game_state.h"

inline constexpr float POINTS_PER_MATCH = 10;

// Every text of the rhyme: the fragments each round speaks, and the whole
// rhyme as the results screen shows it when the game was not perfect.
inline constexpr const char* CORRECT_LINE_1 = " I'm not a pheasant plucker; I'm a pheasant plucker's son.";
inline constexpr const char* CORRECT_LINE_2 = " I'm only plucking pheasants till the pheasant plucker comes.";

enum class Verdict { below, match, above };

struct RhymeSlot {
  int spoken_line;  // 1 or 2
  const char* low_fragment;
  const char* right_fragment;
  const char* high_fragment;
};

inline constexpr std::array<RhymeSlot, 8> RHYME_TABLE = {{
    {1, "I'm not a pleasant ", "I'm not a pheasant ", "I'm not a phucking "},
    {1, "phucker; I'm a ", "plucker; I'm a ", "pheasant; I'm a "},
    {1, "pleasant ", "pheasant ", "phucking "},
    {1, "phucker's son. ", "plucker's son. ", "pheasant's son. "},
    {2, "I'm only phucking ", "I'm only plucking ", "I'm only pheasant "},
    {2, "pleasant till the ", "pheasants till the ", "phuckers till the "},
    {2, "pleasant ", "pheasant ", "phucking "},
    {2, "phucker comes. ", "plucker comes. ", "pheasants come. "},
}};

// The verdict for a key pressed against the digit asked for.
Verdict verdict_of(const KeyText& pressed_key, const Text& target_key);

// Extends the round's spoken line, scores a match and writes the verdict
// under the round's prompt.
void judge_round(GameState& state);
