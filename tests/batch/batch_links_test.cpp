// Both batch file writers where another user planted a link named like their file: the file the link
// points to keeps its mode, its attributes and its bytes, and the link gives way to the new batch file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <string>

#include "batch/launch_batch.h"
#include "batch/loop_batch.h"
#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "host/dos.h"
#include "screen/console.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* DosAttribute = "user.DOSATTRIB";

struct Protected {
    unsigned Mode = 0;
    std::string Attribute;  // user.DOSATTRIB, "" when it has none
    std::string Bytes;
};

Protected Look(const fs::path& file) {
    Protected seen;
    struct stat status = {};
    if (lstat(file.c_str(), &status) == 0) seen.Mode = status.st_mode & 07777;
    char value[16] = {};
    const ssize_t length = getxattr(file.c_str(), DosAttribute, value, sizeof value);
    if (length > 0) seen.Attribute.assign(value, static_cast<std::size_t>(length));
    seen.Bytes = ReadWholeFile(file);
    return seen;
}

struct LinkCase {
    const char* Name;
    const char* Folder;    // where the writer writes, under the temporary directory
    const char* FileName;  // the batch file's host name, which the link takes
    std::function<void()> Write;
    const char* FirstLine;
};

TEST(BatchFileLinks, TheFileALinkPointsToKeepsItsProtection) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "work");
    InDirectory here(dir / "work");
    SetCommandLine((dir / "bin" / "cartsel").string(), 0, nullptr);
    Aborted = false;
    EmuPath = "GB97.Exe";
    RomDir.Clear();
    EntryCount = 1;
    Catalogue[0] = CartridgeEntry{"TETRIS", "TETRIS.GB", "Nintendo", false};
    dir.Write("work/TETRIS.GB", "cartridge");

    const LinkCase cases[] = {
        {"the launch batch file", "work", "TmpBatch.Bat", [] { WriteLaunchBatch(ChoiceOf(0)); }, "@Echo Off"},
        {"the loop batch file", "bin", "CARTGO.BAT",
         [] {
             StartConsole();
             EXPECT_EQ(RunToEnd(WriteLoopBatch).ExitCode, ExitReport);
         },
         ":*****"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A root-only file as another user would point at it: read-only, marked hidden and system.
        const fs::path target = dir / (std::string("secret-of-") + c.FileName);
        WriteWholeFile(target, "keep me");
        if (setxattr(target.c_str(), DosAttribute, "0x6", 3, 0) != 0) {
            GTEST_SKIP() << "no extended attributes in " << dir.Path();
        }
        ASSERT_EQ(chmod(target.c_str(), 0400), 0);
        const Protected before = Look(target);
        const fs::path link = dir / c.Folder / c.FileName;
        fs::create_symlink(target, link);

        c.Write();

        const Protected after = Look(target);
        EXPECT_EQ(after.Mode, before.Mode);
        EXPECT_EQ(after.Attribute, "0x6");
        EXPECT_EQ(after.Bytes, "keep me");
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(ReadWholeFile(link).rfind(c.FirstLine, 0), 0u) << ReadWholeFile(link);
    }
}

}  // namespace
