// Enter in the real menu on a cartridge that was deleted while the menu was open: the menu stays with a
// message, an old TmpBatch.Bat is left as it was, and Esc then ends the visit as the user leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

TEST(LaunchInTheRealMenu, EnterOnADeletedCartridgeKeepsTheMenuOpen) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    const fs::path built = CARTAVO_CARTSEL;
    fs::create_directories(dir / "bin");
    fs::copy_file(built, dir / "bin" / "cartsel");
    fs::copy_file(built.parent_path() / "CARTGO.BAT", dir / "bin" / "CARTGO.BAT");
    dir.Write("work/gb97.exe", "emulator");
    dir.Write("work/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    dir.Write("work/zelda.gb", CartridgeImage({"ZELDA", 0x00, 0x00}));
    dir.Write("work/TmpBatch.Bat", "from an earlier run");
    TmuxOptions options;
    options.Directory = dir / "work";
    TmuxSession menu({(dir / "bin" / "cartsel").string()}, options);
    ASSERT_TRUE(menu.WaitForText("2 cartridge-files read.")) << menu.Capture();
    ASSERT_TRUE(menu.WaitForKeyWait()) << menu.Capture();
    fs::remove(dir / "work" / "tetris.gb");

    menu.SendKeys({"Enter"});
    ASSERT_TRUE(menu.WaitForText("Error: Can't Play the file 'TETRIS.GB' 'cause it's gone or changed !"))
        << menu.Capture();
    EXPECT_EQ(dir.Read("work/TmpBatch.Bat"), "from an earlier run");
    menu.SendKeys({"Escape"});
    EXPECT_EQ(menu.WaitForExit(), 2) << menu.Capture();
    EXPECT_EQ(dir.Read("work/TmpBatch.Bat"), "from an earlier run");
}

}  // namespace
