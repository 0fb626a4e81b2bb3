// The cartridge browser: the list with its bar, navigation, type-to-find and the file commands.
#pragma once

#include <cstdint>

#include "common/text.h"

// Screen rows of the list: at most 12 entries show at a time, from row 6 on.
constexpr int FirstListRow = 6;
constexpr int ListRowCapacity = 12;

// Field columns and widths of a list row (1-based); the columns between them keep the frame's separators.
constexpr int FilenameColumn = 11;
constexpr int FilenameWidth = 11;
constexpr int GameTitleColumn = 26;
constexpr int GameTitleWidth = 16;
constexpr int SoftwareHouseColumn = 46;
constexpr int SoftwareHouseWidth = 25;

// The state of one call of RunBrowser. Entry indices are 0-based positions in the Catalogue and all
// position arithmetic is done in int, so no sum or difference can wrap.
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

// Returns the index of the chosen entry, or sets Aborted when the user left. The bar starts on the first
// entry, or on startEntry put on the top row as type-to-find puts an entry it found.
int RunBrowser(int startEntry = 0);
