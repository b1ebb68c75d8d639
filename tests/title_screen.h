#pragma once
// The title screen as the game draws it while it waits for its key, row by
// row of the 80 x 25 screen, each row without its trailing blanks. The game
// tests pin it; the terminal tests find the same rows on the terminal.

#include <string>

// Row 1 to 25; the rows not named here are blank.
inline std::string title_row(int row) {
  switch (row) {
    case 2: return std::string(32, ' ') + "Jabberquackery";
    case 4: return " Press the correct key when it appears on the screen to say the rhym correctly.";
    case 5: return " If you press the wrong key, or the timer runs out, you will say the rhym wrong.";
    case 8: return " Press any key to begin, when you are ready!";
    case 23: return " From https://marrowick.example/parodies, aka Marrowick's Parodies";
    default: return "";
  }
}
