// -Resume in whole visits of the menu, in process: the bar starts on the cartridge that TmpBatch.Bat
// launches from this folder, and any other launch file, or none, gives the usual start without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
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

std::string UpperText(std::string text) {
    for (char& c : text)
        c = UpperCase(c);
    return text;
}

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
    // M.GB is the 13th of 14: the full last page shows C.GB to N.GB, with the bar on M.GB's row.
    EXPECT_EQ(LastBrowserState().TopEntry, 2);
    EXPECT_EQ(LastBrowserState().BarRow, 16);
    EXPECT_FALSE(LastBrowserState().AtFirstEntry);
    EXPECT_FALSE(LastBrowserState().AtLastEntry);
    // The count message is there as always. A run that never came to wait for a key drew no screen to
    // look at.
    ASSERT_EQ(FirstScreen.size(), static_cast<std::size_t>(ScreenRows))
        << "the browser never waited for a key";
    EXPECT_NE(FirstScreen[20].find("14 cartridge-files read."), std::string::npos) << FirstScreen[20];
    EXPECT_NE(FirstScreen[5].find("C.GB"), std::string::npos) << FirstScreen[5];
    EXPECT_NE(FirstScreen[15].find("M.GB"), std::string::npos) << FirstScreen[15];
    EXPECT_NE(FirstScreen[16].find("N.GB"), std::string::npos) << FirstScreen[16];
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
    // Both fit: the list shows from its first entry, with the bar on ZELDA.GB's row.
    EXPECT_EQ(LastBrowserState().TopEntry, 0);
    EXPECT_EQ(LastBrowserState().BarRow, 7);
    EXPECT_EQ(SortedNames(dir_ / "work" / "roms"), std::vector<std::string>{"tetris.gb"});
    EXPECT_TRUE(dir_.Exists("work/n.gb"));
    // The same name in the current folder is another cartridge.
    dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe ROMS\\C.GB"));
    EXPECT_EQ(Run({"-Resume"}, {ScriptKey(KeyEsc)}), ExitFinish);
    EXPECT_EQ(LastBrowserState().TopEntry, 0);
}

struct PlacementCase {
    int Cartridges;
    int Launched;  // its position in file-name order
    int TopEntry;
    int BarRow;
};

// The bar goes on the top row only when a full page follows it; otherwise the full last page shows, and a
// list that fits shows from its first cartridge. No row stays empty while cartridges above are hidden.
TEST_F(Resume, TheBarStartsOnAsFullAPageAsTheListHas) {
    const std::vector<PlacementCase> cases = {
        {5, 2, 0, 8},    {5, 4, 0, 10},   {12, 1, 0, 7},   {12, 11, 0, 17}, {13, 1, 1, 6},    {13, 7, 1, 12},
        {13, 12, 1, 17}, {30, 10, 10, 6}, {30, 18, 18, 6}, {30, 19, 18, 7}, {30, 29, 18, 17},
    };
    for (const PlacementCase& c : cases) {
        const std::string folder = "set" + std::to_string(c.Cartridges);
        SCOPED_TRACE(folder + ", cartridge " + std::to_string(c.Launched));
        if (!fs::exists(dir_ / "work" / folder)) {
            fs::create_directories(dir_ / "work" / folder);
            for (int i = 0; i < c.Cartridges; ++i) {
                const std::string name = "c" + std::to_string(10 + i);
                WriteCartridge(dir_ / "work" / folder / (name + ".gb"), {name});
            }
        }
        const std::string launched = "C" + std::to_string(10 + c.Launched) + ".GB";
        dir_.Write("work/TmpBatch.Bat", LaunchFile("GB97.Exe " + UpperText(folder) + "\\" + launched));
        EXPECT_EQ(Run({"-RomDir:" + folder, "-Resume"}, {ScriptKey(KeyEsc)}), ExitFinish);
        EXPECT_EQ(LastBrowserState().TopEntry, c.TopEntry);
        EXPECT_EQ(LastBrowserState().BarRow, c.BarRow);
        const int shownRows = std::min(c.Cartridges, 12);
        for (int row = 6; row < 6 + shownRows; ++row) {
            const std::string expected = "C" + std::to_string(10 + c.TopEntry + row - 6) + ".GB";
            EXPECT_NE(FirstScreen[static_cast<std::size_t>(row - 1)].find(expected), std::string::npos)
                << FirstScreen[static_cast<std::size_t>(row - 1)];
        }
        EXPECT_NE(FirstScreen[static_cast<std::size_t>(c.BarRow - 1)].find(launched), std::string::npos);
    }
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
