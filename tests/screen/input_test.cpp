// Line input and the yes/no letter, driven by key scripts on the scripted console.
#include "screen/input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/boxes.h"
#include "screen/console.h"
#include "tests/support/key_scripts.h"
#include "tests/support/test_support.h"

namespace {

// Each test scripts the keys, runs LineInput or AskYesNo on them, and compares the answer with the
// screen, cursor and attribute left behind. The script must be set before the call, since the
// input takes its keys from there. Most cases sit in tables whose loops rebuild the screen every
// time, so no case sees another's field. The caller's colour differs from the field's, which lets
// the tests see where the field begins and ends.
constexpr int FieldColumn = 30;
constexpr int FieldRow = 22;
constexpr std::uint8_t CallerAttribute = 0x30;  // black on cyan, as after a message line
constexpr std::uint8_t FieldAttribute = 0x70;

// One-key lists, so that the cases can join them to Typed(...) with +.
const std::vector<RawKey> Enter = {ScriptKey(KeyEnter)};
const std::vector<RawKey> Esc = {ScriptKey(KeyEsc)};
const std::vector<RawKey> Backspace = {ScriptKey(KeyBackspace)};

void StartField() {
    StartConsole();
    // Must come before ClearScreen, which fills the cells with the current attribute; the cells
    // beside the field are later expected in this colour.
    SetAttribute(CallerAttribute);
    ClearScreen();
}

std::string RunLineInput(const std::vector<RawKey>& keys, int width, const Text<LineInputLimit>& escText) {
    SetKeyScript(keys.data(), keys.size());
    const Text<LineInputLimit> result = LineInput(FieldColumn, FieldRow, width, escText);
    // A key left over means the input returned too early, even if its text happens to be right.
    EXPECT_EQ(KeysLeft(), 0u) << "the input ended before the script did";
    return std::string(result.View());
}

struct LineInputCase {
    const char* Name;
    int Width;
    std::vector<RawKey> Keys;
    // Returned in place of the typed text when Esc is pressed, up to 16 characters, while Enter
    // returns at most 10.
    const char* EscText;
    // Kept apart from Field because the two can differ: at width 12 the field shows twelve letters
    // but only ten are returned.
    std::string Result;
    std::string Field;  // what the field shows afterwards, all of its width
    // A screen column: 30 plus the characters in the field, but never past the last cell. Six
    // letters at width 8 give 36, while eight give 37, not 38.
    int CursorColumn;
};

TEST(LineInput, KeyScripts) {
    // On a full field the cursor rests on the filled last cell, so Backspace clears that cell
    // without moving; with free cells left it steps back first. Esc changes only the returned
    // text, and the field keeps what was typed.
    const LineInputCase cases[] = {
        {"Enter at once", 8, Enter, "", "", "        ", 30},
        {"letters come out in capitals", 8, Typed("tetris") + Enter, "", "TETRIS", "TETRIS  ", 36},
        {"ignored printable keys", 8, Typed("a.b c_d^") + Enter, "", "ABCD", "ABCD    ", 34},
        {"extended keys ignored", 8,
         std::vector<RawKey>{ScriptKey(KeyLeft), ScriptKey(KeyHome), ScriptKey(KeyF10)} + Typed("A") + Enter,
         "", "A", "A       ", 31},
        {"full field keeps the cursor on its last cell", 8, Typed("ABCDEFGH") + Enter, "", "ABCDEFGH",
         "ABCDEFGH", 37},
        {"ninth character ignored", 8, Typed("ABCDEFGHI") + Enter, "", "ABCDEFGH", "ABCDEFGH", 37},
        {"Backspace at the last cell clears it and stays", 8, Typed("ABCDEFGHI") + Backspace + Enter, "",
         "ABCDEFG", "ABCDEFG ", 37},
        {"typing again after Backspace on the last cell", 8,
         Typed("ABCDEFGHI") + Backspace + Typed("Z") + Enter, "", "ABCDEFGZ", "ABCDEFGZ", 37},
        {"Backspace at the start does nothing", 8, Backspace + Typed("A") + Enter, "", "A", "A       ", 31},
        {"Backspace past the start", 8, Typed("AB") + Backspace + Backspace + Backspace + Typed("C") + Enter,
         "", "C", "C       ", 31},
        {"only ten characters are returned", 12, Typed("ABCDEFGHIJKL") + Enter, "", "ABCDEFGHIJ",
         "ABCDEFGHIJKL", 41},
        {"eleven characters", 12, Typed("ABCDEFGHIJK") + Enter, "", "ABCDEFGHIJ", "ABCDEFGHIJK ", 41},
        {"width 16 full", 16, Typed("0123456789ABCDEFG") + Enter, "", "0123456789", "0123456789ABCDEF", 45},
        {"width 1", 1, Typed("XY") + Enter, "", "X", "X", 30},
        {"Esc gives the Esc text", 8, Typed("ABC") + Esc, "OLD.GB", "OLD.GB", "ABC     ", 33},
        {"Esc at once", 8, Esc, "", "", "        ", 30},
        {"Esc text cut to 16", 8, Esc, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP", "        ", 30},
        {"Enter ends before later keys", 8, Typed("A") + Enter, "", "A", "A       ", 31},
    };
    for (const LineInputCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartField();
        ShowCursor();  // as the rename command does; the input leaves the cursor as it finds it
        EXPECT_EQ(RunLineInput(c.Keys, c.Width, c.EscText), c.Result);
        EXPECT_TRUE(CursorState().Visible);
        // Column 30 is offset 29. ScreenRowBytes keeps trailing blanks, so the whole width of the
        // field can be compared.
        EXPECT_EQ(ScreenRowBytes(FieldRow).substr(FieldColumn - 1, static_cast<std::size_t>(c.Width)),
                  c.Field);
        for (int column = FieldColumn; column < FieldColumn + c.Width; ++column) {
            EXPECT_EQ(ScreenAttribute(column, FieldRow), FieldAttribute) << "column " << column;
        }
        // The cells just before and after the field keep the caller's colour, so the field is
        // exactly Width cells wide.
        EXPECT_EQ(ScreenAttribute(FieldColumn - 1, FieldRow), CallerAttribute);
        EXPECT_EQ(ScreenAttribute(FieldColumn + c.Width, FieldRow), CallerAttribute);
        EXPECT_EQ(CursorColumn(), c.CursorColumn);
        EXPECT_EQ(CursorRow(), FieldRow);
        // The field is drawn in 0x70, so the input has to put the caller's attribute back before
        // it returns.
        EXPECT_EQ(CurrentAttribute(), CallerAttribute);
    }
}

// Exactly these character codes are taken; a-z arrive as capitals.
TEST(LineInput, AcceptsOnlyItsCharacterSet) {
    std::string accepted = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ`{}~";
    // Starts at 1 because character 0 announces an extended key instead of a character.
    for (int code = 1; code <= 255; ++code) {
        // These keys edit or end the input. Enter or Esc here would leave the script's own Enter
        // unread, which RunLineInput reports.
        if (code == KeyBackspace || code == KeyEnter || code == KeyEsc) continue;
        SCOPED_TRACE("code " + std::to_string(code));
        StartField();
        const char typed = static_cast<char>(code);
        const std::string result =
            RunLineInput({ScriptChar(static_cast<std::uint8_t>(code)), Enter[0]}, 8, "");
        // Codes from 128 up are negative where char is signed and above 'z' where it isn't, so
        // they are left unfolded either way.
        const char folded = (typed >= 'a' && typed <= 'z') ? static_cast<char>(typed - 32) : typed;
        const bool isAccepted = accepted.find(folded) != std::string::npos;
        EXPECT_EQ(result, isAccepted ? std::string(1, folded) : std::string());
        EXPECT_EQ(ScreenCharacter(FieldColumn, FieldRow), isAccepted ? folded : ' ');
    }
}

// Letter is checked besides Result, since the screen must agree with the answer: Esc from yes
// returns no and also changes the letter to N.
struct YesNoCase {
    const char* Name;
    bool InitialYes;
    std::vector<RawKey> Keys;
    bool Result;
    char Letter;
};

TEST(AskYesNo, KeyScripts) {
    // Y and N only change the letter and the wait goes on; Enter takes the letter shown, and Esc
    // means no whatever is shown.
    const YesNoCase cases[] = {
        {"Enter keeps no", false, Enter, false, 'N'},
        {"Enter keeps yes", true, Enter, true, 'Y'},
        {"Y then Enter", false, Typed("Y") + Enter, true, 'Y'},
        {"y works as Y", false, Typed("y") + Enter, true, 'Y'},
        {"n works as N", true, Typed("n") + Enter, false, 'N'},
        {"Y then Esc", false, Typed("Y") + Esc, false, 'N'},
        {"Esc at once from yes", true, Esc, false, 'N'},
        {"toggling", false, Typed("YNY") + Enter, true, 'Y'},
        {"toggling back", true, Typed("NYN") + Enter, false, 'N'},
        {"other keys ignored", true,
         Typed("x ") + std::vector<RawKey>{ScriptKey(KeyDown), ScriptKey(KeyTab), ScriptChar(0xD9)} + Enter,
         true, 'Y'},
    };
    for (const YesNoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        StartField();
        // AskYesNo is given no position: it writes its letter at the cursor and leaves the cursor
        // on it, so the next letter replaces it.
        MoveCursor(51, 22);
        SetKeyScript(c.Keys.data(), c.Keys.size());
        EXPECT_EQ(AskYesNo(c.InitialYes), c.Result);
        EXPECT_EQ(KeysLeft(), 0u);
        EXPECT_EQ(ScreenCharacter(51, 22), c.Letter);
        EXPECT_EQ(ScreenCharacter(52, 22), ' ');
        EXPECT_EQ(CursorColumn(), 51);
        EXPECT_EQ(CursorRow(), 22);
        // Unlike LineInput, which leaves a shown cursor shown, AskYesNo returns with it hidden.
        EXPECT_FALSE(CursorState().Visible);
    }
}

// Only Y (or y) answers yes: from no, any other byte and any extended key leaves the answer no, so that a
// stray key never confirms a deletion.
TEST(AskYesNo, NoOtherKeyAnswersYes) {
    std::vector<RawKey> others;
    for (int code = 1; code <= 255; ++code) {
        if (code == 'Y' || code == 'y' || code == KeyEnter || code == KeyEsc) continue;
        others.push_back(ScriptChar(static_cast<std::uint8_t>(code)));
    }
    for (const KeyCode key : {KeyDown, KeyUp, KeyHome, KeyEnd, KeyPgUp, KeyPgDn, KeyLeft, KeyRight, KeyF10})
        others.push_back(ScriptKey(key));
    for (const RawKey& other : others) {
        SCOPED_TRACE("key " + std::to_string(other.Character) + " " + std::to_string(other.ScanCode));
        StartField();
        MoveCursor(51, 22);
        const std::vector<RawKey> keys = std::vector<RawKey>{other} + Enter;
        SetKeyScript(keys.data(), keys.size());
        EXPECT_FALSE(AskYesNo(false));
        EXPECT_EQ(ScreenCharacter(51, 22), 'N');
    }
}

// The cursor shows while a key is awaited: a script that runs dry ends the run during the second read.
TEST(AskYesNo, ShowsTheCursorOnlyWhileWaiting) {
    StartField();
    // Hidden beforehand, so a visible cursor at the end must be the work of AskYesNo.
    HideCursor();
    SetKeyScript({ScriptChar('Y')});
    // The first read takes the Y; the second finds no key and throws, which freezes the console in
    // its waiting state.
    EXPECT_THROW(AskYesNo(false), EndOfRun);
    EXPECT_TRUE(CursorState().Visible);
    // ClearScreen left the cursor at 1,1. The Y there shows that the letter is redrawn before the
    // next key is awaited.
    EXPECT_EQ(ScreenCharacter(1, 1), 'Y');
}

TEST(AskYesNo, LetterFollowsTheDeletePrompt) {
    StartConsole();
    MessageLine(2, "Are you (very) sure? : ");
    // The 23 characters of the prompt fill columns 28 to 50, so the answer belongs in column 51.
    EXPECT_EQ(CursorColumn(), 51);
    SetKeyScript({ScriptKey(KeyEnter)});
    EXPECT_FALSE(AskYesNo(false));
    EXPECT_EQ(ScreenRowText(22).substr(27), "Are you (very) sure? : N");
    // No test code sets this colour here: the letter takes the attribute that MessageLine leaves
    // current.
    EXPECT_EQ(ScreenAttribute(51, 22), 0x30);
}

}  // namespace
