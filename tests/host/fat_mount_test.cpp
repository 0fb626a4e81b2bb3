// The FAT fixture itself: a FAT file system that behaves like a card (no hard links, new inode numbers
// after a remount), so that tests built on it test what they claim.
#include "tests/support/fat_mount.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FatMountTest : public ::testing::TestWithParam<FatKind> {};

TEST_P(FatMountTest, KeepsFilesAcrossARemountAndRefusesHardLinks) {
    if (auto why = FatMount::SkipReason(GetParam())) GTEST_SKIP() << *why;
    FatMount fat({.Kind = GetParam()});
    WriteWholeFile(fat / "tetris.gb", "cartridge");
    EXPECT_NE(link((fat / "tetris.gb").c_str(), (fat / "second.gb").c_str()), 0);
    struct stat before = {};
    ASSERT_EQ(stat((fat / "tetris.gb").c_str(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0777u) << "umask=000 on FAT, and exfat-fuse's own default, give 0777";
    fat.Remount();
    EXPECT_EQ(ReadWholeFile(fat / "tetris.gb"), "cartridge");
}

INSTANTIATE_TEST_SUITE_P(Mounts, FatMountTest,
                         ::testing::Values(FatKind::Fuse, FatKind::Kernel, FatKind::ExFat),
                         [](const auto& mount) {
                             switch (mount.param) {
                                 case FatKind::Fuse:
                                     return "Fuse";
                                 case FatKind::Kernel:
                                     return "Kernel";
                                 case FatKind::ExFat:
                                     return "ExFat";
                             }
                             return "Unknown";
                         });

}  // namespace
