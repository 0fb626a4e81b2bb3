// Enter in the real menu on a cartridge that was deleted while the menu was open: the menu stays with a
// message, an old TmpBatch.Bat is left as it was, and Esc then ends the visit as the user leaving.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/files/files.h"
#include "host/process.h"

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

// bin/ with the menu and its loop batch file, work/ with the default emulator and tetris.gb.
void MakeMenuFolders(const TempDir& dir) {
    const fs::path built = CARTAVO_CARTSEL;
    fs::create_directories(dir / "bin");
    fs::copy_file(built, dir / "bin" / "cartsel");
    fs::copy_file(built.parent_path() / "CARTGO.BAT", dir / "bin" / "CARTGO.BAT");
    dir.Write("work/gb97.exe", "emulator");
    dir.Write("work/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
}

TEST(LaunchInTheRealMenu, EnterOnADeletedCartridgeKeepsTheMenuOpen) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    MakeMenuFolders(dir);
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

// The loop names a pipe in CARTAVO_WRITTEN_FILES_FD; the real menu reports TmpBatch.Bat there with the
// bytes it wrote. A named pipe stands in for the loop's, as tmux starts the program itself.
TEST(LaunchInTheRealMenu, TheLaunchBatchIsReportedToTheLoopWithItsBytes) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    MakeMenuFolders(dir);
    const fs::path pipe = dir / "report";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    TmuxOptions options;
    options.Directory = dir / "work";
    options.Environment.emplace_back(WrittenFilesVariable, "3");
    TmuxSession menu(
        {"/bin/sh", "-c", "exec 3>\"$0\" && exec \"$1\"", pipe.string(), (dir / "bin" / "cartsel").string()},
        options);
    ASSERT_TRUE(menu.WaitForText("1 cartridge-files read.")) << menu.Capture();
    menu.SendKeys({"Enter"});
    EXPECT_EQ(menu.WaitForExit(), 1) << menu.Capture();
    std::string report;
    char buffer[4096];
    for (ssize_t n = read(reader, buffer, sizeof buffer); n > 0; n = read(reader, buffer, sizeof buffer))
        report.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    const std::vector<WrittenFile> files = DecodeWrittenFiles(report);
    ASSERT_EQ(files.size(), 1u) << report;
    EXPECT_EQ(files[0].HostPath, (fs::canonical(dir / "work") / "TmpBatch.Bat").string());
    EXPECT_EQ(files[0].Bytes, "@Echo Off\r\nCls\r\n\r\nGB97.Exe TETRIS.GB\r\n");
    EXPECT_EQ(files[0].Bytes, dir.Read("work/TmpBatch.Bat"));
}

}  // namespace
