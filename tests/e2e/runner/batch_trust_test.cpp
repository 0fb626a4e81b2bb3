// Which launch file a loop runs: the one its own menu reported writing, as the menu wrote it, whatever
// another loop or another user puts in its place meanwhile and whatever modes the file system gives it;
// any other launch file only when it is the user's own and no one else may change it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/runner/runner_fixture.h"
#include "tests/support/fat_mount.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Stranger = 4242;
const std::string LaunchStart = "@Echo Off\r\nCls\r\n\r\n";
const fs::path BuildDirectory = CARTAVO_BUILD_DIR;

class TrustTest : public StartedProgramsTest {
   protected:
    void SetUp() override {
        RunnerTest::SetUp();
        WriteLoopBatchFile();
        Install(bin / "cartsel");
        Tagged(dir / "emu" / "run", "emu");
        Tagged(dir / "payload", "payload");
    }

    // A launch file that starts the emulator with the cartridge.
    std::string LaunchFile(const std::string& program, const std::string& cartridge) const {
        return LaunchStart + WithDir(program) + " " + cartridge + "\r\n";
    }
};

struct ReplacedCase {
    std::string What;
    // Puts a file at the path given, which the menu then renames over TmpBatch.Bat after its report;
    // nothing for a launch file left as the menu wrote it.
    std::function<void(const fs::path&)> Put;
};

// Two loops in one folder share TmpBatch.Bat: loop B's menu may write its choice between the end of loop
// A's menu and A's reading of the file; anyone who may write into the folder may put a file there too.
TEST_F(TrustTest, ALoopRunsTheChoiceOfItsOwnMenuWhateverIsPutInItsPlace) {
    const fs::path other = dir / "elsewhere";
    fs::create_directories(other);
    const std::string otherLoopsChoice = LaunchFile("$DIR/EMU/RUN", "ZELDA.GB");
    const std::string payload = LaunchFile("$DIR/PAYLOAD", "TETRIS.GB");
    const std::vector<ReplacedCase> cases = {
        {"nothing: the file as the menu wrote it", nullptr},
        {"the other loop's choice", [&](const fs::path& put) { WriteWholeFile(put, otherLoopsChoice); }},
        {"another user's file, writable by all",
         [&](const fs::path& put) {
             WriteWholeFile(put, payload);
             fs::permissions(put, fs::perms::all);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(put.c_str(), Stranger, Stranger), 0);
             }
         }},
        {"a symbolic link to the other loop's choice",
         [&](const fs::path& put) {
             WriteWholeFile(other / "TmpBatch.Bat", otherLoopsChoice);
             fs::create_symlink(other / "TmpBatch.Bat", put);
         }},
        {"a hard link to a file of root's",
         [&](const fs::path& put) {
             WriteWholeFile(other / "root.bat", payload);
             fs::create_hard_link(other / "root.bat", put);
         }},
    };
    WriteWholeFile(roms / "tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    WriteWholeFile(roms / "zelda.gb", CartridgeImage({"ZELDA", 0x00, 0x00}));
    dir.Write("choice", LaunchFile("$DIR/EMU/RUN", "TETRIS.GB"));
    const ScopedVariable writes("RUNNER_WRITES", (dir / "choice").string());
    for (const ReplacedCase& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path put = dir / "put";
        fs::remove_all(put);
        fs::remove_all(other / "TmpBatch.Bat");
        fs::remove_all(other / "root.bat");
        fs::remove_all(roms / "TmpBatch.Bat");
        std::optional<ScopedVariable> after;
        if (c.Put) {
            c.Put(put);
            after.emplace("RUNNER_AFTER", put.string());
        }
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, {}), 2) << Transcript();
        EXPECT_EQ(Games(), std::vector<std::string>{"run $DIR/emu/run [tetris.gb] <TETRIS> #emu"});
        const bool noted = Transcript().find(
                               "cartgo: '$DIR/roms/TmpBatch.Bat' is no longer what the menu "
                               "wrote") != std::string::npos;
        EXPECT_EQ(noted, c.Put != nullptr) << Transcript();
    }
}

// Without the menu's report (a menu that wrote nothing, or one of another loop), the launch file is the
// user's only when it is theirs and no one else may change it: a planted file is not run.
TEST_F(TrustTest, ALaunchFileTheMenuDidNotReportIsRunOnlyWhenNoOneElseMayChangeIt) {
    WriteWholeFile(roms / "tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    WriteWholeFile(roms / "TmpBatch.Bat", LaunchFile("$DIR/PAYLOAD", "TETRIS.GB"));
    fs::permissions(roms / "TmpBatch.Bat", fs::perms::all);
    Codes("1\n2\n");
    EXPECT_EQ(RunLoopIn(roms, {}), BatchRefusedStatus);
    EXPECT_TRUE(Games().empty()) << Transcript();
    EXPECT_NE(Transcript().find("cartgo: not running '$DIR/roms/TmpBatch.Bat': others than its owner may "
                                "change it (mode 0777)"),
              std::string::npos)
        << Transcript();
}

// A memory card as desktops mount it: FAT with umask=000, or exFAT through exfat-fuse with no options at
// all. Either way every file has mode 0777 and no owner can be told apart.
struct CardCase {
    const char* Name;
    FatKind Kind;
    std::string Options;
};

class TrustOnACardTest : public TrustTest, public ::testing::WithParamInterface<CardCase> {
   protected:
    void SetUp() override {
        TrustTest::SetUp();
        if (auto why = FatMount::SkipReason(GetParam().Kind)) GTEST_SKIP() << *why;
    }

    // Mounts the card with a cartridge on it, and makes sure its files are what the test is about.
    void MountCard() {
        card_.emplace(FatMountOptions{.Kind = GetParam().Kind, .Options = GetParam().Options});
        WriteWholeFile(Card() / "tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
        struct stat cartridge = {};
        ASSERT_EQ(stat((Card() / "tetris.gb").c_str(), &cartridge), 0);
        ASSERT_EQ(cartridge.st_mode & 0777, 0777U) << "every file on this card should be writable by all";
    }

    const fs::path& Card() const { return card_->Path(); }

   private:
    std::optional<FatMount> card_;
};

// The launch file the menu just wrote on the card is still the loop's own, and a file put there is still
// not run.
TEST_P(TrustOnACardTest, ALoopOnACardWhereEveryFileIsWritableByAllStartsTheGame) {
    ASSERT_NO_FATAL_FAILURE(MountCard());
    dir.Write("choice", LaunchFile("$DIR/EMU/RUN", "TETRIS.GB"));
    {
        const ScopedVariable writes("RUNNER_WRITES", (dir / "choice").string());
        Codes("1\n2\n");
        EXPECT_EQ(RunLoopIn(Card(), {}), 2) << Transcript();
        EXPECT_EQ(Games(), std::vector<std::string>{"run $DIR/emu/run [tetris.gb] <TETRIS> #emu"})
            << Transcript();
        struct stat launchFile = {};
        ASSERT_EQ(stat((Card() / "TmpBatch.Bat").c_str(), &launchFile), 0);
        EXPECT_EQ(launchFile.st_mode & 0777, 0777U);
    }
    // A launch file that no menu of this loop wrote, with the same modes.
    WriteWholeFile(Card() / "TmpBatch.Bat", LaunchFile("$DIR/PAYLOAD", "TETRIS.GB"));
    Codes("1\n2\n");
    fs::remove(dir / "log");
    EXPECT_EQ(RunLoopIn(Card(), {}), BatchRefusedStatus);
    EXPECT_TRUE(Games().empty()) << Transcript();
}

// The same with the real programs in a terminal: the menu's own report of the launch file it wrote on the
// card is what lets the loop start the game.
TEST_P(TrustOnACardTest, TheRealLoopOnACardStartsTheChosenGameAndComesBack) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NO_FATAL_FAILURE(MountCard());
    const fs::path programs = dir / "programs";
    CopyLoopPrograms(BuildDirectory, programs);
    TmuxOptions options;
    options.Directory = Card();
    options.Environment = {{"RUNNER_LOG", (dir / "log").string()}, {"RUNNER_TITLES", "1"}};
    TmuxSession session({(programs / "cartgo").string(), WithDir("-Emu:$DIR/emu/run")}, options);
    ASSERT_TRUE(session.WaitForText("1 cartridge-files read.")) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(Eventually([&] { return !Games().empty(); })) << session.Capture();
    ASSERT_TRUE(session.WaitForText("1 cartridge-files read.")) << session.Capture();
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
    EXPECT_EQ(Games(), std::vector<std::string>{"run $DIR/emu/run [tetris.gb] <TETRIS> #emu"});
}

INSTANTIATE_TEST_SUITE_P(Cards, TrustOnACardTest,
                         ::testing::Values(CardCase{"FatWithUmask0000", FatKind::Fuse, "umask=0000"},
                                           CardCase{"ExFatWithDefaults", FatKind::ExFat, ""}),
                         [](const auto& card) { return std::string(card.param.Name); });

}  // namespace
