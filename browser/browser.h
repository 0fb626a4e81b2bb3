// The cartridge browser: the list with its bar, navigation, type-to-find and the file commands.
#pragma once

#include <cstdint>

#include "common/text.h"

struct BrowserState {
    int TopEntry = 0;
    std::uint8_t BarRow = 6;
    std::uint8_t VisibleRows = 12;
    int LastShownEntry = 0;
    std::uint8_t LastShownRow = 6;
    bool AtFirstEntry = true;
    bool AtLastEntry = false;
    std::uint8_t HelpSet = 1;
    bool RedrawPending = true;
    bool EntryChosen = false;
    int CurrentEntry = 0;
    KeyCode LastKey = 0;
};

// Returns the index of the chosen entry, or sets Aborted when the user left.
int RunBrowser();
