// The console of all screens, kept in screen memory: current attribute, output window, cursor, keys.
#include "screen/console.h"

#include "host/console_host.h"

namespace {

// The window edges are inclusive, 1-based screen positions. The cursor is kept inside the window:
// SetWindow moves it to the new top left, MoveCursor refuses positions outside, and output wraps
// or scrolls at the edges.
struct ConsoleState {
    std::uint8_t Attribute = LightGrey;
    int WindowLeft = 1;
    int WindowTop = 1;
    int WindowRight = ScreenColumns;
    int WindowBottom = ScreenRows;
    int Column = 1;  // whole-screen position of the cursor
    int Row = 1;
    bool CursorVisible = true;
    std::uint8_t PendingScanCode = 0;  // the second half of an extended key
    bool ScanCodePending = false;
};

ConsoleState Console;

void ShowCursorPosition() {
    HostSetCursor(Console.Column, Console.Row, Console.CursorVisible);
}

// Rows are copied from the top down, so each is read before it is overwritten. In a window of one
// row nothing is copied and the row is just blanked, in the current attribute.
void ScrollWindowUp() {
    for (int row = Console.WindowTop; row < Console.WindowBottom; ++row) {
        for (int column = Console.WindowLeft; column <= Console.WindowRight; ++column) {
            CellAt(column, row) = CellAt(column, row + 1);
        }
    }
    for (int column = Console.WindowLeft; column <= Console.WindowRight; ++column) {
        CellAt(column, Console.WindowBottom) = ScreenCell{' ', Console.Attribute};
    }
}

void NewLine() {
    Console.Column = Console.WindowLeft;
    if (Console.Row < Console.WindowBottom) {
        ++Console.Row;
    } else {
        ScrollWindowUp();
    }
}

// Like the PC's console output: writing into the window's last column moves on to the next row at once,
// and from the bottom row that scrolls the window. The help bar relies on this by keeping out of the last
// two cells of row 25.
void PutGlyph(char ch) {
    CellAt(Console.Column, Console.Row) = ScreenCell{static_cast<std::uint8_t>(ch), Console.Attribute};
    if (Console.Column < Console.WindowRight) {
        ++Console.Column;
    } else {
        NewLine();
    }
}

// Called once at the end of an output operation, so the host hears of the cursor and the changed
// cells once per text and not once per glyph.
void Written() {
    ShowCursorPosition();
    HostScreenChanged();
}

}  // namespace

// The attribute is picked up last, because resetting the state would put light grey back over it.
void StartConsole() {
    HostConsoleStart();
    Console = ConsoleState{};
    Console.Attribute = CellAt(Console.Column, Console.Row).Attribute;
    ShowCursorPosition();
}

// Keeps the background: yellow (14) on an attribute of 0x17 gives 0x10 | 0x0E = 0x1E.
void SetForeground(std::uint8_t colour) {
    Console.Attribute =
        static_cast<std::uint8_t>((Console.Attribute & BackgroundBits) | (colour & ForegroundBits));
}

// Keeps the foreground. Dark grey (8) becomes 8 & 7 = 0, black, while light grey (7) over a blue
// foreground gives 0x70 | 0x01 = 0x71.
void SetBackground(std::uint8_t colour) {
    Console.Attribute = static_cast<std::uint8_t>((Console.Attribute & ForegroundBits) |
                                                  ((colour & BackgroundColours) << BackgroundShift));
}

std::uint8_t CurrentAttribute() {
    return Console.Attribute;
}

void SetAttribute(std::uint8_t attribute) {
    Console.Attribute = static_cast<std::uint8_t>(attribute & AttributeBits);
}

void SetWindow(int left, int top, int right, int bottom) {
    // A window that is inverted or leaves the screen is refused as a whole; the old window and the
    // cursor stay as they were.
    if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || left > right || top > bottom) {
        return;
    }
    Console.WindowLeft = left;
    Console.WindowTop = top;
    Console.WindowRight = right;
    Console.WindowBottom = bottom;
    Console.Column = left;
    Console.Row = top;
    ShowCursorPosition();
}

void ClearWindow() {
    HostCheckBreak();
    for (int row = Console.WindowTop; row <= Console.WindowBottom; ++row) {
        for (int column = Console.WindowLeft; column <= Console.WindowRight; ++column) {
            CellAt(column, row) = ScreenCell{' ', Console.Attribute};
        }
    }
    Console.Column = Console.WindowLeft;
    Console.Row = Console.WindowTop;
    Written();
}

// With a window starting at column 10, column 3 is screen column 10 + 3 - 1 = 12. After a refused
// move, the next output continues at the old position.
void MoveCursor(int column, int row) {
    const int screenColumn = Console.WindowLeft + column - 1;
    const int screenRow = Console.WindowTop + row - 1;
    if (column < 1 || row < 1 || screenColumn > Console.WindowRight || screenRow > Console.WindowBottom)
        return;
    Console.Column = screenColumn;
    Console.Row = screenRow;
    ShowCursorPosition();
}

int CursorColumn() {
    return Console.Column - Console.WindowLeft + 1;
}

int CursorRow() {
    return Console.Row - Console.WindowTop + 1;
}

// Asking for a blank with width 71 clears 71 cells. A width of 0 or less still writes the one
// glyph.
void WriteChar(char ch, int width) {
    HostCheckBreak();
    for (int i = 1; i < width; ++i)
        PutGlyph(' ');
    PutGlyph(ch);
    Written();
}

void WriteText(std::string_view text) {
    HostCheckBreak();
    for (char ch : text)
        PutGlyph(ch);
    Written();
}

// Text that ends in the window's last column has already moved to the next row, so the line end
// here then leaves an empty row behind it.
void WriteLine(std::string_view text) {
    HostCheckBreak();
    for (char ch : text)
        PutGlyph(ch);
    NewLine();
    Written();
}

// Ignores the window and leaves the cursor alone, so a box can shade the cells beside it while it
// is being drawn.
void SetCellAttribute(int column, int row, std::uint8_t attribute) {
    if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
    CellAt(column, row).Attribute = attribute;
    HostScreenChanged();
}

void FillCharacter(char ch, int count) {
    HostCheckBreak();
    // Zero-based index into screen memory, row after row: column 1 of row 2 is cell ScreenColumns.
    // The fill ignores the window and stops at the end of the screen, so unlike WriteChar it can
    // cover the last cell without scrolling.
    int cell = (Console.Row - 1) * ScreenColumns + (Console.Column - 1);
    for (; count > 0 && cell < ScreenColumns * ScreenRows; --count, ++cell) {
        ScreenMemory[static_cast<std::size_t>(cell)].Character = static_cast<std::uint8_t>(ch);
    }
    HostScreenChanged();
}

void ShowCursor() {
    Console.CursorVisible = true;
    ShowCursorPosition();
}

void HideCursor() {
    Console.CursorVisible = false;
    ShowCursorPosition();
}

// The kept scan code has to go as well, or the next read would return the second half of a key
// that was already discarded.
void FlushKeyboard() {
    Console.ScanCodePending = false;
    HostFlushKeyboard();
}

// An extended key takes two calls: Up gives 0 first and its scan code, 72, on the next call. The
// host is not asked for a key while that second half is waiting.
std::uint8_t ReadRawKey() {
    if (Console.ScanCodePending) {
        Console.ScanCodePending = false;
        return Console.PendingScanCode;
    }
    const RawKey key = HostReadKey();
    if (key.Character == 0) {
        Console.PendingScanCode = key.ScanCode;
        Console.ScanCodePending = true;
    }
    return key.Character;
}

// Reads both halves of an extended key in one go, so callers that stay with this function never
// meet a lone scan code. Letters are folded, so "s" and "S" give the same code.
KeyCode ReadKeyCode() {
    const std::uint8_t character = ReadRawKey();
    if (character != 0) return static_cast<KeyCode>(UpperCase(static_cast<char>(character)));
    return ExtendedKeyCode(ReadRawKey());
}
