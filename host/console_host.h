// The PC text screen and keyboard as the host provides them: screen memory, cursor shape, raw keys.
// Two implementations are chosen at link time: the real terminal (ncursesw) and the scripted test console.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/text.h"

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// One character cell: a code page 437 byte and its attribute (bits 0-3 foreground, 4-6 background).
struct ScreenCell {
    std::uint8_t Character = ' ';
    std::uint8_t Attribute = 7;
};

// Screen memory, row by row: the single truth of what the screen shows (our "B800h").
using ScreenBuffer = std::array<ScreenCell, std::size_t{ScreenColumns} * ScreenRows>;
extern ScreenBuffer ScreenMemory;

// 1-based column and row of the whole screen.
inline ScreenCell& CellAt(int column, int row) {
    const int index = (row - 1) * ScreenColumns + (column - 1);
    return ScreenMemory[static_cast<std::size_t>(index)];
}

// A raw keystroke as the BIOS gives it: the character byte, or 0 and the scan code of an extended key.
struct RawKey {
    std::uint8_t Character = 0;
    std::uint8_t ScanCode = 0;
};

// Takes over the terminal (or the script); screen memory is blank in attribute 7.
void HostConsoleStart();
// Gives the terminal back exactly as it was, then shows the final screen and the report (if any) on the
// normal screen. Safe to call when the console never started, and more than once.
void HostConsoleEnd(const Text<TextLimit>& report);
// Screen memory changed; the host shows it when it is due (always before waiting for a key).
void HostScreenChanged();
// Where the hardware cursor stands (1-based, whole screen) and whether it is shown.
void HostSetCursor(int column, int row, bool visible);
// Waits for one keystroke. Ends the run with 255 when Ctrl+Break was seen (Ctrl+C or a signal).
RawKey HostReadKey();
// Drops keystrokes that are waiting.
void HostFlushKeyboard();
// Ends the run with 255 when Ctrl+Break was seen since the last look; called at every screen write.
void HostCheckBreak();
