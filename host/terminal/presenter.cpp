// The presenter: screen memory shown on the terminal through ncursesw, only what changed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/terminal/cp437.h"
#include "host/terminal/runner_terminal.h"
#include "host/terminal/terminal.h"

namespace {

// The comparison is strict, so a terminal of exactly ScreenRows by ScreenColumns still gets the
// picture. ncurses updates LINES and COLS on a resize, so the answer can change between two calls.
bool TerminalTooSmall() {
    return LINES < ScreenRows || COLS < ScreenColumns;
}

// The size needed and the size the terminal has, so that a user can tell how far to go.
std::string TooSmallNotice() {
    return "Please make the terminal at least " + std::to_string(ScreenColumns) + " x " +
           std::to_string(ScreenRows) + " characters (it is " + std::to_string(COLS) + " x " +
           std::to_string(LINES) + ").";
}

// The notice in rows no wider than the terminal, broken between words.
void DrawNotice(const std::string& notice) {
    const auto width = static_cast<std::size_t>(std::max(COLS, 1));
    std::size_t start = 0;
    for (int row = 0; row < LINES && start < notice.size(); ++row) {
        std::size_t end = std::min(notice.size(), start + width);
        if (end < notice.size()) {
            const std::size_t blank = notice.rfind(' ', end);
            if (blank != std::string::npos && blank > start) end = blank;
        }
        mvwaddnstr(stdscr, row, 0, notice.c_str() + start, static_cast<int>(end - start));
        start = end;
        while (start < notice.size() && notice[start] == ' ')
            ++start;
    }
}

void MakeCell(const ScreenCell& source, cchar_t& cell) {
    const std::uint8_t foreground = source.Attribute & ForegroundBits;
    // The mask drops the attribute's top bit: 0x9F gives foreground 15 and background 1, not 9.
    const std::uint8_t background = (source.Attribute >> BackgroundShift) & ColourBits;
    const ShownCharacter& shown = Terminal.Characters[source.Character];
    wchar_t glyph = shown.Character;
    attr_t attributes = shown.Attributes;
    int pair = 0;
    switch (Terminal.Colours) {
        case ColourMode::Sixteen:
            pair = PairNumber(foreground, background);
            break;
        case ColourMode::EightBold:
            if ((foreground & BrightBit) != 0) attributes |= A_BOLD;
            pair = PairNumber(foreground, background);
            if (pair >= COLOR_PAIRS) {
                // The terminal has one pair too few: light grey on light grey. Plain, it shows nothing
                // but the background; bright, its text is shown in black.
                pair = PairNumber(PcBlack, background);
                // Attribute 0x77 thus becomes a plain space, while 0x7F keeps its glyph, bold in
                // the black pair.
                if ((foreground & BrightBit) == 0) {
                    glyph = L' ';
                    // The space must come from the normal character set; in the line-drawing set
                    // its code could select another glyph.
                    attributes &= ~A_ALTCHARSET;
                }
            }
            break;
        case ColourMode::Monochrome: {
            const MonochromeLook look = MonochromeLookOf(source.Attribute);
            if (look.Reverse) attributes |= A_REVERSE;
            if (look.Bold) attributes |= A_BOLD;
            if (look.Underline) attributes |= A_UNDERLINE;
            break;
        }
    }
    const wchar_t text[2] = {glyph, L'\0'};
    setcchar(&cell, text, attributes, static_cast<short>(pair), nullptr);
}

void DrawRow(int row) {
    std::array<cchar_t, ScreenColumns> cells{};
    for (int column = 1; column <= ScreenColumns; ++column)
        MakeCell(CellAt(column, row), cells[static_cast<std::size_t>(column - 1)]);
    // Rows and columns count from 1 here and from 0 in ncurses. This call neither wraps nor
    // scrolls, so the last column of the last row can be written too.
    mvwadd_wchnstr(stdscr, row - 1, 0, cells.data(), ScreenColumns);
}

bool RowChanged(int row) {
    // Row 1 starts at cell 0, row 2 at cell ScreenColumns.
    const int firstCell = (row - 1) * ScreenColumns;
    const auto first = static_cast<std::size_t>(firstCell);
    for (std::size_t cell = first; cell < first + ScreenColumns; ++cell) {
        if (ScreenMemory[cell].Character != Terminal.Shown[cell].Character ||
            ScreenMemory[cell].Attribute != Terminal.Shown[cell].Attribute) {
            return true;
        }
    }
    return false;
}

void ShowNotice() {
    if (!Terminal.NoticeShown) {
        werase(stdscr);
        DrawNotice(TooSmallNotice());
        Terminal.NoticeShown = true;
        Terminal.ShownValid = false;
    }
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace

void ChooseCharacters() {
    // An int counter, because a std::uint8_t would wrap from 255 to 0 and never end the loop.
    for (int byte = 0; byte < Cp437Bytes; ++byte) {
        const auto character = static_cast<std::uint8_t>(byte);
        const Cp437Substitute substitute = Cp437SubstituteOf(character);
        ShownCharacter& shown = Terminal.Characters[character];
        shown.GlyphPrintable = Cp437GlyphInLocale(character);
        shown.LookAlike = substitute.LookAlike;
        shown.Attributes = A_NORMAL;
        if (shown.GlyphPrintable) {
            shown.Character = static_cast<wchar_t>(Cp437Glyph(character));
        } else if (substitute.LineDrawing != 0) {
            // Without the character in its set, ncurses gives an ASCII stand-in of its own here.
            const chtype lineDrawing = NCURSES_ACS(substitute.LineDrawing);
            shown.Character = static_cast<wchar_t>(lineDrawing & A_CHARTEXT);
            // Colour bits are left out because MakeCell passes the colour pair to setcchar
            // separately; A_ALTCHARSET has to stay.
            shown.Attributes = lineDrawing & (A_ATTRIBUTES & ~A_COLOR);
        } else {
            shown.Character = static_cast<wchar_t>(substitute.LookAlike);
        }
    }
}

void Present() {
    if (!Terminal.Active) return;
    // Cleared ahead of the size check, so showing the notice settles the pending change as well.
    Terminal.Dirty = false;
    if (TerminalTooSmall()) {
        ShowNotice();
        return;
    }
    if (Terminal.NoticeShown) {
        werase(stdscr);
        Terminal.NoticeShown = false;
        Terminal.ShownValid = false;
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        if (!Terminal.ShownValid || RowChanged(row)) DrawRow(row);
    }
    // Copied only after the loop, since RowChanged compares against the previous picture.
    Terminal.Shown = ScreenMemory;
    Terminal.ShownValid = true;
    // Comes after the rows, because drawing them moves the window's cursor, and doupdate leaves
    // the terminal's cursor at the window's position.
    wmove(stdscr, Terminal.CursorRow - 1, Terminal.CursorColumn - 1);
    curs_set(Terminal.CursorVisible ? 1 : 0);
    wnoutrefresh(stdscr);
    doupdate();
}

void AskToGrowTheWindow() {
    const char* own = std::getenv(OwnWindowVariable);
    if (own == nullptr || std::strcmp(own, "1") != 0 || !TerminalTooSmall()) return;
    // xterm's window manipulation, which most terminal windows follow: rows, then columns; never smaller
    // than the window is.
    const std::string request = "\033[8;" + std::to_string(std::max(LINES, ScreenRows)) + ";" +
                                std::to_string(std::max(COLS, ScreenColumns)) + "t";
    std::fputs(request.c_str(), stdout);
    std::fflush(stdout);
}

// DirtySince keeps the time of the oldest change not yet presented: changes at 0, 10 and 20 ms
// leave it at 0, so steady writing cannot keep postponing a refresh that is timed from it.
void MarkDirty() {
    if (!Terminal.Dirty) {
        Terminal.Dirty = true;
        Terminal.DirtySince = Now();
    }
}

void RedrawAll() {
    // ncurses sends only differences from what it believes is on the terminal; this makes the next
    // refresh clear and repaint everything, which redrawing the rows alone would not do.
    clearok(curscr, TRUE);
    Terminal.ShownValid = false;
    // Lets ShowNotice write its text again, cut to the new width, if the terminal is still too
    // small.
    Terminal.NoticeShown = false;
    MarkDirty();
}

void OnResize() {
    // ncurses has resized its windows already; the whole picture (or the notice) is drawn anew.
    RedrawAll();
}
