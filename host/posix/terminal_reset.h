// What the runner writes to its terminal after a program that ended abnormally.
#pragma once

#include <string>

// Leaves the alternate screen and shows the cursor, in the strings of the terminal on the descriptor
// (TERM); "" when terminfo does not know the terminal or it has neither.
std::string TerminalResetText(int descriptor);
