// Fuzzes LineInput with arbitrary raw keys at any field position, against a model of the field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "screen/input.h"

namespace {

constexpr std::size_t HeaderBytes = 5;
constexpr int MaxWidth = 16;
constexpr std::size_t ResultLimit = 10;
constexpr std::uint8_t FieldAttribute = 0x70;  // black on light grey
constexpr KeyCode Backspace = 8;
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;

struct Field {
    int Column = 1;
    int Row = 1;
    int Width = 1;
};

Field Current;
ScreenBuffer Before;

bool Accepted(KeyCode code) {
    return code == 33 || (code >= 35 && code <= 41) || code == 45 || (code >= 48 && code <= 57) ||
           (code >= 64 && code <= 90) || (code >= 96 && code <= 123) || code == 125 || code == 126;
}

// The key code the reader makes of a raw key: the character folded, or the scan code + 128 in 8 bits.
KeyCode CodeOf(RawKey key) {
    if (key.Character != 0) return static_cast<KeyCode>(fuzz::Upper(static_cast<char>(key.Character)));
    return static_cast<KeyCode>(key.ScanCode + 128);
}

struct Model {
    std::string Buffer;  // the field's cells as typed, blanks after the next free position
    bool Ended = false;
    std::string Result;
};

Model Expected(const std::vector<RawKey>& keys, const Field& field, const std::string& escText) {
    Model model;
    model.Buffer.assign(static_cast<std::size_t>(field.Width), ' ');
    std::size_t next = 0;  // 0-based next free position
    for (const RawKey& key : keys) {
        const KeyCode code = CodeOf(key);
        if (Accepted(code)) {
            if (next < model.Buffer.size()) model.Buffer[next++] = static_cast<char>(code);
        } else if (code == Backspace) {
            if (next > 0) model.Buffer[--next] = ' ';
        } else if (code == Esc) {
            model.Ended = true;
            model.Result = escText.substr(0, LineInputLimit);
            return model;
        } else if (code == Enter) {
            model.Ended = true;
            model.Result = model.Buffer.substr(0, next < ResultLimit ? next : ResultLimit);
            return model;
        }
    }
    return model;
}

bool InField(int column, int row) {
    return row == Current.Row && column >= Current.Column && column < Current.Column + Current.Width;
}

// Before every key the cursor stands on a cell of the field.
void CheckCursor() {
    const ScriptedCursor cursor = CursorState();
    fuzz::Expect(InField(cursor.Column, cursor.Row), "the cursor left the field");
}

}  // namespace

// Input: column, row, width, attribute and length of the Esc text, the Esc text, then raw keys as
// (character, scan code) byte pairs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HeaderBytes) return 0;
    Field field;
    field.Width = 1 + data[2] % MaxWidth;
    field.Column = 1 + data[0] % (ScreenColumns - field.Width + 1);
    field.Row = 1 + data[1] % ScreenRows;
    // Writing the bottom right cell scrolls the PC screen; no caller puts a field there.
    if (field.Row == ScreenRows && field.Column + field.Width - 1 == ScreenColumns) --field.Column;
    const auto attribute = static_cast<std::uint8_t>(data[3] & 0x7F);
    const std::size_t escLength = data[4] % (LineInputLimit + 4);
    if (size < HeaderBytes + escLength) return 0;
    const std::string escText(reinterpret_cast<const char*>(data + HeaderBytes), escLength);
    std::vector<RawKey> keys;
    for (std::size_t i = HeaderBytes + escLength; i + 1 < size; i += 2)
        keys.push_back(RawKey{data[i], data[i + 1]});

    StartConsole();
    for (std::size_t i = 0; i < ScreenMemory.size(); ++i) {
        ScreenMemory[i] =
            ScreenCell{static_cast<std::uint8_t>(i * 7 + 3), static_cast<std::uint8_t>(i * 13 % 128)};
    }
    Before = ScreenMemory;
    SetAttribute(attribute);
    Current = field;
    SetKeyScript(keys.data(), keys.size());
    SetKeyReadHook(CheckCursor);

    const Model model = Expected(keys, field, escText);
    bool returned = false;
    Text<LineInputLimit> result;
    try {
        result = LineInput(field.Column, field.Row, field.Width, Text<LineInputLimit>(escText));
        returned = true;
    } catch (const EndOfRun& end) {
        fuzz::Expect(end.ExitCode == 255, "LineInput ended the run other than at the end of the keys");
    }
    SetKeyReadHook(nullptr);

    fuzz::Expect(returned == model.Ended, "LineInput ended at a different key");
    if (returned) {
        fuzz::Expect(result.View() == model.Result, "LineInput result");
        fuzz::Expect(CurrentAttribute() == attribute, "the current attribute was not put back");
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const ScreenCell& cell = CellAt(column, row);
            if (InField(column, row)) {
                const char shown = model.Buffer[static_cast<std::size_t>(column - field.Column)];
                fuzz::Expect(cell.Character == static_cast<std::uint8_t>(shown),
                             "the field shows other characters");
                fuzz::Expect(cell.Attribute == FieldAttribute, "the field is not black on light grey");
            } else {
                const ScreenCell& old =
                    Before[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1)];
                fuzz::Expect(cell.Character == old.Character && cell.Attribute == old.Attribute,
                             "LineInput wrote outside its field");
            }
        }
    }
    HostConsoleEnd(Text<TextLimit>());
    return 0;
}
