// The cartridge browser: the list with its bar, navigation, type-to-find and the file commands.
#pragma once

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "common/pc_keyboard.h"
#include "common/text.h"
#include "screen/main_screen.h"

// The state of one call of RunBrowser. Entry indices are 0-based positions in the Catalogue and all
// position arithmetic is done in int, so no sum or difference can wrap.
struct BrowserState {
    int TopEntry = 0;
    std::uint8_t BarRow = FirstListRow;
    std::uint8_t VisibleRows = ListRowCapacity;
    int LastShownEntry = 0;
    std::uint8_t LastShownRow = FirstListRow;
    bool AtFirstEntry = true;
    bool AtLastEntry = false;
    std::uint8_t HelpSet = 1;
    bool RedrawPending = true;
    bool EntryChosen = false;
    int CurrentEntry = 0;
    KeyCode LastKey = 0;
};

// Returns the entry chosen with Enter and what the check of its file found, or nothing and sets Aborted
// when the user left. The bar starts on the first entry, or on startEntry: on the top row, or on its row of
// the full last page when the entry stands on that page.
std::optional<CartridgeChoice> RunBrowser(int startEntry = 0);
