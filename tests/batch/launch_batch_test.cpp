// TmpBatch.Bat in the current directory, byte for byte, and left alone when the user leaves.
#include "batch/launch_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "catalogue/catalogue.h"
#include "driver/settings.h"
#include "tests/support/test_support.h"

namespace {

struct LaunchCase {
    const char* Name;
    const char* Emu;
    const char* Dir;
    const char* Expected;
};

class LaunchBatch : public ::testing::Test {
   protected:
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
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EmuPath = c.Emu;
        RomDir = c.Dir;
        WriteLaunchBatch(1);
        EXPECT_EQ(dir_.Read("TmpBatch.Bat"), c.Expected);
    }
    EmuPath = "GB97.Exe";
    RomDir.Clear();
    WriteLaunchBatch(1);
    EXPECT_EQ(dir_.Read("TmpBatch.Bat").size(), 38u);
}

TEST_F(LaunchBatch, ReadOnlyFileFromAnEarlierRunIsReplaced) {
    dir_.Write("TmpBatch.Bat", "old");
    const auto file = dir_ / "TmpBatch.Bat";
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    WriteLaunchBatch(0);
    EXPECT_EQ(dir_.Read("TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe MARIO.GB\r\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

TEST_F(LaunchBatch, NothingWrittenWhenAborted) {
    Aborted = true;
    WriteLaunchBatch(0);
    EXPECT_FALSE(dir_.Exists("TmpBatch.Bat"));
    dir_.Write("TmpBatch.Bat", "from an earlier run");
    WriteLaunchBatch(0);
    EXPECT_EQ(dir_.Read("TmpBatch.Bat"), "from an earlier run");
}

}  // namespace
