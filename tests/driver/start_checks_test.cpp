// The start-up checks of whole visits, in process, on real folders: values and folders too long for a
// DOS text end the run with a report, typed spellings, "~" and PATH are honoured, and folders of any
// size are seen whole.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

std::string BrowserMessage;
std::string BrowserScreen;

// The browser's first key read: its message line and the whole screen then.
void NoteBrowserMessage() {
    if (!BrowserMessage.empty()) return;
    BrowserMessage = ScreenRowText(21);
    for (const std::string& row : ScreenRowTexts())
        BrowserScreen += row + "\n";
}

// Every path below the directory, files and folders.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

struct Outcome {
    int ExitCode = -1;
    std::string Report;
    bool Listed = false;  // the browser was reached
};

class StartChecks : public ::testing::Test {
   protected:
    StartChecks() : here_((fs::create_directories(dir_ / "work"), dir_ / "work")) {
        dir_.Write("bin/cartsel", "");
        dir_.Write("work/gb97.exe", "emulator");
        WriteCartridge(dir_ / "work" / "tetris.gb", {"TETRIS"});
    }
    ~StartChecks() override { SetKeyReadHook(nullptr); }

    // One visit of the program at the executable path (its CARTGO.BAT installed by a first run), left
    // with Esc when the list is reached.
    Outcome Visit(const std::string& executable, const std::vector<std::string>& words, bool install = true) {
        if (install) {
            SetCommandLine(executable, 0, nullptr);
            SetKeyScript({});
            RunCartsel();
        }
        SetCommandWords(executable, words);
        SetKeyScript({ScriptKey(KeyEsc)});
        BrowserMessage.clear();
        BrowserScreen.clear();
        SetKeyReadHook(NoteBrowserMessage);
        Outcome outcome;
        outcome.ExitCode = RunCartsel();
        outcome.Report = std::string(LastReport().View());
        outcome.Listed = !BrowserMessage.empty();
        return outcome;
    }
    Outcome Visit(const std::vector<std::string>& words) { return Visit(Executable(), words); }
    std::string Executable() const { return (dir_ / "bin" / "cartsel").string(); }

    TempDir dir_;
    InDirectory here_;
};

TEST_F(StartChecks, ValuesLongerThanTheirCapacityEndTheRunBeforeAnyList) {
    // A parent folder with a cartridge of its own, and below it a folder whose path, written with many
    // separators, is longer than 240 characters: cut at 240 it would be the parent.
    const fs::path parent = dir_ / "parent";
    fs::create_directories(parent / "child");
    WriteCartridge(parent / "parent.gb", {"PARENT"});
    WriteCartridge(parent / "child" / "child.gb", {"CHILD"});
    fs::copy_file(dir_ / "work" / "gb97.exe", parent / "child" / "gb97.exe");
    const std::size_t separators = ParamValueCapacity - parent.string().size();
    const std::string longChild = parent.string() + std::string(separators, '/') + "child";
    ASSERT_GT(longChild.size(), ParamValueCapacity);
    struct LongCase {
        const char* Name;
        std::string Word;
    };
    const LongCase cases[] = {
        {"RomDir", "-RomDir:" + longChild},
        {"Emu", "-Emu:" + longChild + "/gb97.exe"},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome outcome = Visit({c.Word});
        EXPECT_EQ(outcome.ExitCode, ExitReport);
        EXPECT_FALSE(outcome.Listed) << BrowserMessage;
        EXPECT_EQ(outcome.Report,
                  std::string("Cartsel: the value of -") + c.Name + ": is longer than 240 characters");
    }
    // At 240 characters the value is taken whole.
    const std::string fits = parent.string() + std::string(separators - 5, '/') + "child";
    ASSERT_EQ(fits.size(), ParamValueCapacity);
    const Outcome outcome = Visit({"-RomDir:" + fits});
    EXPECT_EQ(outcome.ExitCode, ExitFinish) << outcome.Report;
    EXPECT_NE(BrowserScreen.find("CHILD.GB"), std::string::npos) << BrowserScreen;
    EXPECT_EQ(BrowserScreen.find("PARENT.GB"), std::string::npos) << BrowserScreen;
}

TEST_F(StartChecks, AProgramFolderTooDeepForADosPathEndsTheRunAndWritesNothing) {
    // Each folder name fills a good part of the text, so that a cut falls inside one of them.
    fs::path deep = dir_ / "deep";
    while (deep.string().size() < 250)
        deep /= std::string(47, 'd');
    fs::create_directories(deep);
    const std::set<std::string> before = Tree(dir_.Path());
    const Outcome outcome = Visit((deep / "cartsel").string(), {}, false);
    EXPECT_EQ(outcome.ExitCode, ExitReport);
    EXPECT_FALSE(outcome.Listed);
    EXPECT_NE(outcome.Report.find("too deep"), std::string::npos) << outcome.Report;
    EXPECT_EQ(Tree(dir_.Path()), before);
}

TEST_F(StartChecks, TypedTildeAndSearchPathEmulatorsAreFound) {
    dir_.Write("bin/mgba", "emulator on the search path");
    ASSERT_EQ(chmod((dir_ / "bin" / "mgba").c_str(), 0755), 0);
    dir_.Write("bin/notrun", "not executable");
    // A relative folder of PATH lies below the current one, where the launch never looks for a program.
    dir_.Write("work/tools/relemu", "emulator in a relative folder of PATH");
    ASSERT_EQ(chmod((dir_ / "work" / "tools" / "relemu").c_str(), 0755), 0);
    // The typed spelling is a file; its capitals are a folder, which no existence test may take.
    dir_.Write("emus/mgba", "emulator");
    fs::create_directories(dir_ / "emus" / "MGBA");
    fs::create_directories(dir_ / "home" / "roms");
    WriteCartridge(dir_ / "home" / "roms" / "home.gb", {"HOME"});
    // In a shared cartridge folder anyone may have left a program named like the user's emulator.
    dir_.Write("work/hereonly", "a program in the current folder");
    ASSERT_EQ(chmod((dir_ / "work" / "hereonly").c_str(), 0755), 0);
    const ScopedVariable path("PATH", "tools:" + (dir_ / "bin").string() + ":/nonexistent");
    const ScopedVariable home("HOME", (dir_ / "home").string());
    struct FoundCase {
        const char* Name;
        std::vector<std::string> Words;
        int ExitCode;
    };
    const FoundCase cases[] = {
        {"bare name on PATH", {"-Emu:mgba"}, ExitFinish},
        {"bare name on PATH, typed in capitals", {"-Emu:MGBA"}, ExitFinish},
        {"bare name neither here nor on PATH", {"-Emu:nosuch"}, ExitReport},
        {"not executable on PATH", {"-Emu:notrun"}, ExitReport},
        {"only in a relative folder of PATH", {"-Emu:relemu"}, ExitReport},
        {"a name with a folder is not looked for on PATH", {"-Emu:./mgba"}, ExitReport},
        {"a bare name is not looked for in the current folder", {"-Emu:hereonly"}, ExitReport},
        {"with its folder it is", {"-Emu:./hereonly"}, ExitFinish},
        {"the default name typed is looked for in the current folder", {"-Emu:GB97.EXE"}, ExitFinish},
        {"typed spelling before its capitals", {"-Emu:" + (dir_ / "emus" / "mgba").string()}, ExitFinish},
        {"~ in RomDir", {"-RomDir:~/roms"}, ExitFinish},
        {"~\\ in RomDir", {"-RomDir:~\\roms"}, ExitFinish},
    };
    for (const FoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome outcome = Visit(c.Words);
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << outcome.Report;
        EXPECT_EQ(outcome.Listed, c.ExitCode == ExitFinish);
    }
}

TEST_F(StartChecks, FoldersOfAnySizeAreSeenWhole) {
    // More entries than a listing once held, all before the ones looked for in byte order.
    const fs::path big = dir_ / "big";
    fs::create_directories(big);
    for (int i = 0; i < 4200; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%04d.txt", i);
        WriteWholeFile(big / name, "");
    }
    dir_.Write("big/mgba", "emulator");
    WriteCartridge(big / "zelda.gb", {"ZELDA"});
    Outcome outcome = Visit({"-Emu:" + (big / "mgba").string()});
    EXPECT_EQ(outcome.ExitCode, ExitFinish) << outcome.Report;
    outcome = Visit({"-RomDir:" + big.string()});
    EXPECT_EQ(outcome.ExitCode, ExitFinish) << outcome.Report;
    EXPECT_NE(BrowserMessage.find("1 cartridge-files read."), std::string::npos) << BrowserMessage;
}

}  // namespace
