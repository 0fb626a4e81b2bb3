// The one door to ncursesw: every file of the terminal room reaches the library through here. The build
// gives the wide-character interface (NCURSES_WIDECHAR) to everything that includes it. A file that loads
// a terminal's entry without taking the terminal over (setupterm, tputs) adds <term.h> after every other
// include, as its capability names are macros ("lines", "columns").
#pragma once

#include <curses.h>

// Whether a string that tigetstr gave is there: nullptr when the entry lacks it, (char*)-1 when it is no
// string capability or the entry cancels it.
inline bool UsableCapability(const char* value) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how tigetstr says "cancelled"
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}
