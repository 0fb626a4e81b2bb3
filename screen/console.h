// The console operations of all screens: colours, the output window, the cursor, text output, keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/pc_keyboard.h"
#include "common/text.h"

// Colour numbers 0-15; backgrounds take the number modulo 8.
enum Colour : std::uint8_t {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

// Key codes in use: a character byte, or an extended key's scan code + 128 kept in 8 bits.
enum KeyCodes : KeyCode {
    KeyCtrlD = CtrlLetter('D'),
    KeyBackspace = CharBackspace,
    KeyTab = CharTab,
    KeyEnter = CharEnter,
    KeyCtrlR = CtrlLetter('R'),
    KeyCtrlS = CtrlLetter('S'),
    KeyEsc = CharEsc,
    KeyAltX = ExtendedKeyCode(AltLetter('X')),
    KeyF10 = ExtendedKeyCode(ScanF10),
    KeyHome = ExtendedKeyCode(ScanHome),
    KeyUp = ExtendedKeyCode(ScanUp),
    KeyPgUp = ExtendedKeyCode(ScanPgUp),
    KeyLeft = ExtendedKeyCode(ScanLeft),
    KeyRight = ExtendedKeyCode(ScanRight),
    KeyEnd = ExtendedKeyCode(ScanEnd),
    KeyDown = ExtendedKeyCode(ScanDown),
    KeyPgDn = ExtendedKeyCode(ScanPgDn),
};

// Takes over the console: whole-screen window, attribute of the cell under the cursor, cursor at 1,1.
void StartConsole();

// A cell's attribute byte, as on the PC: the foreground colour in the low four bits, the background in
// the next three. The top bit, blink, is never set: a background takes the colour number modulo 8.
constexpr std::uint8_t ForegroundBits = 0x0F;
constexpr std::uint8_t BackgroundBits = 0x70;
constexpr std::uint8_t BackgroundColours = 0x07;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t AttributeBits = ForegroundBits | BackgroundBits;

void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
std::uint8_t CurrentAttribute();
void SetAttribute(std::uint8_t attribute);  // puts a saved attribute back

// Output window, 1-based screen columns and rows.
void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();  // spaces in the current attribute, cursor to the window's top left
inline void ClearScreen() {
    ClearWindow();
}

// Window-relative, 1-based; a position outside the window is ignored.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

// At the cursor in the current attribute; past the right edge writing goes on at the next row, below
// the bottom row the window scrolls up one line. Every byte is a glyph, control bytes included.
void WriteChar(char ch, int width = 1);  // width w writes w - 1 spaces first
void WriteText(std::string_view text);
template <std::size_t N>
void WriteText(const Text<N>& text) {
    WriteText(text.View());
}
void WriteLine(std::string_view text = {});  // the text, then column 1 of the next row
template <std::size_t N>
void WriteLine(const Text<N>& text) {
    WriteLine(text.View());
}

// Whole-screen position; only that cell's attribute changes.
void SetCellAttribute(int column, int row, std::uint8_t attribute);
// count cells from the cursor on, row after row, get ch; attributes and the cursor stay.
void FillCharacter(char ch, int count);

void ShowCursor();  // normal shape
void HideCursor();

void FlushKeyboard();
// The character byte of a keystroke, or 0 and on the next call the scan code of an extended key.
std::uint8_t ReadRawKey();
KeyCode ReadKeyCode();
