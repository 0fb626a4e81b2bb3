// Whole visits of the menu in process: the order of start-up, the exit codes and what each end leaves.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace {

std::string BrowserMessage;

// The browser's first key read: what its message line shows then.
void NoteBrowserMessage() {
    if (BrowserMessage.empty()) BrowserMessage = ScreenRowText(21);
}

bool ScreenIsBlankLightGrey() {
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            if (ScreenCharacter(column, row) != ' ' || ScreenAttribute(column, row) != LightGrey)
                return false;
        }
    }
    return true;
}

// The program in bin/, run from work/ with the emulator and three cartridges; the loop batch file is
// written by a first run, as a user's first start would.
class Visit : public ::testing::Test {
   protected:
    Visit() : here_((std::filesystem::create_directories(dir_ / "work"), dir_ / "work")) {
        dir_.Write("bin/cartsel", "");
        dir_.Write("work/gb97.exe", "emulator");
        WriteCartridge(dir_ / "work" / "alpha.gb", {"ALPHA"});
        WriteCartridge(dir_ / "work" / "tetris.gb", {"TETRIS"});
        WriteCartridge(dir_ / "work" / "zelda.gb", {"ZELDA"});
    }
    ~Visit() override { SetKeyReadHook(nullptr); }

    int Run(const std::vector<std::string>& words, std::initializer_list<RawKey> keys) {
        SetCommandWords((dir_ / "bin" / "cartsel").string(), words);
        SetKeyScript(keys);
        BrowserMessage.clear();
        SetKeyReadHook(NoteBrowserMessage);
        return RunCartsel();
    }

    void InstallLoopBatch() { ASSERT_EQ(Run({}, {}), 3); }

    TempDir dir_;
    InDirectory here_;
};

TEST_F(Visit, TypingTAndEnterWritesTheLaunchBatchAndEndsWithOne) {
    InstallLoopBatch();
    EXPECT_EQ(Run({}, {ScriptChar('t'), ScriptKey(KeyEnter)}), 1);
    EXPECT_NE(BrowserMessage.find("3 cartridge-files read."), std::string::npos) << BrowserMessage;
    EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe TETRIS.GB\r\n");
    EXPECT_TRUE(ScreenIsBlankLightGrey());
    EXPECT_TRUE(CursorState().Visible);
    EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(Visit, LeavingEndsWithTwoAndKeepsAnOldLaunchBatch) {
    InstallLoopBatch();
    dir_.Write("work/TmpBatch.Bat", "from an earlier run");
    EXPECT_EQ(Run({}, {ScriptKey(KeyEsc)}), 2);
    EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), "from an earlier run");
    EXPECT_TRUE(ScreenIsBlankLightGrey());
    EXPECT_TRUE(CursorState().Visible);
}

struct EarlyEnd {
    const char* Name;
    bool LoopBatchInPlace;
    std::vector<std::string> Words;
    int Row;
    const char* Text;
};

// Each early end keeps its text on the screen with the cursor visible, and reads no key.
TEST_F(Visit, EarlyEndsLeaveTheirTextAndEndWithThree) {
    const std::vector<EarlyEnd> cases = {
        {"missing loop batch file wins over help",
         false,
         {"/?"},
         3,
         "The CARTGO.BAT necessary for The Cartavo, isn't found in the directory where"},
        {"help", true, {"/?"}, 2, "Cartavo CommandlineParameter Help"},
        {"CreateBatch", true, {"-CreateBatch"}, 3, "The Cartavo batchfile has been created."},
        {"emulator missing", true, {"-Emu:none.exe"}, 2, "Critical Cartavo Error! :"},
    };
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(dir_ / "bin" / "CARTGO.BAT");
        if (c.LoopBatchInPlace) InstallLoopBatch();
        EXPECT_EQ(Run(c.Words, {ScriptKey(KeyEnter)}), 3);
        EXPECT_EQ(ScreenRowText(c.Row), c.Text);
        EXPECT_TRUE(CursorState().Visible);
        EXPECT_EQ(KeysLeft(), 1u);
        EXPECT_TRUE(dir_.Exists("bin/CARTGO.BAT"));
        EXPECT_FALSE(dir_.Exists("work/TmpBatch.Bat"));
    }
}

}  // namespace
