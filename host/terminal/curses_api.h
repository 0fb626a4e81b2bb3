// The one door to ncursesw: every file of the terminal console reaches the library through here. The build
// gives the wide-character interface (NCURSES_WIDECHAR) to everything that includes it.
#pragma once

#include <curses.h>
