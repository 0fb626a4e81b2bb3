// Terminal input as the PC keyboard gives it: the one place that knows what terminals send for a key.
#pragma once

#include <cstdint>

#include "common/pc_keyboard.h"
#include "host/console_host.h"

// One character from the terminal within waitMs milliseconds (0: only what has arrived already): an
// ASCII byte or a decoded Unicode character. False when nothing came in that time.
using TerminalReader = bool (*)(int waitMs, char32_t& character);

// Learns the key sequences of the terminal's terminfo entry; needs the terminal set up.
void LearnTerminalKeys();

enum class KeyInput {
    Nothing,  // nothing arrived
    NoKey,    // input arrived and was taken whole, but it is no PC key (a report, a key the PC lacks)
    Key,
};

// Reads what one keystroke sent, an escape sequence whole, and gives its PC key. Waits up to waitMs for
// its first character; the rest of a sequence follows within moments.
//
// After Esc, a CSI sequence (Esc [, parameter bytes, intermediate bytes, one final byte) or an SS3
// sequence (Esc O and one byte) is read whole, whether the terminal's entry knows it or not: the cursor
// and editing keys in both cursor-key modes and with any modifier become their keys, everything else
// (focus, paste, mouse and other keyboards' reports, answers to queries) is dropped. Esc followed at once
// by a letter is Alt+letter; Esc with nothing after it is Esc.
KeyInput ReadTerminalKey(TerminalReader read, int waitMs, RawKey& key);

// Forgets a character that a sequence read ahead of its end (the keyboard flush drops it too).
void ForgetReadAhead();
