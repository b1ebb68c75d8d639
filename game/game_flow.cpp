/*
 * Runs one game as three steps over a single GameState: the title screen waits for a key, the
 * rounds build the spoken lines and the score, and the results screen reads them back.
 */
#include "game/game_flow.h"

#include "console/console.h"
#include "game/rhyme.h"
#include "game/rounds.h"

void show_title_screen(GameState& state) {
  clear_screen();
  locate(2, 33);
  print_text("Jabberquackery", PrintEnd::new_line);
  print_text("", PrintEnd::new_line);
  print_text(" Press the correct key when it appears on the screen to say the rhym correctly.",
             PrintEnd::new_line);
  print_text(" If you press the wrong key, or the timer runs out, you will say the rhym wrong.",
             PrintEnd::new_line);
  print_text("", PrintEnd::new_line);
  print_text("", PrintEnd::new_line);
  print_text(" Press any key to begin, when you are ready!", PrintEnd::new_line);
  locate(23, 2);
  print_text(CREDIT_LINE, PrintEnd::new_line);
  state.polled_key = wait_key();  // which key it was decides nothing
  clear_screen();
}

void show_results_screen(const GameState& state) {
  clear_screen();
  // The spoken fragments have no leading space, while CORRECT_LINE_1 and CORRECT_LINE_2 bring
  // their own.
  print_text(" ", PrintEnd::stay);
  print_text(state.spoken_line_1, PrintEnd::new_line);
  print_text(" ", PrintEnd::stay);
  print_text(state.spoken_line_2, PrintEnd::new_line);
  print_text(" You scored ", PrintEnd::stay);
  print_number(state.score, PrintEnd::new_line);
  // Float equality works here: eight matches at 10 points add up to exactly 80, seven to 70.
  if (state.score == PERFECT_SCORE) {
    print_text(" You made the correct rhym!", PrintEnd::new_line);
  } else {
    print_text(" The correct rhym was:-", PrintEnd::new_line);
    print_text(CORRECT_LINE_1, PrintEnd::new_line);
    print_text(CORRECT_LINE_2, PrintEnd::new_line);
  }
}

// Needs a fresh record, as no step resets the score or the spoken lines, which the rounds only add
// to.
void run_game(GameState& state) {
  show_title_screen(state);
  play_rounds(state);
  show_results_screen(state);
}
