// TmpBatch.Bat read back: its command line as the command interpreter takes it apart, and the entry of
// the catalogue it launches. Nothing in the file, whatever it holds or is, can end the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/launch_batch.h"
#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "host/dos.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

// These lines take 11 + 5 + 2 = 18 bytes, and the command line follows them as line four.
constexpr std::string_view Head = "@Echo Off\r\nCls\r\n\r\n";

std::string LaunchFile(std::string_view commandLine) {
    return std::string(Head) + std::string(commandLine) + "\r\n";
}

// Copies of the two words, kept after the LaunchLine they came from is gone. The defaulted
// operator also serves the comparison of optionals, where an empty one stands for a refused file.
struct ReadBack {
    std::string Program;
    std::string Cartridge;
    bool operator==(const ReadBack&) const = default;
};

// GoogleTest finds this by argument lookup when an expectation fails; the brackets make a blank at
// either end of a word visible.
void PrintTo(const ReadBack& read, std::ostream* out) {
    *out << "[" << read.Program << "] [" << read.Cartridge << "]";
}

class LaunchBatchReading : public ::testing::Test {
   protected:
    // The settings and the catalogue are globals, so they are set anew for each test. Aborted must
    // be false, since WriteLaunchBatch writes nothing while it is set.
    LaunchBatchReading() : here_(dir_.Path()) {
        Aborted = false;
        EmuPath = "GB97.Exe";
        RomDir.Clear();
        EntryCount = 3;
        Catalogue[0] = CartridgeEntry{"ALPHA", "ALPHA.GB", "Nintendo", false};
        Catalogue[1] = CartridgeEntry{"TETRIS", "TETRIS.GB", "Nintendo", false};
        Catalogue[2] = CartridgeEntry{"ZELDA", "ZELDA.GB", "Nintendo", false};
    }

    // What the reader makes of TmpBatch.Bat as it stands, or nothing; the run goes on either way.
    static std::optional<ReadBack> Read() {
        LaunchLine line;
        bool read = false;
        // An end of the program inside the reader comes back as an exit code; read then stays
        // false and the caller gets nothing, besides the failure. The message dereferences ended
        // only when the expectation fails, that is when it holds a value.
        const std::optional<int> ended = RunToEnd([&] { read = ReadLaunchBatch(line); }).ExitCode;
        EXPECT_FALSE(ended.has_value()) << "the run ended with " << *ended;
        if (!read) return std::nullopt;
        return ReadBack{std::string(line.Program.View()), std::string(line.Cartridge.View())};
    }

    // Declared before here_, because the directory must exist before the test moves into it;
    // destruction runs in reverse and ends here_ first.
    TempDir dir_;
    InDirectory here_;
};

// Bytes is the entire file, so a case can vary line ends, the fixed lines and whatever follows the
// command. An empty Expected means the reader must refuse the file.
struct LineCase {
    const char* Name;
    std::string Bytes;
    std::optional<ReadBack> Expected;
};

TEST_F(LaunchBatchReading, CommandLinesAsTheInterpreterReadsThemBack) {
    const std::string longWord(256, 'R');
    // Quotes group characters and then vanish, even inside a word: "MY ROMS"\TETRIS.GB is the one
    // word MY ROMS\TETRIS.GB. A doubled percent gives one, quoted or not, while a lone one stands
    // for itself, so GAME%%20BOY and GAME%20BOY read the same. An end-of-file mark ends the text,
    // so a little junk behind it is ignored, yet 4000 bytes there still make the file too long.
    // Without the mark, not even an empty line may follow the command.
    const std::vector<LineCase> cases = {
        {"as written today", LaunchFile("GB97.Exe TETRIS.GB"), ReadBack{"GB97.Exe", "TETRIS.GB"}},
        {"with a folder", LaunchFile("EMU.EXE C:\\ROMS\\TETRIS.GB"),
         ReadBack{"EMU.EXE", "C:\\ROMS\\TETRIS.GB"}},
        {"an emulator holding a blank, quoted", LaunchFile("\"/HOME/ME/MY EMU/MGBA\" TETRIS.GB"),
         ReadBack{"/HOME/ME/MY EMU/MGBA", "TETRIS.GB"}},
        {"a cartridge path holding a blank, quoted", LaunchFile("GB97.Exe \"MY ROMS\\TETRIS.GB\""),
         ReadBack{"GB97.Exe", "MY ROMS\\TETRIS.GB"}},
        {"both quoted", LaunchFile("\"MY EMU\\GB.EXE\" \"MY ROMS\\TETRIS.GB\""),
         ReadBack{"MY EMU\\GB.EXE", "MY ROMS\\TETRIS.GB"}},
        {"quotes around a part of a word", LaunchFile("GB97.Exe \"MY ROMS\"\\TETRIS.GB"),
         ReadBack{"GB97.Exe", "MY ROMS\\TETRIS.GB"}},
        {"a doubled percent is one", LaunchFile("GB97.Exe GAME%%20BOY\\TETRIS.GB"),
         ReadBack{"GB97.Exe", "GAME%20BOY\\TETRIS.GB"}},
        {"doubled percents in quotes", LaunchFile("\"EMU%%%%.EXE\" \"100%% GB\\TETRIS.GB\""),
         ReadBack{"EMU%%.EXE", "100% GB\\TETRIS.GB"}},
        {"a lone percent as written today", LaunchFile("GB97.Exe GAME%20BOY\\TETRIS.GB"),
         ReadBack{"GB97.Exe", "GAME%20BOY\\TETRIS.GB"}},
        {"lines ended by LF alone", "@Echo Off\nCls\n\nGB97.Exe TETRIS.GB\n",
         ReadBack{"GB97.Exe", "TETRIS.GB"}},
        {"no line end after the command", std::string(Head) + "GB97.Exe TETRIS.GB",
         ReadBack{"GB97.Exe", "TETRIS.GB"}},
        {"an end-of-file mark and what follows it", LaunchFile("GB97.Exe TETRIS.GB") + "\x1a" + "junk\r\n",
         ReadBack{"GB97.Exe", "TETRIS.GB"}},
        {"blanks and tabs around the words", LaunchFile(" GB97.Exe \t TETRIS.GB "),
         ReadBack{"GB97.Exe", "TETRIS.GB"}},

        {"empty", "", std::nullopt},
        {"only the three fixed lines", std::string(Head), std::nullopt},
        {"a fifth line", LaunchFile("GB97.Exe TETRIS.GB") + "Cls\r\n", std::nullopt},
        {"an empty fifth line", LaunchFile("GB97.Exe TETRIS.GB") + "\r\n", std::nullopt},
        {"another first line", "@Echo On\r\nCls\r\n\r\nGB97.Exe TETRIS.GB\r\n", std::nullopt},
        {"the fixed lines in another case", "@ECHO OFF\r\nCLS\r\n\r\nGB97.Exe TETRIS.GB\r\n", std::nullopt},
        {"no empty third line", "@Echo Off\r\nCls\r\nGB97.Exe TETRIS.GB\r\n", std::nullopt},
        {"one word", LaunchFile("TETRIS.GB"), std::nullopt},
        {"an empty command line", LaunchFile(""), std::nullopt},
        {"three words: an unquoted blank", LaunchFile("/HOME/MY EMU/MGBA TETRIS.GB"), std::nullopt},
        {"a parameter after the cartridge", LaunchFile("GB97.Exe TETRIS.GB -fullscreen"), std::nullopt},
        {"an open quote", LaunchFile("GB97.Exe \"MY ROMS\\TETRIS.GB"), std::nullopt},
        {"an empty quoted program", LaunchFile("\"\" TETRIS.GB"), std::nullopt},
        {"an empty quoted cartridge", LaunchFile("GB97.Exe \"\""), std::nullopt},
        {"a word longer than any path", LaunchFile("GB97.Exe " + longWord), std::nullopt},
        {"longer than any launch file", LaunchFile("GB97.Exe TETRIS.GB") + "\x1a" + std::string(4000, 'x'),
         std::nullopt},
        {"a cartridge image", CartridgeImage({"TETRIS"}), std::nullopt},
        {"a program's own batch file", "@Echo Off\r\n:Start\r\nCartsel.Exe %1 %2\r\nGoto Start\r\n",
         std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dir_.Write("TmpBatch.Bat", c.Bytes);
        EXPECT_EQ(Read(), c.Expected);
    }
}

TEST_F(LaunchBatchReading, WhatTheWriterWritesReadsBackAsEmuPathAndTheCartridgePath) {
    struct Values {
        std::string Emu;
        std::string Dir;
    };
    const std::vector<Values> cases = {
        {"GB97.Exe", ""},
        {"/USR/GAMES/MGBA", "C:\\ROMS\\"},
        {"..\\EMU\\GB.EXE", "GAME%20BOY\\"},
        {"\\" + std::string(200, 'E') + "\\EMU.EXE", "\\" + std::string(200, 'R') + "\\"},
    };
    for (const Values& c : cases) {
        SCOPED_TRACE(c.Emu + " " + c.Dir);
        EmuPath = std::string_view(c.Emu);
        RomDir = std::string_view(c.Dir);
        WriteLaunchBatch(ChoiceOf(2));
        EXPECT_EQ(Read(), (ReadBack{c.Emu, c.Dir + "ZELDA.GB"}));
    }
}

// A value holding a blank or "%%" is read back whole only from a writer that quotes and doubles.
TEST_F(LaunchBatchReading, ValuesWithBlanksAndPercentsReadBackAsWritten) {
    EmuPath = "/HOME/ME/MY EMU/MGBA";
    RomDir = "/HOME/ME/GAME %% BOY\\";
    WriteLaunchBatch(ChoiceOf(1));
    const std::string written = dir_.Read("TmpBatch.Bat");
    ASSERT_NE(written.find('"'), std::string::npos) << written.substr(Head.size());
    EXPECT_EQ(Read(), (ReadBack{"/HOME/ME/MY EMU/MGBA", "/HOME/ME/GAME %% BOY\\TETRIS.GB"}));
}

// Only an ordinary file is read, and no kind of file stops the program: a pipe without a writer would
// block a plain open, a device would never end.
TEST_F(LaunchBatchReading, AnythingButAnOrdinaryFileIsNoLaunchBatch) {
    EXPECT_EQ(Read(), std::nullopt) << "no file";

    // Each kind of file takes the one name the reader looks for, so it must be removed before the
    // next is made: mkfifo and create_symlink fail on a name in use.
    fs::create_directory(dir_ / "TmpBatch.Bat");
    EXPECT_EQ(Read(), std::nullopt) << "a directory";
    fs::remove(dir_ / "TmpBatch.Bat");

    ASSERT_EQ(mkfifo((dir_ / "TmpBatch.Bat").c_str(), 0600), 0);
    EXPECT_EQ(Read(), std::nullopt) << "a pipe";
    fs::remove(dir_ / "TmpBatch.Bat");

    // /dev/zero yields bytes without end and /dev/null none at all. The remove below takes away
    // the link itself, not the device it points to.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        fs::create_symlink(device, dir_ / "TmpBatch.Bat");
        EXPECT_EQ(Read(), std::nullopt) << "a link to " << device;
        fs::remove(dir_ / "TmpBatch.Bat");
    }

    // The target is never created, so the name exists as a link but following it finds nothing.
    fs::create_symlink(dir_ / "nowhere", dir_ / "TmpBatch.Bat");
    EXPECT_EQ(Read(), std::nullopt) << "a dangling link";
}

TEST_F(LaunchBatchReading, AReadOnlyFileIsReadAndTheAccessModeStaysAsItWas) {
    dir_.Write("TmpBatch.Bat", LaunchFile("GB97.Exe TETRIS.GB"));
    ASSERT_EQ(chmod((dir_ / "TmpBatch.Bat").c_str(), 0444), 0);
    ASSERT_EQ(FileMode(), 2);
    EXPECT_EQ(Read(), (ReadBack{"GB97.Exe", "TETRIS.GB"}));
    EXPECT_EQ(FileMode(), 2);
    // The writer still replaces it afterwards.
    WriteLaunchBatch(ChoiceOf(2));
    EXPECT_EQ(dir_.Read("TmpBatch.Bat"), LaunchFile("GB97.Exe ZELDA.GB"));
}

// Dir becomes RomDir and CommandLine the fourth line of the file; Expected is an index into
// Catalogue or NoLaunchedEntry.
struct EntryCase {
    const char* Name;
    std::string Dir;
    std::string CommandLine;
    int Expected;
};

TEST_F(LaunchBatchReading, TheLaunchedEntryIsTheOneOfThisFolderWithThatName) {
    const std::vector<EntryCase> cases = {
        {"current folder", "", "GB97.Exe TETRIS.GB", 1},
        {"RomDir", "ROMS\\", "GB97.Exe ROMS\\ZELDA.GB", 2},
        {"RomDir holding a blank, quoted", "MY ROMS\\", "GB97.Exe \"MY ROMS\\ZELDA.GB\"", 2},
        {"RomDir holding a percent, doubled", "GAME%20BOY\\", "GB97.Exe GAME%%20BOY\\ZELDA.GB", 2},
        {"RomDir holding a percent, as written today", "GAME%20BOY\\", "GB97.Exe GAME%20BOY\\ZELDA.GB", 2},
        {"names and folders without regard to case", "ROMS\\", "GB97.Exe roms\\zelda.gb", 2},
        {"another emulator", "", "/USR/GAMES/MGBA ALPHA.GB", 0},
        {"a name not in the catalogue", "", "GB97.Exe PACMAN.GB", NoLaunchedEntry},
        {"a name from a subfolder", "", "GB97.Exe ROMS\\TETRIS.GB", NoLaunchedEntry},
        {"the current folder, RomDir given", "ROMS\\", "GB97.Exe TETRIS.GB", NoLaunchedEntry},
        {"another folder", "ROMS\\", "GB97.Exe OTHER\\TETRIS.GB", NoLaunchedEntry},
        {"a folder that ends in RomDir", "ROMS\\", "GB97.Exe OLD\\ROMS\\TETRIS.GB", NoLaunchedEntry},
        {"the folder alone", "ROMS\\", "GB97.Exe ROMS\\", NoLaunchedEntry},
        {"not a launch line", "", "GB97.Exe TETRIS.GB ZELDA.GB", NoLaunchedEntry},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RomDir = std::string_view(c.Dir);
        dir_.Write("TmpBatch.Bat", LaunchFile(c.CommandLine));
        EXPECT_EQ(LastLaunchedEntry(), c.Expected);
    }
}

TEST_F(LaunchBatchReading, ADeletedEntryIsNotLaunchedAgain) {
    dir_.Write("TmpBatch.Bat", LaunchFile("GB97.Exe TETRIS.GB"));
    // The same command line finds entry 1 in the test above, so the flag alone makes the
    // difference. The constructor refills the entry for the next test.
    Catalogue[1].Deleted = true;
    EXPECT_EQ(LastLaunchedEntry(), NoLaunchedEntry);
}

}  // namespace
