// TmpBatch.Bat in the current directory, byte for byte, and left alone when the user leaves.
#include "batch/launch_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "tests/support/test_support.h"

namespace {

struct LaunchCase {
    std::string Name;
    std::string Emu;
    std::string Dir;
    std::string Expected;
};

// Deep host paths: together with the blank and the name the line is far longer than any one text.
const std::string LongEmu = "\\" + std::string(200, 'E') + "\\EMU.EXE";
// LongEmu has 209 characters and LongDir 202, each within the limit of 240 checked below, but the
// command line comes to 209 + 1 + 202 + 9 = 421.
const std::string LongDir = "\\" + std::string(200, 'R') + "\\";

class LaunchBatch : public ::testing::Test {
   protected:
    // The two entries have different file names, so a wrong index shows in the written line.
    LaunchBatch() : here_(dir_.Path()) {
        Aborted = false;
        EmuPath = "GB97.Exe";
        RomDir.Clear();
        EntryCount = 2;
        Catalogue[0] = CartridgeEntry{"MARIOLAND", "MARIO.GB", "Nintendo", false};
        Catalogue[1] = CartridgeEntry{"TETRIS", "TETRIS.GB", "Nintendo", false};
    }

    TempDir dir_;
    InDirectory here_;
};

TEST_F(LaunchBatch, CommandLineOfTheChosenEntry) {
    const LaunchCase cases[] = {
        {"defaults", "GB97.Exe", "", "@Echo Off\r\nCls\r\n\r\nGB97.Exe TETRIS.GB\r\n"},
        {"RomDir", "GB97.Exe", "C:\\ROMS\\", "@Echo Off\r\nCls\r\n\r\nGB97.Exe C:\\ROMS\\TETRIS.GB\r\n"},
        {"Emu", "EMU.EXE", "..\\GB\\", "@Echo Off\r\nCls\r\n\r\nEMU.EXE ..\\GB\\TETRIS.GB\r\n"},
        {"line longer than 255", LongEmu, LongDir,
         "@Echo Off\r\nCls\r\n\r\n" + LongEmu + " " + LongDir + "TETRIS.GB\r\n"},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LE(c.Emu.size(), 240u);  // the longest value the command line gives
        EmuPath = std::string_view(c.Emu);
        RomDir = std::string_view(c.Dir);
        WriteLaunchBatch(ChoiceOf(1));
        EXPECT_EQ(dir_.Read("TmpBatch.Bat"), c.Expected);
    }
    EmuPath = "GB97.Exe";
    RomDir.Clear();
    WriteLaunchBatch(ChoiceOf(1));
    EXPECT_EQ(dir_.Read("TmpBatch.Bat").size(), 38u);
}

TEST_F(LaunchBatch, ReadOnlyFileFromAnEarlierRunIsReplaced) {
    dir_.Write("TmpBatch.Bat", "old");
    const auto file = dir_ / "TmpBatch.Bat";
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    WriteLaunchBatch(ChoiceOf(0));
    EXPECT_EQ(dir_.Read("TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe MARIO.GB\r\n");
    struct stat info = {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

// The writer names the cartridge as the check of the choice found it, and asks nothing of it again: after
// deletions an alias may have passed to the file shown. (Leaving the menu writes nothing at all: the
// driver calls the writer only for a choice.)
TEST_F(LaunchBatch, TheCartridgeIsNamedAsTheCheckOfTheChoiceFoundIt) {
    CartridgeChoice choice;
    choice.Entry = 1;
    choice.File.CurrentName = "TETR~K7Q.GB";
    WriteLaunchBatch(choice);
    EXPECT_EQ(dir_.Read("TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe TETR~K7Q.GB\r\n");
}

}  // namespace
