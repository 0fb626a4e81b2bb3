// The two dialogue primitives of the browser: a short line input and the yes/no letter.
#pragma once

#include <cstdint>

#include "common/text.h"

constexpr std::size_t LineInputLimit = 16;

// Reads a text in a field of width cells (1-16) at column, row, in black on light grey. Enter gives what
// was typed, at most its first 10 characters; Esc gives escText. The current attribute is kept and the
// cursor's visibility is left to the caller.
Text<LineInputLimit> LineInput(int column, int row, int width, const Text<LineInputLimit>& escText);

// Toggles a Y or N at the cursor (in the current attribute) until Enter; Esc answers no at once. The
// cursor shows only while a key is awaited.
bool AskYesNo(bool initialYes);
