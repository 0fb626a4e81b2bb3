// A terminal window opened for the loop alone (the desktop entry's "cartgo --hold") is the loop's to
// change: the menu may ask it to grow to the size of the PC's screen. cartgo tells the menu through the
// environment; a terminal the user opened is never resized.
#pragma once

// Set to "1" for the programs of a loop in a window of its own.
constexpr const char* OwnWindowVariable = "CARTAVO_OWN_WINDOW";
