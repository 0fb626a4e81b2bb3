// The runner's use of its terminal's own strings, through its terminfo entry, without taking the terminal
// over as the menu's curses does.
#pragma once

#include <string>

// Leaves the alternate screen and shows the cursor, in the strings of the terminal on the descriptor
// (TERM); "" when terminfo does not know the terminal or it has neither.
std::string TerminalResetText(int descriptor);
