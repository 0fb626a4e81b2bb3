// The whole loop in a real terminal: cartgo, the real menu and a stand-in emulator, started as a user
// starts them, from the build and from an installation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/e2e/runner/runner_e2e.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const std::string SetPriv = "/usr/bin/setpriv";
constexpr int Nobody = 65534;
// The first redraw of every visit of the menu shows it.
constexpr std::string_view FirstMessage = "4 cartridge-files read.";
// A host name that a shell would take apart; the menu lists it by its alias, which sorts first.
constexpr const char* ShellName = "it's a \"$(touch pwned)\" & b|c;d `touch pwned` 100%.gb";

std::string Cartridge(const std::string& title) {
    return CartridgeImage({title, 0x00, 0x00});
}

class LoopTest : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(roms);
        dir.Write("roms/Super Mario Land (World).gb", Cartridge("SUPER MARIOLAND"));
        dir.Write("roms/tetris.gb", Cartridge("TETRIS"));
        dir.Write(std::string("roms/") + ShellName, Cartridge("SHELL"));
        dir.Write("roms/ZELDA.GB", Cartridge("ZELDA"));
        fs::copy_file(StandIn, roms / "gb97.exe");
    }

    // cartsel, cartgo and (unless left out) CARTGO.BAT copied from the build into the directory.
    void CopyPrograms(const fs::path& to, bool withLoopBatch) const {
        fs::create_directories(to);
        for (const char* name : {"cartsel", "cartgo"})
            fs::copy_file(BuildDirectory / name, to / name);
        if (withLoopBatch) fs::copy_file(BuildDirectory / "CARTGO.BAT", to / "CARTGO.BAT");
    }

    TmuxOptions Options() const {
        TmuxOptions options;
        options.Directory = roms;
        options.Environment = {{"RUNNER_LOG", (dir / "log").string()}, {"RUNNER_TTY", "1"}};
        return options;
    }

    // Waits until the stand-in emulator has been started that many times in all.
    bool WaitForGames(std::size_t count) const {
        return Eventually([&] { return Games().size() >= count; });
    }

    std::vector<std::string> Games() const {
        return dir.Exists("log") ? CompleteLines(dir.Read("log")) : std::vector<std::string>{};
    }

    // Chooses each cartridge in turn: the first is under the bar, the others are found by their first
    // letter. The menu reads keys only after it has redrawn the screen and emptied the keyboard buffer,
    // so each key waits for the effect of the one before.
    void PlayEachCartridge(TmuxSession& session) const {
        std::size_t games = 0;
        for (const char* letter : {"", "s", "t", "z"}) {
            SCOPED_TRACE(letter);
            ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
            EXPECT_NE(session.Capture().find("ITSA~"), std::string::npos) << session.Capture();
            if (*letter != '\0') {
                session.SendLiteral(letter);
                // The redraw that follows the key empties the message line.
                ASSERT_TRUE(session.WaitForTextGone(FirstMessage)) << session.Capture();
            }
            session.SendKeys({"Enter"});
            ASSERT_TRUE(WaitForGames(++games)) << session.Capture();
        }
        // The menu is back after the last game too.
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        session.SendKeys({"Escape"});
        EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
        EXPECT_EQ(Games(), (std::vector<std::string>{"run gb97.exe [" + std::string(ShellName) + "] {cooked}",
                                                     "run gb97.exe [Super Mario Land (World).gb] {cooked}",
                                                     "run gb97.exe [tetris.gb] {cooked}",
                                                     "run gb97.exe [ZELDA.GB] {cooked}"}));
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
        EXPECT_FALSE(fs::exists(roms / "pwned"));
    }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path roms = dir / "roms";
};

TEST_F(LoopTest, EachChosenCartridgeReachesTheEmulatorByItsHostNameAndTheMenuComesBack) {
    CopyPrograms(bin, true);
    TmuxSession session({(bin / "cartgo").string()}, Options());
    PlayEachCartridge(session);
    EXPECT_EQ(ReadWholeFile(bin / "CARTGO.BAT"), ReadWholeFile(BuildDirectory / "CARTGO.BAT"));
}

TEST_F(LoopTest, AMissingLoopBatchFileIsWrittenAndTheUserIsToldToStartAgain) {
    CopyPrograms(bin, false);
    {
        TmuxSession session({(bin / "cartgo").string()}, Options());
        ASSERT_TRUE(session.WaitForText("Now start the Cartavo by executing CARTGO.BAT"))
            << session.Capture();
        EXPECT_EQ(session.WaitForExit(), ExitReport);
        EXPECT_TRUE(session.WaitForText("isn't found in the directory where"));
    }
    EXPECT_EQ(ReadWholeFile(bin / "CARTGO.BAT"), ReadWholeFile(BuildDirectory / "CARTGO.BAT"));
    EXPECT_TRUE(Games().empty());

    TmuxSession again({(bin / "cartgo").string()}, Options());
    ASSERT_TRUE(again.WaitForText(FirstMessage)) << again.Capture();
    again.SendKeys({"Escape"});
    EXPECT_EQ(again.WaitForExit(), ExitFinish);
}

// A loop file that never reaches the menu, which alone would see that it is broken: cartgo says so and
// starts the menu once, which writes it anew; the next start runs the loop.
TEST_F(LoopTest, ALoopBatchFileThatNeverStartsTheMenuIsWrittenAnewByTheMenu) {
    const std::string intact = ReadWholeFile(BuildDirectory / "CARTGO.BAT");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"cut short", intact.substr(0, intact.find("Cartsel.Exe"))},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(bin);
        CopyPrograms(bin, false);
        WriteWholeFile(bin / "CARTGO.BAT", text);
        {
            TmuxSession session({(bin / "cartgo").string()}, Options());
            ASSERT_TRUE(session.WaitForText("Now start the Cartavo by executing CARTGO.BAT"))
                << session.Capture();
            EXPECT_EQ(session.WaitForExit(), 3);
            EXPECT_TRUE(session.WaitForText("is tempered with of currupted")) << session.Capture();
        }
        EXPECT_EQ(ReadWholeFile(bin / "CARTGO.BAT"), intact);
        EXPECT_TRUE(Games().empty());

        TmuxSession again({(bin / "cartgo").string()}, Options());
        ASSERT_TRUE(again.WaitForText(FirstMessage)) << again.Capture();
        again.SendKeys({"Escape"});
        EXPECT_EQ(again.WaitForExit(), 2);
    }
}

TEST_F(LoopTest, AnInstalledLoopRunsFromAnyCartridgeDirectoryWithoutWritingToThePrefix) {
    const fs::path prefix = dir / "prefix";
    // The build's own programs, as they are shipped.
    const std::string install = "'" CARTAVO_CMAKE "' --install '" CARTAVO_INSTALLED_BUILD "' --prefix '" +
                                prefix.string() + "' > '" + (dir / "install.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << dir.Read("install.log");
    // The programs beside their loop file in a folder of their own, cartgo on PATH through a link.
    const fs::path installed = prefix / "lib" / "cartavo";
    ASSERT_TRUE(fs::is_symlink(prefix / "bin" / "cartgo"));
    EXPECT_EQ(SortedNames(installed), (std::vector<std::string>{"CARTGO.BAT", "cartgo", "cartsel"}));
    EXPECT_EQ(ReadWholeFile(installed / "CARTGO.BAT"), ReadWholeFile(BuildDirectory / "CARTGO.BAT"));

    // The prefix as a system directory is to its users: read and run, never write. Root may write
    // anywhere, so as root the loop runs as nobody.
    const fs::perms readAndRun = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // The menu built for the tests in the shipped one's place, for its key-wait notice.
    fs::copy_file(BuildDirectory / "cartsel", installed / "cartsel", fs::copy_options::overwrite_existing);
    fs::permissions(installed, readAndRun);
    std::vector<std::string> command = {(prefix / "bin" / "cartgo").string()};
    if (geteuid() == 0) {
        ASSERT_TRUE(fs::exists(SetPriv)) << "running as root needs setpriv to run the loop as another user";
        command.insert(command.begin(), {SetPriv, "--reuid=" + std::to_string(Nobody),
                                         "--regid=" + std::to_string(Nobody), "--clear-groups", "--"});
        for (const fs::path& path : {dir.Path(), prefix, installed.parent_path(), prefix / "bin"})
            fs::permissions(path, readAndRun | fs::perms::owner_write);
        fs::permissions(roms, fs::perms::all);
        dir.Write("log", "");
        fs::permissions(dir / "log", fs::perms::all);
    }
    TmuxSession session(command, Options());
    PlayEachCartridge(session);
    EXPECT_EQ(SortedNames(installed), (std::vector<std::string>{"CARTGO.BAT", "cartgo", "cartsel"}));
    struct stat launchBatch = {};
    ASSERT_EQ(stat((roms / "TmpBatch.Bat").c_str(), &launchBatch), 0);
    if (geteuid() == 0) {
        EXPECT_EQ(launchBatch.st_uid, static_cast<uid_t>(Nobody));
    }
}

}  // namespace
