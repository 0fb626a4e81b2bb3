// The help and fatal error screens: their rows exactly, their colours, the cursor below them, exit code 3.
#include "driver/screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/support/expected_texts.h"
#include "tests/support/test_support.h"

namespace {

// The 22 rows of the help text, then the three rows below it that stay blank.
const std::vector<std::string> HelpScreen = expected::Join({expected::HelpRows, {"", "", ""}});

// Yellow on blue: something no screen of ours sets by itself.
constexpr std::uint8_t StartAttribute = 0x1E;

void StartWithForeignColours() {
    StartConsole();
    SetAttribute(StartAttribute);
    WriteText("something the shell left on the screen");
    HideCursor();
}

bool AllCellsHave(std::uint8_t attribute) {
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (ScreenAttribute(column, row) != attribute) return false;
        }
    }
    return true;
}

TEST(HelpScreen, ShowsTheParametersInTheStartColoursAndEnds) {
    StartWithForeignColours();
    EXPECT_EQ(RunToEnd(ShowHelp).ExitCode, ExitReport);
    EXPECT_EQ(ScreenRowTexts(), HelpScreen);
    EXPECT_TRUE(AllCellsHave(StartAttribute));
    const ScriptedCursor cursor = CursorState();
    EXPECT_TRUE(cursor.Visible);
    EXPECT_EQ(cursor.Column, 1);
    EXPECT_EQ(cursor.Row, 23);
}

struct FatalCase {
    std::uint8_t Code;
    std::vector<std::string> Message;
};

TEST(FatalErrorScreen, EachCodeInLightGreyOnBlack) {
    const std::vector<FatalCase> cases = {
        {3, {"The emulator specified after the 'Emu'-parameter isn't found in the current", " directory."}},
        {4, {"The emulator isn't found in the current directory."}},
        {5,
         {"There aren't any cartridge-files (.gb) found in the directory specified after",
          " the 'RomDir'-parameter."}},
        {6, {"There aren't any cartridge-files (.gb) found in the current directory."}},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Code));
        StartWithForeignColours();
        EXPECT_EQ(RunToEnd([&] { FatalError(c.Code); }).ExitCode, ExitReport);
        // The title's trailing blank is a blank cell like the rest of the row.
        std::vector<std::string> expected = {"", "Critical Cartavo Error! :", ""};
        expected.insert(expected.end(), c.Message.begin(), c.Message.end());
        expected.resize(ScreenRows);
        EXPECT_EQ(ScreenRowTexts(), expected);
        EXPECT_TRUE(AllCellsHave(LightGrey));
        const ScriptedCursor cursor = CursorState();
        EXPECT_TRUE(cursor.Visible);
        EXPECT_EQ(cursor.Column, 1);
        EXPECT_EQ(cursor.Row, static_cast<int>(3 + c.Message.size() + 2 + 1));
    }
}

}  // namespace
