// Shadowed boxes, help-bar items and message lines, cell by cell on the scripted console.
#include "screen/boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "host/console_host.h"
#include "screen/console.h"
#include "tests/support/test_support.h"

namespace {

constexpr std::uint8_t Untouched = 0x5D;  // a colour none of the routines uses
// None of the expected frames, items or messages contains this character, so a cell that still
// holds it was not written to.
constexpr char Pattern = '~';

// A screen where every cell shows whether anything wrote to it or changed its attribute.
void StartPatternedScreen() {
    // The attribute is set before the clear so that the cleared cells take Untouched. The fill
    // starts at the cursor, hence the move to the top left corner, and its count is the whole
    // screen.
    StartConsole();
    SetAttribute(Untouched);
    ClearScreen();
    MoveCursor(1, 1);
    FillCharacter(Pattern, ScreenColumns * ScreenRows);
}

// Box edges are inclusive and count from 1. The shadow needs one more column and row, so a case
// may go no further than Right 79 and Bottom 24.
struct BoxCase {
    const char* Name;
    int Left, Top, Right, Bottom;
};

// The expected character of a cell inside the box, in the double-line glyphs of code page 437.
// Corners are tested first because a corner cell also lies on a row edge and a column edge. The
// cell must be inside the box; others are not recognised.
char FrameAt(const BoxCase& b, int column, int row) {
    const bool topRow = row == b.Top;
    const bool bottomRow = row == b.Bottom;
    const bool leftColumn = column == b.Left;
    const bool rightColumn = column == b.Right;
    if (topRow && leftColumn) return '\xC9';
    if (topRow && rightColumn) return '\xBB';
    if (bottomRow && leftColumn) return '\xC8';
    if (bottomRow && rightColumn) return '\xBC';
    if (topRow || bottomRow) return '\xCD';
    if (leftColumn || rightColumn) return '\xBA';
    return ' ';
}

TEST(DrawShadowBox, FrameAndShadowCoverExactlyTheirCells) {
    const BoxCase cases[] = {
        {"title box", 3, 1, 78, 3},
        {"no horizontal cells", 10, 5, 11, 9},
        {"two rows", 20, 10, 30, 11},
        {"smallest", 1, 1, 2, 2},
        {"reaching column 80 and row 25", 60, 20, 79, 24},
    };
    for (const BoxCase& b : cases) {
        SCOPED_TRACE(b.Name);
        StartPatternedScreen();
        // Differs from the box colour 0x21 and the shadow colour 8, so the check after the call
        // shows that the caller's attribute was put back.
        SetAttribute(0x4F);
        DrawShadowBox(b.Left, b.Top, b.Right, b.Bottom, Green, Blue);
        EXPECT_EQ(CurrentAttribute(), 0x4F);

        // The shadow: column right + 1 from row top + 1 down, row bottom + 1 from column left + 1 on.
        std::set<std::pair<int, int>> shadow;
        // Both loops reach the corner at Right + 1, Bottom + 1, and the set keeps it once. For the
        // smallest box, 1,1 to 2,2, the shadow is the three cells 3,2 and 3,3 and 2,3.
        for (int row = b.Top + 1; row <= b.Bottom + 1; ++row)
            shadow.insert({b.Right + 1, row});
        for (int column = b.Left + 1; column <= b.Right + 1; ++column)
            shadow.insert({column, b.Bottom + 1});

        for (int row = 1; row <= ScreenRows; ++row) {
            for (int column = 1; column <= ScreenColumns; ++column) {
                SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
                const bool inBox = column >= b.Left && column <= b.Right && row >= b.Top && row <= b.Bottom;
                if (inBox) {
                    ASSERT_EQ(ScreenCharacter(column, row), FrameAt(b, column, row));
                    // Green (2) is the background in the high four bits and Blue (1) the
                    // foreground in the low four: 0x21.
                    ASSERT_EQ(ScreenAttribute(column, row), 0x21);
                } else if (shadow.count({column, row}) != 0) {
                    // A shadow only recolours: the character beneath it has to survive.
                    ASSERT_EQ(ScreenCharacter(column, row), Pattern);
                    ASSERT_EQ(ScreenAttribute(column, row), 8);
                } else {
                    ASSERT_EQ(ScreenCharacter(column, row), Pattern);
                    ASSERT_EQ(ScreenAttribute(column, row), Untouched);
                }
            }
        }
    }
}

TEST(DrawShadowBox, TitleBoxLeavesTheCornersOfItsShadowAlone) {
    StartPatternedScreen();
    DrawShadowBox(3, 1, 78, 3, Green, Blue);
    EXPECT_EQ(ScreenAttribute(79, 1), Untouched);
    EXPECT_EQ(ScreenAttribute(3, 4), Untouched);
    EXPECT_EQ(ScreenAttribute(79, 4), 8);
    EXPECT_EQ(ScreenAttribute(4, 4), 8);
}

// CursorAfter is Column plus the lengths of Key and Meaning: "Esc|Exit" from column 2 gives 2 + 4
// + 6 = 12. An item without a bar has an empty key, of which only the trailing space is written.
struct ItemCase {
    const char* Item;
    int Column;
    std::string Key;      // written in blue, with its trailing space
    std::string Meaning;  // written in black, with the separating spaces if any
    int CursorAfter;
};

TEST(HelpBarItem, SplitsAtTheFirstBarAndSeparatesWhileRoomIsLeft) {
    const ItemCase cases[] = {
        {"Esc|Exit", 2, "Esc ", "Exit  ", 12},
        {"Plain", 5, " ", "Plain  ", 13},
        {"A|B|C", 5, "A ", "B|C  ", 12},
        {"|Only", 5, " ", "Only  ", 12},
        {"K|", 5, "K ", "  ", 9},
        // The meaning ends in column 75 or 76: the cursor stands at 76 or 77, so only the first gets spaces.
        {"Tab|File", 68, "Tab ", "File  ", 78},
        {"Tab|Files", 68, "Tab ", "Files", 77},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.Item);
        StartPatternedScreen();
        SetAttribute(0x2E);
        MoveCursor(c.Column, 10);
        HelpBarItem(c.Item);
        EXPECT_EQ(CurrentAttribute(), 0x2E);
        EXPECT_EQ(CursorColumn(), c.CursorAfter);
        EXPECT_EQ(CursorRow(), 10);
        const std::string row = ScreenRowBytes(10);
        // Screen columns count from 1 and string positions from 0, hence the - 1 in the substrings
        // below.
        const int meaningColumn = c.Column + static_cast<int>(c.Key.size());
        EXPECT_EQ(row.substr(static_cast<std::size_t>(c.Column - 1), c.Key.size()), c.Key);
        EXPECT_EQ(row.substr(static_cast<std::size_t>(meaningColumn - 1), c.Meaning.size()), c.Meaning);
        for (int column = c.Column; column < meaningColumn; ++column)
            EXPECT_EQ(ScreenAttribute(column, 10), 0x71);
        for (int column = meaningColumn; column < c.CursorAfter; ++column) {
            EXPECT_EQ(ScreenAttribute(column, 10), 0x70);
        }
        // The cell under the final cursor is still patterned, so no further separating space was
        // written.
        EXPECT_EQ(ScreenCharacter(c.CursorAfter, 10), Pattern);
    }
}

TEST(HelpBarItem, CutsKeyAndMeaningTo80Characters) {
    StartPatternedScreen();
    MoveCursor(1, 10);
    // Both parts are longer than the limit. The last M lands in column 1 of row 12, which leaves
    // room for the two separating spaces, and the pattern after them shows that no 81st M was
    // written.
    HelpBarItem(std::string(85, 'K') + "|" + std::string(83, 'M'));
    // 80 Ks fill row 10, the blank and 80 Ms follow from column 1 of row 11 and wrap into row 12.
    EXPECT_EQ(ScreenRowBytes(10), std::string(80, 'K'));
    EXPECT_EQ(ScreenRowBytes(11), " " + std::string(79, 'M'));
    EXPECT_EQ(ScreenRowBytes(12).substr(0, 4), "M  ~");
}

// StartColumn is 39 minus half the length, rounded down: 25 characters give 39 - 12 = 27, and both
// 70 and 71 give 39 - 35 = 4.
struct MessageCase {
    int Line;
    std::string Text;
    int StartColumn;
};

TEST(MessageLine, CentresTwoColumnsLeftOfTheBlankedColumns) {
    const MessageCase cases[] = {
        {1, std::string(19, 'x'), 30},
        {2, std::string(19, 'x'), 30},
        {1, "123 cartridge-files read.", 27},
        {2, std::string(70, 'x'), 4},
        {1, std::string(71, 'x'), 4},
        {2, std::string(69, 'x'), 5},
        {1, "", 39},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Text.size()) + " characters on line " + std::to_string(c.Line));
        StartPatternedScreen();
        SetAttribute(0x4F);
        MessageLine(c.Line, c.Text);
        const int row = 20 + c.Line;
        const int end = c.StartColumn + static_cast<int>(c.Text.size());
        // Unlike the box and the help-bar item, a message leaves its own colour current instead of
        // restoring 0x4F.
        EXPECT_EQ(CurrentAttribute(), 0x30);
        EXPECT_EQ(CursorColumn(), end);
        EXPECT_EQ(CursorRow(), row);
        for (int column = 1; column <= ScreenColumns; ++column) {
            SCOPED_TRACE("column " + std::to_string(column));
            // Text is tested before the blanked range because a long message starts left of it: 70
            // characters fill columns 4 to 73, while the blanks begin at column 6.
            const bool inText = column >= c.StartColumn && column < end;
            const bool blanked = column >= 6 && column <= 76;
            if (inText) {
                EXPECT_EQ(ScreenCharacter(column, row),
                          c.Text[static_cast<std::size_t>(column - c.StartColumn)]);
            } else if (blanked) {
                EXPECT_EQ(ScreenCharacter(column, row), ' ');
            } else {
                EXPECT_EQ(ScreenCharacter(column, row), Pattern);
                EXPECT_EQ(ScreenAttribute(column, row), Untouched);
                continue;
            }
            EXPECT_EQ(ScreenAttribute(column, row), 0x30);
        }
        EXPECT_EQ(ScreenRowBytes(20 + 3 - c.Line), std::string(80, Pattern));
    }
}

TEST(MessageLine, ClearMessageLinesBlanksBothAndEndsAtColumn39) {
    StartPatternedScreen();
    MessageLine(1, "first");
    MessageLine(2, "second");
    ClearMessageLines();
    for (int row : {21, 22}) {
        EXPECT_EQ(ScreenRowBytes(row),
                  std::string(5, Pattern) + std::string(71, ' ') + std::string(4, Pattern));
    }
    EXPECT_EQ(CursorColumn(), 39);
    EXPECT_EQ(CursorRow(), 22);
    EXPECT_EQ(CurrentAttribute(), 0x30);
}

}  // namespace
