// The runner's use of its terminal's own strings, through its terminfo entry, without taking the terminal
// over as the menu's curses does.
#pragma once

#include <string>

// Leaves the alternate screen, the cursor below what the program printed whether it had entered that
// screen or not, and shows the cursor, in the strings of the terminal on the descriptor (TERM); "" when
// terminfo does not know the terminal or it has neither.
std::string TerminalResetText(int descriptor);
// Clears the screen of the terminal on the descriptor (TERM) as it clears, its padding honoured; "" when
// terminfo does not know the terminal or it has no such string.
std::string TerminalClearText(int descriptor);

// A terminal window opened for the loop alone (the desktop entry's "cartgo --hold") is the loop's to
// change: the menu may ask it to grow to the size of the PC's screen. cartgo tells the menu through the
// environment, set to "1" for the programs of a loop in a window of its own; a terminal the user opened is
// never resized.
constexpr const char* OwnWindowVariable = "CARTAVO_OWN_WINDOW";
