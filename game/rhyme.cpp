#include "game/rhyme.h"

#include "console/console.h"

Verdict verdict_of(const KeyText& pressed_key, const Text& target_key) {
  switch (compare_text(pressed_key, target_key)) {
    case TextOrder::less: return Verdict::below;
    case TextOrder::equal: return Verdict::match;
    case TextOrder::greater: return Verdict::above;
  }
  return Verdict::below;
}

void judge_round(GameState& state) {
  const RhymeSlot& slot = RHYME_TABLE[static_cast<int>(state.round_number) - 1];
  Text& spoken_line = slot.spoken_line == 1 ? state.spoken_line_1 : state.spoken_line_2;
  const int verdict_row = round_to_int(2 * state.round_number + 1);

  switch (verdict_of(state.pressed_key, state.target_key)) {
    case Verdict::below:
      join_text(spoken_line, spoken_line, slot.low_fragment);
      locate(verdict_row, 2);
      print_text("Wrong!", PrintEnd::new_line);
      break;
    case Verdict::match:
      join_text(spoken_line, spoken_line, slot.right_fragment);
      state.score += POINTS_PER_MATCH;
      locate(verdict_row, 2);
      print_text("Correct!", PrintEnd::new_line);
      break;
    case Verdict::above:
      join_text(spoken_line, spoken_line, slot.high_fragment);
      locate(verdict_row, 2);
      print_text("Wrong!", PrintEnd::new_line);
      break;
  }
}
