// The browser's file commands, each run from the key loop with the browser's state.
#pragma once

#include <cstdint>

#include "browser/browser.h"
#include "catalogue/catalogue.h"
#include "host/dos.h"

// Ctrl+S: the next order of the cycle file name, title, software house.
void SortCommand(BrowserState& state);
// Ctrl+D: deletes the file under the bar after a question whose answer is No unless changed.
void DeleteCommand(BrowserState& state);
// Ctrl+R: gives the file under the bar a new name of up to eight characters and sorts again.
void RenameCommand(BrowserState& state);

// The host's one check of the entry's file before a command acts on it: true, with what it found, while
// the file is still there and still the file the scan read.
bool CartridgeStillShown(const CartridgeEntry& entry, ShownFile& file);

// The entry under the bar.
inline int EntryUnderBar(const BrowserState& state) {
    return state.TopEntry + state.BarRow - FirstListRow;
}
