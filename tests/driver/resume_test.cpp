// -Resume in whole visits of the menu, in process: the bar starts on the cartridge that TmpBatch.Bat
// launches from this folder, and any other launch file, or none, gives the usual start without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/support/browser_seam.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr int ExitPlay = 1;
constexpr int ExitFinish = 2;

std::string LaunchFile(std::string_view commandLine) {
    return "@Echo Off\r\nCls\r\n\r\n" + std::string(commandLine) + "\r\n";
}

// The whole screen when the browser first waits for a key.
std::vector<std::string> FirstScreen;

void NoteFirstScreen() {
    if (FirstScreen.empty()) FirstScreen = ScreenRowTexts();
}

// The program in bin/, run from work/ with the emulator and fourteen cartridges A.GB to N.GB, one more
// than a page; the loop batch file is written by a first run.
class Resume : public ::testing::Test {
   protected:
    Resume() : here_((fs::create_directories(dir_ / "work"), dir_ / "work")) {
        dir_.Write("bin/cartsel", "");
        dir_.Write("work/gb97.exe", "emulator");
        for (char name = 'a'; name <= 'n'; ++name)
            WriteCartridge(dir_ / "work" / (std::string(1, name) + ".gb"), {std::string(1, name) + "GAME"});
        SetCommandWords((dir_ / "bin" / "cartsel").string(), {});
        SetKeyScript({});
        EXPECT_EQ(RunCartsel(), 3);
    }
    ~Resume() override { SetKeyReadHook(nullptr); }

    int Run(const std::vector<std::string>& words, std::initializer_list<RawKey> keys) {
        SetCommandWords((dir_ / "bin" / "cartsel").string(), words);
        SetKeyScript(keys);
        FirstScreen.clear();
        SetKeyReadHook(NoteFirstScreen);
        return RunCartsel();
    }

    // The first screen of a visit without -Resume, and the bar where it always starts.
    std::vector<std::string> UsualScreen() {
        EXPECT_EQ(Run({}, {ScriptKey(KeyEsc)}), ExitFinish);
        EXPECT_EQ(LastBrowserState().TopEntry, 0);
        EXPECT_EQ(LastBrowserState().BarRow, 6);
        return FirstScreen;
    }

    TempDir dir_;
    InDirectory here_;
};

TEST_F(Resume, TheBarStartsOnTheLastLaunchedCartridgeAndEnterLaunchesItAgain) {
    dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe M.GB"));
    EXPECT_EQ(Run({"-Resume"}, {ScriptKey(KeyEsc)}), ExitFinish);
    EXPECT_EQ(LastBrowserState().TopEntry, 12);
    EXPECT_EQ(LastBrowserState().BarRow, 6);
    EXPECT_FALSE(LastBrowserState().AtFirstEntry);
    EXPECT_FALSE(LastBrowserState().AtLastEntry);
    // The count message is there as always, with M.GB on the top row and N.GB below it. A run that never
    // came to wait for a key drew no screen to look at.
    ASSERT_EQ(FirstScreen.size(), static_cast<std::size_t>(ScreenRows))
        << "the browser never waited for a key";
    EXPECT_NE(FirstScreen[20].find("14 cartridge-files read."), std::string::npos) << FirstScreen[20];
    EXPECT_NE(FirstScreen[5].find("M.GB"), std::string::npos) << FirstScreen[5];
    EXPECT_NE(FirstScreen[6].find("N.GB"), std::string::npos) << FirstScreen[6];
    EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), LaunchFile("GB97.Exe M.GB"));

    EXPECT_EQ(Run({"-Resume"}, {ScriptKey(KeyEnter)}), ExitPlay);
    EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), LaunchFile("GB97.Exe M.GB"));
    EXPECT_EQ(Run({"-Resume"}, {ScriptKey(KeyDown), ScriptKey(KeyEnter)}), ExitPlay);
    EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), LaunchFile("GB97.Exe N.GB"));
}

struct FlagCase {
    const char* Name;
    std::vector<std::string> Words;
    bool Resumed;
};

// The flag as every flag is read: "-" or "/", any case, the whole word, and only before the first word
// without either.
TEST_F(Resume, TheFlagIsReadAsFlagsAreRead) {
    const std::vector<FlagCase> cases = {
        {"dash", {"-Resume"}, true},
        {"slash, lower case", {"/resume"}, true},
        {"capitals", {"-RESUME"}, true},
        {"after a valued parameter", {"-Emu:gb97.exe", "-Resume"}, true},
        {"after a flag of no meaning", {"-Quiet", "-Resume"}, true},
        {"absent", {}, false},
        {"with a value", {"-Resume:yes"}, false},
        {"a longer name", {"-Resumed"}, false},
        {"behind a word without a prefix", {"roms", "-Resume"}, false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe C.GB"));
        EXPECT_EQ(Run(c.Words, {ScriptKey(KeyEsc)}), ExitFinish);
        EXPECT_EQ(LastBrowserState().TopEntry, c.Resumed ? 2 : 0);
    }
}

TEST_F(Resume, TheFolderIsRomDir) {
    fs::create_directories(dir_ / "work" / "roms");
    WriteCartridge(dir_ / "work" / "roms" / "tetris.gb", {"TETRIS"});
    WriteCartridge(dir_ / "work" / "roms" / "zelda.gb", {"ZELDA"});
    dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe ROMS\\ZELDA.GB"));
    // The commands act on the cartridge under the bar as ever: Ctrl+D deletes ZELDA.GB of roms/.
    EXPECT_EQ(Run({"-RomDir:roms", "-Resume"},
                  {ScriptKey(KeyCtrlD), ScriptChar('Y'), ScriptKey(KeyEnter), ScriptKey(KeyEsc)}),
              ExitFinish);
    EXPECT_EQ(LastBrowserState().TopEntry, 1);
    EXPECT_EQ(SortedNames(dir_ / "work" / "roms"), std::vector<std::string>{"tetris.gb"});
    EXPECT_TRUE(dir_.Exists("work/n.gb"));
    // The same name in the current folder is another cartridge.
    dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe ROMS\\C.GB"));
    EXPECT_EQ(Run({"-Resume"}, {ScriptKey(KeyEsc)}), ExitFinish);
    EXPECT_EQ(LastBrowserState().TopEntry, 0);
}

struct UsualStartCase {
    const char* Name;
    std::function<void(const TempDir&)> Prepare;
};

// Whatever else stands in the folder as TmpBatch.Bat, the visit looks as it does without the flag: the
// same first screen, no message of its own, and the file is left as it was.
TEST_F(Resume, AnyOtherLaunchFileGivesTheUsualStartWithoutAMessage) {
    const std::vector<std::string> usual = UsualScreen();
    std::vector<UsualStartCase> cases = {
        {"no launch file", [](const TempDir&) {}},
        {"a cartridge that has gone",
         [](const TempDir& dir) { dir.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe TETRIS.GB")); }},
        {"a cartridge of another folder",
         [](const TempDir& dir) { dir.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe ..\\OTHER\\M.GB")); }},
        {"a cartridge of a folder below",
         [](const TempDir& dir) { dir.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe ROMS\\M.GB")); }},
        {"not a launch line",
         [](const TempDir& dir) { dir.Write("work/TmpBatch.Bat", "from an earlier run"); }},
        {"a launch line of three words",
         [](const TempDir& dir) { dir.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe M.GB N.GB")); }},
        {"a cartridge image",
         [](const TempDir& dir) { dir.Write("work/TmpBatch.Bat", CartridgeImage({"M"})); }},
        {"a directory", [](const TempDir& dir) { fs::create_directory(dir / "work" / "TmpBatch.Bat"); }},
        {"a pipe",
         [](const TempDir& dir) { ASSERT_EQ(mkfifo((dir / "work" / "TmpBatch.Bat").c_str(), 0600), 0); }},
    };
    // Root reads any file: only another user can meet one it may not read.
    if (geteuid() != 0) {
        cases.push_back({"unreadable", [](const TempDir& dir) {
                             dir.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe M.GB"));
                             fs::permissions(dir / "work" / "TmpBatch.Bat", fs::perms::none);
                         }});
    }
    for (const UsualStartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ignored;
        fs::remove_all(dir_ / "work" / "TmpBatch.Bat", ignored);
        c.Prepare(dir_);
        const std::vector<std::string> before = SortedNames(dir_ / "work");
        const fs::path launchPath = dir_ / "work" / "TmpBatch.Bat";
        const bool readable = fs::is_regular_file(launchPath) && access(launchPath.c_str(), R_OK) == 0;
        const std::string launchFile = readable ? dir_.Read("work/TmpBatch.Bat") : "";
        EXPECT_EQ(Run({"-Resume"}, {ScriptKey(KeyEsc)}), ExitFinish);
        EXPECT_EQ(LastBrowserState().TopEntry, 0);
        EXPECT_EQ(LastBrowserState().BarRow, 6);
        EXPECT_EQ(FirstScreen, usual);
        EXPECT_EQ(SortedNames(dir_ / "work"), before);
        if (readable) {
            EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), launchFile);
        }
    }
}

TEST_F(Resume, WithoutTheFlagTheLaunchFileIsNotLookedAt) {
    const std::vector<std::string> usual = UsualScreen();
    dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe M.GB"));
    EXPECT_EQ(Run({}, {ScriptKey(KeyEsc)}), ExitFinish);
    EXPECT_EQ(LastBrowserState().TopEntry, 0);
    EXPECT_EQ(FirstScreen, usual);
}

}  // namespace
