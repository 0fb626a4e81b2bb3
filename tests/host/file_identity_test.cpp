// What keeps a shown name on its file: inode numbers that ext4 hands on at once to a new directory or
// file, links that attributes are never changed through, and FAT, which has no hard links, refuses the
// no-replace rename and numbers its files anew when the kernel forgets them.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/dos.h"
#include "tests/host/dos_calls.h"
#include "tests/support/fat_mount.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

ino_t InodeOf(const fs::path& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class FileIdentity : public ::testing::Test {
   protected:
    void SetUp() override { SetCommandLine("/opt/cartavo/cartsel", 0, nullptr); }

    TempDir dir;
    InDirectory here{dir.Path()};
};

struct ReuseCase {
    const char* Name;
    std::function<void(const fs::path&)> Replace;  // what takes the place of tetris.gb
};

// rm tetris.gb; mkdir tetris.gb (or a new file): ext4 gives the newcomer the freed inode number.
TEST_F(FileIdentity, AFileOrDirectoryThatTakesAFreedInodeNumberIsNotTheFileShown) {
    const ReuseCase cases[] = {
        {"a directory", [](const fs::path& file) { fs::create_directory(file); }},
        {"a new file", [](const fs::path& file) { WriteWholeFile(file, "another cartridge"); }},
    };
    for (const ReuseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir.Write("tetris.gb", "cartridge");
        ASSERT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
        ASSERT_EQ(ReadByDosName("TETRIS.GB", 9), "cartridge");  // the scan: the identity is fixed
        const ino_t before = InodeOf(dir / "tetris.gb");
        // The newcomer is told apart by its birth time, which must then be later than the file's: the
        // clock the kernel stamps files with may lag the one this process reads by a tick, so the next
        // tick of ours is not enough (with every core busy the newcomer was born in the same tick).
        WaitForFileTimesToPass(dir.Path());
        fs::remove(dir / "tetris.gb");
        c.Replace(dir / "tetris.gb");
        if (InodeOf(dir / "tetris.gb") != before) {
            std::printf("note: the file system here gave the newcomer another inode number\n");
        }

        Text<12> current;
        EXPECT_EQ(CurrentDosName(DosPath("TETRIS.GB"), current), DosFileNotFound);
        std::uint16_t attribute = 0;
        EXPECT_EQ(GetFileAttributes(DosPath("TETRIS.GB"), attribute), DosFileNotFound);
        EXPECT_EQ(RunToEnd([] { RenameFile(DosPath("TETRIS.GB"), DosPath("PUZZLE.GB")); }).ExitCode,
                  DosFileNotFound);
        EXPECT_EQ(RunToEnd([] { DeleteFile(DosPath("TETRIS.GB")); }).ExitCode, DosFileNotFound);
        EXPECT_TRUE(fs::exists(dir / "tetris.gb"));
        EXPECT_FALSE(fs::exists(dir / "PUZZLE.GB"));
        fs::remove_all(dir / "tetris.gb");
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    }
}

TEST_F(FileIdentity, AFileChangedInPlaceIsStillTheFileShown) {
    dir.Write("tetris.gb", "cartridge");
    ASSERT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
    ASSERT_EQ(ReadByDosName("TETRIS.GB", 9), "cartridge");
    WaitForTheNextClockTick();
    WriteWholeFile(dir / "tetris.gb", "patched cartridge");
    EXPECT_EQ(ReadByDosName("TETRIS.GB", 7), "patched");
}

// SetFileAttributes on a name that is a symbolic link changes nothing: neither the link's target nor
// its extended attribute.
TEST_F(FileIdentity, AttributesAreNeverChangedThroughALink) {
    dir.Write("secret", "root only");
    if (setxattr((dir / "secret").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    ASSERT_EQ(chmod((dir / "secret").c_str(), 0400), 0);
    fs::create_symlink("secret", dir / "link.bat");
    EXPECT_NE(SetFileAttributes(DosPath("LINK.BAT"), 0), DosOk);
    struct stat status = {};
    ASSERT_EQ(stat((dir / "secret").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0400u);
    char value[8] = {};
    EXPECT_EQ(getxattr((dir / "secret").c_str(), "user.DOSATTRIB", value, sizeof value), 3);
    // The file itself still has its attributes cleared.
    EXPECT_EQ(SetFileAttributes(DosPath("SECRET"), 0), DosOk);
    ASSERT_EQ(stat((dir / "secret").c_str(), &status), 0);
    EXPECT_NE(status.st_mode & S_IWUSR, 0u);
}

// ---- FAT ----------------------------------------------------------------------------------------------

class OnFat : public ::testing::TestWithParam<FatKind> {
   protected:
    void SetUp() override {
        if (auto why = FatMount::SkipReason(GetParam())) GTEST_SKIP() << *why;
        fat_.emplace(FatMountOptions{.Kind = GetParam()});
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
        here_.emplace(fat_->Path());
    }
    void TearDown() override {
        here_.reset();
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
        fat_.reset();
    }

    const fs::path& Root() const { return fat_->Path(); }

    std::optional<FatMount> fat_;
    std::optional<InDirectory> here_;
};

TEST_P(OnFat, RenameLooksThenRenamesAndNeverReplaces) {
    WriteWholeFile(Root() / "TETRIS.GB", "tetris");
    WriteWholeFile(Root() / "ZELDA.GB", "zelda");
    ASSERT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB", "ZELDA.GB"}));
    RenameFile(DosPath("TETRIS.GB"), DosPath("PUZZLE.GB"));
    EXPECT_EQ(ReadWholeFile(Root() / "PUZZLE.GB"), "tetris");
    EXPECT_FALSE(fs::exists(Root() / "TETRIS.GB"));
    EXPECT_EQ(ReadByDosName("PUZZLE.GB", 6), "tetris");
    EXPECT_EQ(RunToEnd([] { RenameFile(DosPath("PUZZLE.GB"), DosPath("ZELDA.GB")); }).ExitCode,
              DosAccessDenied);
    EXPECT_EQ(ReadWholeFile(Root() / "ZELDA.GB"), "zelda");
    EXPECT_EQ(ReadWholeFile(Root() / "PUZZLE.GB"), "tetris");
}

// The kernel forgets the card's files (memory pressure does it); FUSE then numbers them anew. A remount
// does the same, for certain, where the caches may not be dropped.
TEST_P(OnFat, AnUnchangedFileKeepsItsNameWhenTheFileSystemNumbersItAnew) {
    WriteWholeFile(Root() / "TETRIS.GB", "tetris");
    WriteWholeFile(Root() / "ZELDA.GB", "zelda");
    ASSERT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB", "ZELDA.GB"}));
    ASSERT_EQ(ReadByDosName("TETRIS.GB", 6), "tetris");
    ASSERT_EQ(ReadByDosName("ZELDA.GB", 5), "zelda");
    const ino_t before = InodeOf(Root() / "TETRIS.GB");
    here_.reset();
    fat_->Remount();
    here_.emplace(Root());
    // Looked up in another order than before, so that the numbers come out otherwise.
    InodeOf(Root() / "ZELDA.GB");
    if (InodeOf(Root() / "TETRIS.GB") == before) std::printf("note: the remount kept the inode number\n");
    Text<12> current;
    EXPECT_EQ(CurrentDosName(DosPath("TETRIS.GB"), current), DosOk);
    EXPECT_EQ(current.View(), "TETRIS.GB");
    EXPECT_EQ(ReadByDosName("TETRIS.GB", 6), "tetris");
    // Another file in its place is still told apart: another size.
    here_.reset();
    fat_->Remount();
    here_.emplace(Root());
    WriteWholeFile(Root() / "ZELDA.GB", "another zelda");
    EXPECT_EQ(CurrentDosName(DosPath("ZELDA.GB"), current), DosFileNotFound);
}

TEST_P(OnFat, AnUnchangedFileKeepsItsNameAfterTheKernelDropsItsCaches) {
    WriteWholeFile(Root() / "TETRIS.GB", "tetris");
    ASSERT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
    ASSERT_EQ(ReadByDosName("TETRIS.GB", 6), "tetris");
    if (!DropInodeCaches()) GTEST_SKIP() << "/proc/sys/vm/drop_caches may not be written here";
    Text<12> current;
    EXPECT_EQ(CurrentDosName(DosPath("TETRIS.GB"), current), DosOk);
    EXPECT_EQ(ReadByDosName("TETRIS.GB", 6), "tetris");
}

INSTANTIATE_TEST_SUITE_P(Mounts, OnFat, ::testing::Values(FatKind::Fuse, FatKind::Kernel),
                         [](const auto& mount) { return mount.param == FatKind::Fuse ? "Fuse" : "Kernel"; });

}  // namespace
