// The final screen after the run: as on DOS, where the text stays on the screen when a program ends and
// the prompt comes where its cursor stands.
#include <array>
#include <climits>
#include <cstdio>
#include <cwchar>

#include "host/terminal/cp437.h"
#include "host/terminal/terminal.h"

namespace {

constexpr std::uint8_t PlainAttribute = 7;  // light grey on black, printed in the terminal's own colours

bool BlankCell(const ScreenCell& cell) {
    const bool blankGlyph = cell.Character == ' ' || cell.Character == 0 || cell.Character == 0xFF;
    return blankGlyph && ((cell.Attribute >> BackgroundShift) & ColourBits) == PcBlack;
}

int LastColumnShown(int row) {
    for (int column = ScreenColumns; column >= 1; --column) {
        if (!BlankCell(CellAt(column, row))) return column;
    }
    return 0;
}

int LastRowShown() {
    for (int row = ScreenRows; row >= 1; --row) {
        if (LastColumnShown(row) > 0) return row;
    }
    return 0;
}

void PrintAttribute(std::uint8_t attribute) {
    SendSequence(Terminal.ResetSequence);
    if (attribute == PlainAttribute) return;
    if (Terminal.Colours == ColourMode::Monochrome) {
        const MonochromeLook look = MonochromeLookOf(attribute);
        if (look.Reverse) SendSequence(Terminal.ReverseSequence);
        if (look.Bold) SendSequence(Terminal.BoldSequence);
        if (look.Underline) SendSequence(Terminal.UnderlineSequence);
        return;
    }
    const std::uint8_t foreground = attribute & ForegroundBits;
    if (Terminal.Colours == ColourMode::EightBold && (foreground & BrightBit) != 0) {
        SendSequence(Terminal.BoldSequence);
    }
    SendSequence(Terminal.ForegroundSequences[foreground]);
    SendSequence(Terminal.BackgroundSequences[(attribute >> BackgroundShift) & ColourBits]);
}

// The line-drawing set is a curses matter; on the normal screen a frame is printed in look-alikes.
void PrintGlyph(std::uint8_t character) {
    const ShownCharacter& shown = Terminal.Characters[character];
    if (!shown.GlyphPrintable) {
        std::fputc(shown.LookAlike, stdout);
        return;
    }
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t state{};
    const std::size_t length =
        std::wcrtomb(bytes.data(), static_cast<wchar_t>(Cp437Glyph(character)), &state);
    if (length == static_cast<std::size_t>(-1)) {
        std::fputc('?', stdout);
    } else {
        std::fwrite(bytes.data(), 1, length, stdout);
    }
}

// The cells of a row from column 1 through lastColumn, in their colours.
void PrintCells(int row, int lastColumn) {
    int attribute = -1;
    for (int column = 1; column <= lastColumn; ++column) {
        const ScreenCell& cell = CellAt(column, row);
        if (cell.Attribute != attribute) {
            PrintAttribute(cell.Attribute);
            attribute = cell.Attribute;
        }
        PrintGlyph(cell.Character);
    }
    if (attribute != -1) SendSequence(Terminal.ResetSequence);
}

// With an alternate screen: the normal screen gets the final picture, row 1 to the last row with anything
// on it, and the shell's prompt comes where the cursor stands (below the text, or on the rows the text
// left empty under it, as after a fatal message). A blank picture leaves the normal screen cleared, not
// showing what an earlier program left there.
void PrintFinalScreen() {
    const int lastRow = LastRowShown();
    if (lastRow == 0) SendSequence(Terminal.ClearSequence);
    const bool cursorBelowText = Terminal.CursorRow > lastRow;
    const int rows = cursorBelowText ? Terminal.CursorRow - 1 : lastRow;
    for (int row = 1; row <= rows; ++row) {
        PrintCells(row, LastColumnShown(row));
        std::fputc('\n', stdout);
    }
    if (cursorBelowText) PrintCells(Terminal.CursorRow, Terminal.CursorColumn - 1);
}

// Without one, the picture stays as it is, but ncurses has put the cursor on its last row when it ended.
void PutCursorAtTheFinalScreensCursor() {
    const char* format = tigetstr("cup");
    if (!UsableCapability(format)) return;
    const int lastRow = LastRowShown();
    int row = Terminal.CursorRow;
    int column = Terminal.CursorColumn;
    if (row <= lastRow) {
        // Text at or under the cursor stays readable: the prompt comes below it.
        if (lastRow >= ScreenRows) return;
        row = lastRow + 1;
        column = 1;
    }
    const char* move = tiparm(format, row - 1, column - 1);
    if (move != nullptr) SendSequence(move);
}

}  // namespace

void LeaveFinalScreen() {
    if (Terminal.HasAlternateScreen) {
        PrintFinalScreen();
    } else {
        PutCursorAtTheFinalScreensCursor();
    }
}

void PrintReport(const Text<TextLimit>& report) {
    std::fflush(stdout);
    std::fwrite(report.Data(), 1, report.Length(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
