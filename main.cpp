// Jabberquackery: say the rhyme right by pressing the right digit in time.

#include "console/posix/session.h"
#include "game/game_flow.h"
#include "game/game_state.h"

int main() {
  GameState state;  // the game's one record, empty before the first step
  return run_console_program([&state] { run_game(state); });
}
