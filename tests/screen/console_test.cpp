// The console operations over screen memory: window, cursor, writing, scrolling, cells and keys.
#include "screen/console.h"
#include "common/exit_codes.h"

#include <gtest/gtest.h>

#include "host/console_host.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "tests/support/test_support.h"

namespace {

// Each test starts with an empty key script and a restarted console, runs a few operations, then
// reads back screen memory, the cursor and the current attribute. Two coordinate systems meet
// here: MoveCursor, CursorColumn and CursorRow count from the window's corner, while the screen
// readers and CursorState count from the screen's, both from 1. Tests that check what an operation
// leaves alone mark the whole screen first. Window, attribute and cursor are shared console state,
// so a test must set them before the operation that depends on them.
class ConsoleTest : public ::testing::Test {
   protected:
    void SetUp() override {
        SetKeyScript({});
        StartConsole();
    }

    // Fills every cell with a mark in attribute 0x1E, so that what an operation leaves alone shows.
    static void MarkWholeScreen() {
        // Written straight to memory, so the window, cursor and current attribute stay as they
        // were.
        for (ScreenCell& cell : ScreenMemory)
            cell = ScreenCell{'#', 0x1E};
    }
};

TEST_F(ConsoleTest, StartsWithABlankScreenInLightGreyAndTheCursorHome) {
    EXPECT_EQ(CurrentAttribute(), 7);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
    for (const ScreenCell& cell : ScreenMemory) {
        ASSERT_EQ(cell.Character, ' ');
        ASSERT_EQ(cell.Attribute, 7);
    }
}

TEST_F(ConsoleTest, ColoursReplaceOnlyTheirOwnBitsAndBackgroundsTakeTheNumberModuloEight) {
    // The background sits above the four foreground bits: Blue 1 and Yellow 14 give 1 * 16 + 14 =
    // 0x1E.
    SetBackground(Blue);
    SetForeground(Yellow);
    EXPECT_EQ(CurrentAttribute(), 0x1E);
    SetForeground(Red);
    EXPECT_EQ(CurrentAttribute(), 0x14);
    SetBackground(White);  // 15 mod 8: light grey
    EXPECT_EQ(CurrentAttribute(), 0x74);
    SetBackground(DarkGrey);  // 8 mod 8: black
    EXPECT_EQ(CurrentAttribute(), 0x04);
    const std::uint8_t saved = CurrentAttribute();
    // Changes the attribute in between, so the last check can't pass unless SetAttribute puts the
    // saved byte back.
    SetForeground(White);
    SetAttribute(saved);
    EXPECT_EQ(CurrentAttribute(), saved);
}

TEST_F(ConsoleTest, ClearWindowClearsOnlyTheWindowInTheCurrentAttribute) {
    MarkWholeScreen();
    SetWindow(11, 6, 20, 8);
    SetBackground(Cyan);
    SetForeground(Black);
    // Moves the cursor off home, so that finding it at 1,1 later shows that ClearWindow put it
    // there.
    MoveCursor(5, 2);
    ClearWindow();
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            // Both corners belong to the window: ten columns by three rows are cleared, in Cyan 3
            // * 16 + Black 0 = 0x30.
            const bool inside = column >= 11 && column <= 20 && row >= 6 && row <= 8;
            ASSERT_EQ(ScreenCharacter(column, row), inside ? ' ' : '#') << column << "," << row;
            ASSERT_EQ(ScreenAttribute(column, row), inside ? 0x30 : 0x1E) << column << "," << row;
        }
    }
}

TEST_F(ConsoleTest, CursorPositionsAreWindowRelativeAndOutsidePositionsAreIgnored) {
    SetWindow(11, 6, 20, 8);
    MoveCursor(3, 2);
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 2);
    // Window column 3 is screen column 11 + 3 - 1 = 13, and window row 2 is screen row 6 + 2 - 1 =
    // 7.
    EXPECT_EQ(CursorState().Column, 13);
    EXPECT_EQ(CursorState().Row, 7);
    // The window is 10 by 3, so 11,1 and 1,4 lie one step past an edge. Their other coordinate is
    // valid and must not be taken alone: 11,1 would then show as row 1 instead of 2.
    const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {11, 1}, {1, 4}, {-1, -1}, {80, 25}};
    for (const auto& [column, row] : outside) {
        MoveCursor(column, row);
        EXPECT_EQ(CursorColumn(), 3) << column << "," << row;
        EXPECT_EQ(CursorRow(), 2) << column << "," << row;
    }
    MoveCursor(10, 3);  // the window's last cell is inside
    EXPECT_EQ(CursorState().Column, 20);
    EXPECT_EQ(CursorState().Row, 8);
}

TEST_F(ConsoleTest, InvalidWindowsAreIgnored) {
    SetWindow(11, 6, 20, 8);
    // One broken rule each: left below 1, top below 1, right past 80, bottom past 25, left beyond
    // right.
    const std::array<std::array<int, 4>, 5> invalid = {
        {{0, 1, 10, 10}, {1, 0, 10, 10}, {1, 1, 81, 10}, {1, 1, 10, 26}, {20, 1, 10, 10}}};
    for (const auto& w : invalid)
        SetWindow(w[0], w[1], w[2], w[3]);
    // Window position 1,1 lands on screen 11,6 only while the first window is still in force.
    MoveCursor(1, 1);
    EXPECT_EQ(CursorState().Column, 11);
    EXPECT_EQ(CursorState().Row, 6);
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowsRightEdge) {
    SetWindow(11, 6, 15, 8);
    WriteText("ABCDEFG");
    // The window is five columns wide, so the sixth letter starts its second row. ScreenRowText
    // leaves off trailing blanks, which is why nothing follows the E.
    EXPECT_EQ(ScreenRowText(6), std::string(10, ' ') + "ABCDE");
    EXPECT_EQ(ScreenRowText(7), std::string(10, ' ') + "FG");
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(ScreenCharacter(16, 6), ' ');
}

TEST_F(ConsoleTest, BelowTheBottomRowOnlyTheWindowScrolls) {
    MarkWholeScreen();
    SetWindow(11, 6, 15, 8);
    SetBackground(Black);
    SetForeground(LightGrey);
    ClearWindow();
    WriteLine("one");
    WriteLine("two");
    WriteText("three");  // the last cell of the window: the window scrolls at once
    // Offset 10 is screen column 11, the window's left edge. The scroll drops "one" and moves
    // "two" and "three" up a row, while rows 5 and 9 keep their marks.
    EXPECT_EQ(ScreenRowBytes(5).substr(10, 5), "#####");
    EXPECT_EQ(ScreenRowBytes(6).substr(10, 5), "two  ");
    EXPECT_EQ(ScreenRowBytes(7).substr(10, 5), "three");
    EXPECT_EQ(ScreenRowBytes(8).substr(10, 5), "     ");
    EXPECT_EQ(ScreenRowBytes(9).substr(10, 5), "#####");
    EXPECT_EQ(ScreenCharacter(10, 6), '#');
    EXPECT_EQ(ScreenCharacter(16, 8), '#');
    EXPECT_EQ(ScreenAttribute(16, 8), 0x1E);
    EXPECT_EQ(ScreenAttribute(11, 8), 0x07);  // the new row is in the current attribute
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheScreenScrollsIt) {
    MoveCursor(1, 1);
    WriteText("top");
    MoveCursor(80, 25);
    WriteChar('Z');
    // The Z lands on row 25 and the scroll lifts it to row 24, pushing "top" off the screen.
    EXPECT_EQ(ScreenRowText(24), std::string(79, ' ') + "Z");
    EXPECT_EQ(ScreenRowText(25), "");
    EXPECT_EQ(ScreenRowText(1), "");
}

TEST_F(ConsoleTest, WriteCharWithAWidthWritesBlanksFirst) {
    SetForeground(Yellow);
    MoveCursor(5, 3);
    // Width 4 gives three blanks and then the x in column 8; widths 1 and 0 add no blanks, so y
    // and z follow in columns 9 and 10.
    WriteChar('x', 4);
    WriteChar('y', 1);
    WriteChar('z', 0);
    EXPECT_EQ(ScreenRowText(3), "       xyz");
    EXPECT_EQ(ScreenAttribute(5, 3), Yellow);
    EXPECT_EQ(CursorColumn(), 11);
}

TEST_F(ConsoleTest, WriteLineGoesToTheFirstColumnOfTheWindowsNextRow) {
    SetWindow(5, 10, 30, 12);
    MoveCursor(4, 1);
    // Window column 4 is screen column 8, hence seven blanks before the text. The two line ends
    // then lead to window row 3, the last one, without a scroll.
    WriteLine("abc");
    WriteLine();
    EXPECT_EQ(ScreenRowText(10), "       abc");
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ConsoleTest, ControlBytesAndTheUpperHalfAreWrittenAsGlyphs) {
    // The explicit length 6 keeps the zero byte, where a plain C string would end.
    const std::string bytes = std::string("\x07\x08\x0A\x0D\x00\x1B", 6) + "\x80\xC9\xFF";
    MoveCursor(1, 2);
    WriteText(bytes);
    EXPECT_EQ(ScreenRowBytes(2).substr(0, bytes.size()), bytes);
    // Nine bytes take nine cells. A carriage return or line feed that was obeyed would leave the
    // cursor elsewhere.
    EXPECT_EQ(CursorColumn(), static_cast<int>(bytes.size()) + 1);
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(ScreenRowText(3), "");
}

TEST_F(ConsoleTest, FillCharacterCrossesRowsKeepsAttributesAndCursorAndStopsAtTheScreenEnd) {
    MarkWholeScreen();
    SetWindow(11, 6, 20, 8);  // the fill ignores the window
    MoveCursor(5, 1);         // screen column 15, row 6
    // From column 15, 66 cells reach the end of row 6 and the other 4 start row 7.
    FillCharacter('\xB0', 70);
    EXPECT_EQ(ScreenRowBytes(6), std::string(14, '#') + std::string(66, '\xB0'));
    EXPECT_EQ(ScreenRowBytes(7), std::string(4, '\xB0') + std::string(76, '#'));
    EXPECT_EQ(ScreenAttribute(15, 6), 0x1E);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 1);

    SetWindow(1, 1, 80, 25);
    MoveCursor(79, 25);
    // Only columns 79 and 80 are left; the other 498 characters are dropped and don't wrap to the
    // top.
    FillCharacter('*', 500);
    EXPECT_EQ(ScreenRowBytes(25).substr(76), "##**");
    EXPECT_EQ(ScreenCharacter(1, 1), '#');
}

TEST_F(ConsoleTest, SetCellAttributeChangesOnlyThatCellsAttribute) {
    MarkWholeScreen();
    SetCellAttribute(80, 25, 0x08);
    SetCellAttribute(1, 1, 0x70);
    SetCellAttribute(0, 5, 0x08);   // outside: nothing
    SetCellAttribute(81, 5, 0x08);  // outside: nothing
    SetCellAttribute(5, 26, 0x08);  // outside: nothing
    EXPECT_EQ(ScreenAttribute(80, 25), 0x08);
    EXPECT_EQ(ScreenCharacter(80, 25), '#');
    EXPECT_EQ(ScreenAttribute(1, 1), 0x70);
    // The count catches stray writes: column 81 of row 5, taken as a plain offset, would be column
    // 1 of row 6.
    int changed = 0;
    for (const ScreenCell& cell : ScreenMemory)
        changed += cell.Attribute != 0x1E;
    EXPECT_EQ(changed, 2);
}

TEST_F(ConsoleTest, CursorShapeFollowsShowAndHide) {
    HideCursor();
    EXPECT_FALSE(CursorState().Visible);
    // Moving a hidden cursor must not show it, yet the new position has to hold once it is shown.
    MoveCursor(7, 9);
    EXPECT_FALSE(CursorState().Visible);
    ShowCursor();
    EXPECT_TRUE(CursorState().Visible);
    EXPECT_EQ(CursorState().Column, 7);
    EXPECT_EQ(CursorState().Row, 9);
}

TEST_F(ConsoleTest, ReadKeyCodeFoldsOnlyLowerCaseLettersAndGivesExtendedKeysPlus128) {
    struct KeyCase {
        RawKey Key;
        KeyCode Expected;
    };
    // Character 0 marks an extended key, which arrives as its scan code plus 128: Up is 72 + 128 =
    // 200. The backquote and the brace are the neighbours of a and z, so they test both ends of
    // the folding range.
    const KeyCase cases[] = {
        {ScriptChar('t'), 'T'},    {ScriptChar('z'), 'Z'},
        {ScriptChar('a'), 'A'},    {ScriptChar('T'), 'T'},
        {ScriptChar('{'), '{'},    {ScriptChar('`'), '`'},
        {ScriptChar(4), KeyCtrlD}, {ScriptChar(13), KeyEnter},
        {ScriptChar(27), KeyEsc},  {ScriptChar(0x82), 0x82},  // e acute is not folded
        {ScriptChar(200), 200},  // a character that equals Up's code arrives unchanged
        {ScriptChar(255), 255},    {RawKey{0, 72}, KeyUp},
        {RawKey{0, 68}, KeyF10},   {RawKey{0, 45}, KeyAltX},
        {RawKey{0, 81}, KeyPgDn},  {RawKey{0, 132}, KeyCtrlD},  // Ctrl+PgUp: 132 + 128 kept in 8 bits
        {RawKey{0, 118}, 246},                                  // Ctrl+PgDn
    };
    for (const KeyCase& c : cases) {
        SetKeyScript({c.Key});
        EXPECT_EQ(ReadKeyCode(), c.Expected) << int(c.Key.Character) << "/" << int(c.Key.ScanCode);
    }
}

TEST_F(ConsoleTest, ReadRawKeyGivesZeroThenTheScanCode) {
    // One extended key takes two reads, so two script entries give three values. A caller that
    // gets 0 must read again.
    SetKeyScript({RawKey{0, 80}, ScriptChar('x')});
    EXPECT_EQ(ReadRawKey(), 0);
    EXPECT_EQ(ReadRawKey(), 80);
    EXPECT_EQ(ReadRawKey(), 'x');
}

TEST_F(ConsoleTest, CtrlBreakEndsTheRunWith255AtTheNextKeyReadOrScreenWrite) {
    void (*const operations[])() = {
        [] { ReadKeyCode(); },  [] { WriteText("x"); }, [] { WriteChar('x'); },
        [] { WriteLine("x"); }, [] { ClearWindow(); },  [] { FillCharacter('x', 3); },
    };
    for (auto operation : operations) {
        // With a key waiting, the key read can't end just because the script is empty.
        SetKeyScript({ScriptChar('a')});
        ScriptBreak();
        EXPECT_EQ(RunToEnd(operation).ExitCode, ExitBreak);
    }
}

}  // namespace
