// Decoding of terminal input into the PC's raw keys: character bytes, or 0 and a scan code.
#include "host/key_decoding.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <array>

#include "host/cp437.h"

namespace {

// Scan codes of the PC keyboard.
constexpr std::uint8_t ScanF1 = 59;
constexpr std::uint8_t ScanHome = 71;
constexpr std::uint8_t ScanUp = 72;
constexpr std::uint8_t ScanPgUp = 73;
constexpr std::uint8_t ScanLeft = 75;
constexpr std::uint8_t ScanRight = 77;
constexpr std::uint8_t ScanEnd = 79;
constexpr std::uint8_t ScanDown = 80;
constexpr std::uint8_t ScanPgDn = 81;
constexpr std::uint8_t ScanIns = 82;
constexpr std::uint8_t ScanDel = 83;
constexpr std::uint8_t ScanCtrlPgDn = 118;
constexpr std::uint8_t ScanCtrlPgUp = 132;
constexpr int FunctionKeyCount = 10;

// Scan codes of A to Z, in the order of the letters.
constexpr std::array<std::uint8_t, 26> LetterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

constexpr std::uint8_t CharBackspace = 8;
constexpr std::uint8_t CharLineFeed = 10;
constexpr std::uint8_t CharEnter = 13;
constexpr std::uint8_t CharDelete = 127;
constexpr std::uint8_t FirstHighCharacter = 128;

RawKey Extended(std::uint8_t scanCode) {
    return RawKey{0, scanCode};
}

bool DecodeKeyCode(int code, const RuntimeKeyCodes& codes, RawKey& key) {
    if (code >= KEY_F(1) && code < KEY_F(1) + FunctionKeyCount) {
        key = Extended(static_cast<std::uint8_t>(ScanF1 + (code - KEY_F(1))));
        return true;
    }
    if (code == codes.CtrlPgUp) {
        key = Extended(ScanCtrlPgUp);
        return true;
    }
    if (code == codes.CtrlPgDn) {
        key = Extended(ScanCtrlPgDn);
        return true;
    }
    switch (code) {
        case KEY_ENTER:
            key = RawKey{CharEnter, 0};
            return true;
        case KEY_BACKSPACE:
            key = RawKey{CharBackspace, 0};
            return true;
        // The keypad's keys, and the VT220's Find and Select in the places of Home and End.
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND:
            key = Extended(ScanHome);
            return true;
        case KEY_UP:
            key = Extended(ScanUp);
            return true;
        case KEY_PPAGE:
        case KEY_A3:
            key = Extended(ScanPgUp);
            return true;
        case KEY_LEFT:
            key = Extended(ScanLeft);
            return true;
        case KEY_RIGHT:
            key = Extended(ScanRight);
            return true;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
            key = Extended(ScanEnd);
            return true;
        case KEY_DOWN:
            key = Extended(ScanDown);
            return true;
        case KEY_NPAGE:
        case KEY_C3:
            key = Extended(ScanPgDn);
            return true;
        case KEY_IC:
            key = Extended(ScanIns);
            return true;
        case KEY_DC:
            key = Extended(ScanDel);
            return true;
        default:
            return false;
    }
}

bool DecodeCharacter(std::uint32_t character, RawKey& key) {
    if (character == CharLineFeed || character == CharEnter) {
        key = RawKey{CharEnter, 0};
        return true;
    }
    if (character == CharDelete || character == CharBackspace) {
        key = RawKey{CharBackspace, 0};
        return true;
    }
    // Ctrl+@ has no character byte on the PC.
    if (character == 0) return false;
    if (character < FirstHighCharacter) {
        key = RawKey{static_cast<std::uint8_t>(character), 0};
        return true;
    }
    // Only the letters and symbols of the upper half can be typed; the pictures of the control bytes
    // would arrive as Ctrl keys.
    std::uint8_t byte = 0;
    if (Cp437FromUnicode(static_cast<char32_t>(character), byte) && byte >= FirstHighCharacter) {
        key = RawKey{byte, 0};
        return true;
    }
    return false;
}

}  // namespace

bool DecodeKey(const TerminalInput& input, const RuntimeKeyCodes& codes, RawKey& key) {
    if (input.IsKeyCode) return DecodeKeyCode(static_cast<int>(input.Value), codes, key);
    return DecodeCharacter(input.Value, key);
}

bool DecodeAltKey(const TerminalInput& following, RawKey& key) {
    if (following.IsKeyCode) return false;
    std::uint32_t letter = following.Value;
    if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
    if (letter < 'A' || letter > 'Z') return false;
    key = Extended(LetterScanCodes[letter - 'A']);
    return true;
}
