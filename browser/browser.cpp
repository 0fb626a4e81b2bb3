// The browser's key loop: the list with its bar, the navigation keys, type-to-find and the help-bar switch.
#include "browser/browser.h"

#include <algorithm>
#include <string_view>

#include "browser/commands.h"
#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "screen/boxes.h"
#include "screen/console.h"

namespace {

// Keys that make up type-to-find: every printable character but the space.
constexpr KeyCode FirstFindKey = 33;
constexpr KeyCode LastFindKey = 126;

BrowserState State;
// What the check of the entry chosen with Enter found: the driver launches it by that.
ShownFile ChosenFile;

void UseRowColours(bool bar) {
    if (bar) {
        SetForeground(Yellow);
        SetBackground(LightGrey);
    } else {
        SetForeground(White);
        SetBackground(Blue);
    }
}

// Written from its column and padded with blanks, so a short value wipes a longer one drawn before it.
void WriteField(int column, int row, std::string_view value, int width) {
    MoveCursor(column, row);
    WriteText(value);
    const int padding = width - static_cast<int>(value.size());
    if (padding > 0) WriteChar(' ', padding);
}

int ShownFilenameWidth() {
    return ColorCartridges ? ColorFilenameWidth : FilenameWidth;
}

void Redraw(BrowserState& state) {
    const int filenameWidth = ShownFilenameWidth();
    state.LastShownEntry = std::min(state.TopEntry + state.VisibleRows - 1, EntryCount - 1);
    state.LastShownRow = static_cast<std::uint8_t>(state.LastShownEntry - state.TopEntry + FirstListRow);

    for (int row = FirstListRow; row <= state.LastShownRow; ++row) {
        const CartridgeEntry& entry =
            Catalogue[static_cast<std::size_t>(state.TopEntry + row - FirstListRow)];
        UseRowColours(row == state.BarRow);
        WriteField(FilenameColumn, row, entry.Filename.View(), filenameWidth);
        WriteField(GameTitleColumn, row, entry.GameTitle.View(), GameTitleWidth);
        WriteField(SoftwareHouseColumn, row, entry.SoftwareHouse.View(), SoftwareHouseWidth);
    }
    // Rows below the last entry are blanked when type-to-find put an entry near the end on the top row.
    UseRowColours(false);
    for (int row = state.LastShownRow + 1; row <= state.VisibleRows + FirstListRow - 1; ++row) {
        WriteField(FilenameColumn, row, {}, filenameWidth);
        WriteField(GameTitleColumn, row, {}, GameTitleWidth);
        WriteField(SoftwareHouseColumn, row, {}, SoftwareHouseWidth);
    }

    // A message a command left for the redraw is shown once, then it is gone.
    ClearMessageLines();
    MessageLine(1, StatusText[0]);
    MessageLine(2, StatusText[1]);
    StatusText[0].Clear();
    StatusText[1].Clear();
}

int LastStartEntry(const BrowserState& state) {
    return EntryCount - state.VisibleRows;
}

void GoToFirstEntry(BrowserState& state) {
    state.TopEntry = 0;
    state.BarRow = FirstListRow;
    state.AtFirstEntry = true;
    state.AtLastEntry = false;
    state.RedrawPending = true;
}

void GoToLastEntry(BrowserState& state) {
    state.TopEntry = LastStartEntry(state);
    state.BarRow = static_cast<std::uint8_t>(state.VisibleRows + FirstListRow - 1);
    state.AtLastEntry = true;
    state.AtFirstEntry = false;
    state.RedrawPending = true;
}

void MovedByOne(BrowserState& state) {
    state.AtFirstEntry = false;
    state.AtLastEntry = false;
    state.RedrawPending = true;
}

void MoveUp(BrowserState& state) {
    if (state.TopEntry > 0 && state.BarRow == FirstListRow) {
        --state.TopEntry;
        MovedByOne(state);
    } else if (state.BarRow > FirstListRow) {
        --state.BarRow;
        MovedByOne(state);
    }
}

void MoveDown(BrowserState& state) {
    if (state.LastShownEntry < EntryCount - 1 && state.BarRow == state.LastShownRow) {
        ++state.TopEntry;
        MovedByOne(state);
    } else if (state.BarRow < state.LastShownRow) {
        ++state.BarRow;
        MovedByOne(state);
    }
}

// A whole page only while the new top entry stays strictly inside 0 .. EntryCount - VisibleRows.
void PageUp(BrowserState& state) {
    if (state.AtFirstEntry) return;
    if (state.TopEntry > state.VisibleRows) {
        state.TopEntry -= state.VisibleRows;
        state.AtLastEntry = false;
        state.RedrawPending = true;
    } else {
        GoToFirstEntry(state);
    }
}

void PageDown(BrowserState& state) {
    if (state.AtLastEntry) return;
    if (state.TopEntry + state.VisibleRows < LastStartEntry(state)) {
        state.TopEntry += state.VisibleRows;
        MovedByOne(state);
    } else {
        GoToLastEntry(state);
    }
}

// The first character of the field the list is sorted on; none for an empty field, or with nothing sorted.
bool FirstCharacterOf(const CartridgeEntry& entry, char& first) {
    const std::string_view field = SortField(entry, SortOrder);
    if (field.empty()) return false;
    first = field[0];
    return true;
}

// The found entry goes on the top row even near the end of the list, where the rows below it stay blank.
void PutOnTopRow(BrowserState& state, int index) {
    state.TopEntry = index;
    state.BarRow = FirstListRow;
    state.AtFirstEntry = index == 0;
    state.AtLastEntry = index == EntryCount - 1;
    state.RedrawPending = true;
}

// The last game shown on the top row as type-to-find shows it, unless rows would stay empty below the
// last entry while entries above it are hidden: then the list shows the full last page, with the bar on
// the entry, and a list that fits shows from its first entry.
void PutOnResumedRow(BrowserState& state, int index) {
    PutOnTopRow(state, index);
    const int lastStart = LastStartEntry(state);
    if (index <= lastStart) return;
    state.TopEntry = lastStart;
    state.BarRow = static_cast<std::uint8_t>(FirstListRow + index - lastStart);
}

// Each key searches on its own from the first entry, not from the bar; the reader already folded a-z.
void FindByFirstCharacter(BrowserState& state, KeyCode key) {
    for (int index = 0; index < EntryCount; ++index) {
        char first = 0;
        if (!FirstCharacterOf(Catalogue[static_cast<std::size_t>(index)], first)) continue;
        if (UpperCase(first) != static_cast<char>(key)) continue;
        PutOnTopRow(state, index);
        return;
    }
    state.AtFirstEntry = false;
    state.AtLastEntry = false;
}

// A file that has gone or been replaced since the scan read it is not launched: the menu stays, says so,
// and touches nothing.
void ChooseEntry(BrowserState& state) {
    state.CurrentEntry = EntryUnderBar(state);
    const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(state.CurrentEntry)];
    if (entry.Deleted) return;
    if (!CartridgeStillShown(entry, ChosenFile)) {
        MessageLine(
            1, ("Error: Can't Play the file '" + entry.Filename + "' 'cause it's gone or changed !").View());
        return;
    }
    state.EntryChosen = true;
}

void SwitchHelpSet(BrowserState& state) {
    state.HelpSet = state.HelpSet == HelpNavigationKeys ? HelpFileKeys : HelpNavigationKeys;
    HelpBar(state.HelpSet);
}

void ActOnKey(BrowserState& state) {
    const KeyCode key = state.LastKey;
    if (key >= FirstFindKey && key <= LastFindKey) {
        FindByFirstCharacter(state, key);
        return;
    }
    switch (key) {
        case KeyHome:
            if (!state.AtFirstEntry) GoToFirstEntry(state);
            break;
        case KeyEnd:
            if (!state.AtLastEntry) GoToLastEntry(state);
            break;
        case KeyUp:
            MoveUp(state);
            break;
        case KeyDown:
            MoveDown(state);
            break;
        case KeyPgUp:
            PageUp(state);
            break;
        case KeyPgDn:
            PageDown(state);
            break;
        case KeyTab:
            SwitchHelpSet(state);
            break;
        case KeyCtrlD:
            DeleteCommand(state);
            break;
        case KeyCtrlR:
            RenameCommand(state);
            break;
        case KeyCtrlS:
            SortCommand(state);
            break;
        case KeyEnter:
            ChooseEntry(state);
            break;
        default:
            break;
    }
}

bool IsLeaveKey(KeyCode key) {
    return key == KeyEsc || key == KeyF10 || key == KeyAltX;
}

}  // namespace

std::optional<CartridgeChoice> RunBrowser(int startEntry) {
    BrowserState& state = State;
    state = BrowserState{};
    state.VisibleRows = static_cast<std::uint8_t>(std::min(EntryCount, ListRowCapacity));
    // The first entry keeps the start as it always was.
    if (startEntry > 0 && startEntry < EntryCount) PutOnResumedRow(state, startEntry);

    for (;;) {
        if (state.RedrawPending) {
            Redraw(state);
            state.RedrawPending = false;
        }
        // Keys typed while the list was drawn are dropped, so a held key never runs ahead of the screen.
        FlushKeyboard();
        state.LastKey = ReadKeyCode();
        ActOnKey(state);
        if (state.EntryChosen || IsLeaveKey(state.LastKey)) break;
    }
    if (IsLeaveKey(state.LastKey)) {
        Aborted = true;
        return std::nullopt;
    }
    return CartridgeChoice{state.CurrentEntry, ChosenFile};
}

// The tests' window on State; its declaration is in tests/support/browser_seam.h, not in a header of the
// program.
const BrowserState& LastBrowserState() {
    return State;
}
