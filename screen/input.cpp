// Line input of a short text in a field, and the yes/no letter.
#include "screen/input.h"

#include <array>

#include "screen/console.h"

namespace {

constexpr char Blank = ' ';
// Only the first ten typed characters make the result, whatever the width of the field.
constexpr int ResultLimit = 10;

// The characters a new file name can be typed with; the space, the full stop and the rest are ignored.
bool IsAcceptedCharacter(KeyCode code) {
    const auto within = [code](char first, char last) {
        return code >= static_cast<KeyCode>(first) && code <= static_cast<KeyCode>(last);
    };
    // a-z never arrive (keys come folded to capitals); the range keeps the grave accent and "{" with them.
    return code == '!' || within('#', ')') || code == '-' || within('0', '9') || within('@', 'Z') ||
           within('`', '{') || code == '}' || code == '~';
}

struct LineInputState {
    Text<LineInputLimit> EscText;
    std::array<char, LineInputLimit> Buffer{};
    int NextPosition = 1;  // 1-based position in Buffer
    int Column = 0;        // screen column of the next free field cell
    std::uint8_t SavedAttribute = 0;
};

void WriteLetter(char letter) {
    WriteChar(letter);
    MoveCursor(CursorColumn() - 1, CursorRow());
}

}  // namespace

Text<LineInputLimit> LineInput(int column, int row, int width, const Text<LineInputLimit>& escText) {
    LineInputState input;
    input.EscText = escText;
    input.SavedAttribute = CurrentAttribute();
    input.Buffer.fill(Blank);
    input.Column = column;

    SetForeground(Black);
    SetBackground(LightGrey);
    MoveCursor(column, row);
    WriteChar(Blank, width);
    MoveCursor(column, row);

    Text<LineInputLimit> result;
    for (;;) {
        const KeyCode key = ReadKeyCode();
        if (IsAcceptedCharacter(key)) {
            const int position = input.NextPosition;
            // The buffer bound keeps a field wider than the buffer from writing past it.
            if (position > width || position > static_cast<int>(LineInputLimit)) continue;
            input.Buffer[static_cast<std::size_t>(position - 1)] = static_cast<char>(key);
            ++input.NextPosition;
            ++input.Column;
            WriteChar(static_cast<char>(key));
            // A full field keeps the cursor on its last cell instead of the cell beyond it.
            if (position == width) MoveCursor(input.Column - 1, row);
        } else if (key == KeyBackspace) {
            if (input.NextPosition <= 1) continue;
            --input.NextPosition;
            --input.Column;
            input.Buffer[static_cast<std::size_t>(input.NextPosition - 1)] = Blank;
            MoveCursor(input.Column, row);
            WriteChar(Blank);
            MoveCursor(input.Column, row);
        } else if (key == KeyEsc) {
            result = input.EscText;
            break;
        } else if (key == KeyEnter) {
            int spaces = 0;
            for (int i = 0; i < ResultLimit; ++i) {
                if (input.Buffer[static_cast<std::size_t>(i)] == Blank) ++spaces;
            }
            const int length = ResultLimit - spaces;
            for (int i = 0; i < length; ++i)
                result.Append(input.Buffer[static_cast<std::size_t>(i)]);
            break;
        }
    }

    SetAttribute(input.SavedAttribute);
    return result;
}

bool AskYesNo(bool initialYes) {
    bool yes = initialYes;
    WriteLetter(yes ? 'Y' : 'N');
    bool finished = false;
    while (!finished) {
        ShowCursor();
        const KeyCode key = ReadKeyCode();
        HideCursor();
        if (key == 'Y') {
            yes = true;
            WriteLetter('Y');
        } else if (key == 'N' || key == KeyEsc) {
            yes = false;
            WriteLetter('N');
            finished = key == KeyEsc;
        } else if (key == KeyEnter) {
            finished = true;
        }
    }
    return yes;
}
