/*
 * Judges a finished round: how its last key sorts against the digit picks one of three fragments
 * to speak, and only an exact match scores.
 */
#include "game/rhyme.h"

#include "console/console.h"

// An empty key sorts below every digit, so a round without a key gives below.
Verdict verdict_of(const KeyText& pressed_key, const Text& target_key) {
  switch (compare_text(pressed_key, target_key)) {
    case TextOrder::less: return Verdict::below;
    case TextOrder::equal: return Verdict::match;
    case TextOrder::greater: return Verdict::above;
  }
  return Verdict::below;
}

// round_number must be 1 to 8: round 5 reads RHYME_TABLE[4] and extends spoken_line_2.
void judge_round(GameState& state) {
  const RhymeSlot& slot = RHYME_TABLE[static_cast<int>(state.round_number) - 1];
  Text& spoken_line = slot.spoken_line == 1 ? state.spoken_line_1 : state.spoken_line_2;
  const Verdict verdict = verdict_of(state.pressed_key, state.target_key);
  const char* fragment = slot.low_fragment;
  if (verdict == Verdict::match) fragment = slot.right_fragment;
  if (verdict == Verdict::above) fragment = slot.high_fragment;

  join_text(spoken_line, spoken_line, fragment);
  if (verdict == Verdict::match) state.score += POINTS_PER_MATCH;
  locate(round_to_int(2 * state.round_number + 1), 2);
  print_text(verdict == Verdict::match ? "Correct!" : "Wrong!", PrintEnd::new_line);
}
