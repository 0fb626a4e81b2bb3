// The PC keyboard as the BIOS gives it and as the program reads it: the one table of its keys, for the
// terminal's key decoding, the scripted console, the program's key codes and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// ---- Character bytes: a key that has one arrives as it --------------------------------------------------

constexpr std::uint8_t CharCtrlC = 3;
constexpr std::uint8_t CharBackspace = 8;
constexpr std::uint8_t CharTab = 9;
constexpr std::uint8_t CharEnter = 13;
constexpr std::uint8_t CharEsc = 27;

// Ctrl with a letter gives the letter's place in the alphabet: Ctrl+A 1 ... Ctrl+Z 26.
constexpr std::uint8_t CtrlLetter(char letter) {
    return static_cast<std::uint8_t>(letter - 'A' + 1);
}

// ---- Scan codes: an extended key arrives as 0, then one of these -----------------------------------------

constexpr std::uint8_t ScanF1 = 59;
constexpr int FunctionKeyCount = 10;  // F1-F10 have the scan codes 59-68
constexpr std::uint8_t ScanF10 = ScanF1 + FunctionKeyCount - 1;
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

// Alt with a letter gives the scan code of the letter's key, A to Z in the order of the letters.
constexpr std::array<std::uint8_t, 26> LetterScanCodes = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::uint8_t AltLetter(char letter) {
    return LetterScanCodes[static_cast<std::size_t>(letter - 'A')];
}

// ---- Key codes: how the program reads a key (ReadKeyCode) ----------------------------------------------

// One byte per keystroke: ordinary keys with a-z folded to A-Z, extended keys as scan code + 128.
using KeyCode = std::uint8_t;

// Codes from here on are extended keys: their scan code + 128.
constexpr int ExtendedKeyOffset = 128;

// The key code of an extended key: its scan code + 128, kept in 8 bits. The few scan codes from 128 on
// wrap round to the codes of the Ctrl letters: Ctrl+PgUp (132) gives 4, the code of Ctrl+D, so on the PC
// (and here) Ctrl+PgUp in the list asks to delete.
constexpr KeyCode ExtendedKeyCode(std::uint8_t scanCode) {
    return static_cast<KeyCode>((scanCode + ExtendedKeyOffset) & 0xFF);
}
static_assert(ExtendedKeyCode(ScanCtrlPgUp) == CtrlLetter('D'));

// The scan code of a key code of an extended key (a code from ExtendedKeyOffset on).
constexpr std::uint8_t ScanCodeOfKeyCode(KeyCode code) {
    return static_cast<std::uint8_t>(code - ExtendedKeyOffset);
}
