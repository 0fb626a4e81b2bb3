// The one door to ncursesw and terminfo: every file of the terminal console, and the runner's use of its
// terminal's strings, reach the library through here. The build gives the wide-character interface
// (NCURSES_WIDECHAR) to everything that includes it.
#pragma once

#include <curses.h>

#include <string>

// A string capability as tigetstr gives it is usable: nullptr is one the terminal lacks, (char*)-1 one its
// entry cancels (or no string capability at all).
inline bool UsableCapability(const char* value) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how tigetstr says "cancelled"
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// The capability's string in the terminal entry set up, nullptr when the entry lacks or cancels it.
inline const char* TerminfoString(const char* name) {
    const char* value = tigetstr(name);
    return UsableCapability(value) ? value : nullptr;
}

// Loads the terminfo entry of the terminal on the descriptor (TERM) without taking the terminal over: it
// reads the terminal's modes but changes none. False when terminfo does not know the terminal; an unknown
// TERM never ends the process.
bool LoadTerminfoEntry(int descriptor);
// The capability's string with the padding it asks for made real (a delay becomes pad characters or
// nothing, never the text "$<5>"), to be written later; "" when the entry lacks it.
std::string PaddedCapability(const char* name);
