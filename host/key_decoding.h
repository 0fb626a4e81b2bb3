// Terminal input as the PC keyboard gives it: the one place that turns what ncurses reads into raw keys.
#pragma once

#include <cstdint>

#include "host/console_host.h"

// What one wget_wch gave: a character (OK), or a key code of ncurses (KEY_CODE_YES).
struct TerminalInput {
    bool IsKeyCode = false;
    std::uint32_t Value = 0;
};

// Key codes that ncurses assigns only at run time, from terminfo's extended names (kPRV5, kNXT5).
struct RuntimeKeyCodes {
    int CtrlPgUp = -1;
    int CtrlPgDn = -1;
};

constexpr std::uint8_t CharCtrlC = 3;
constexpr std::uint8_t CharEsc = 27;

// The PC keystroke of one input, if there is one: true and the key, else false (a key the PC keyboard
// lacks, a window resize, a character code page 437 has not). Esc comes back as character 27; whether
// it was Alt+letter is for DecodeAltKey to say, with the input that followed it.
bool DecodeKey(const TerminalInput& input, const RuntimeKeyCodes& codes, RawKey& key);

// Esc followed at once by a letter is how terminals send Alt+letter: true and the letter's extended key
// (Alt+X is scan code 45). Anything else that follows is a key of its own.
bool DecodeAltKey(const TerminalInput& following, RawKey& key);
