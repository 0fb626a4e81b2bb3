// The parameter grammar and the existence tests of start-up, on real files in a temporary tree.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/settings.h"
#include "host/dos.h"
#include "screen/console.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"

namespace {

// Runs ReadCommandLine on real files in a temporary tree and sorts the way it ended into one of
// these outcomes. The exit code cannot tell the ends apart, so the fixture's Run reads the screen,
// and for the batch file also looks on the disk. The values parsed on the way stay in the globals
// EmuPath and RomDir, where the tests compare them. ProgramDir and FileExists are tested directly,
// without the fixture.
enum class Outcome { Returned, Help, BatchWritten, Fatal3, Fatal4, Fatal5, Fatal6 };

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Returned:
            return "returned";
        case Outcome::Help:
            return "help";
        case Outcome::BatchWritten:
            return "batch written";
        case Outcome::Fatal3:
            return "fatal 3";
        case Outcome::Fatal4:
            return "fatal 4";
        case Outcome::Fatal5:
            return "fatal 5";
        case Outcome::Fatal6:
            return "fatal 6";
    }
    // The switch has no default, so a compiler can warn when a new outcome lacks a name; this line
    // serves only values outside the enumeration.
    return "?";
}

// The tree: the executable in bin/, a complete cartridge directory work/, and directories missing one
// thing each.
class CommandLine : public ::testing::Test {
   protected:
    CommandLine() {
        // Empty because it is never started: only its path matters, as word 0, and the batch file
        // is expected beside it.
        dir_.Write("bin/cartsel", "");
        // The program's default is spelled GB97.Exe, so finding this file also needs a search that
        // ignores case.
        dir_.Write("work/gb97.exe", "emulator");
        dir_.Write("work/emu.exe", "emulator");
        // Present on the disk, but a leading dot makes a file hidden, and the cases expect it to
        // be reported as missing.
        dir_.Write("work/.hidden.exe", "emulator");
        dir_.Write("work/tetris.gb", "cartridge");
        dir_.Write("noemu/tetris.gb", "cartridge");
        dir_.Write("nogb/gb97.exe", "emulator");
        dir_.Write("roms/mario.gb", "cartridge");
        dir_.Write("hidden/.secret.gb", "cartridge");
        dir_.Write("empty/readme.txt", "no cartridges here");
    }

    // Runs ReadCommandLine from the directory with the words; what it ended with, read off the screen.
    Outcome Run(const std::string& directory, const std::vector<std::string>& words) {
        SetCommandWords((dir_ / "bin" / "cartsel").string(), words);
        InDirectory here(dir_ / directory);
        // Cleared so that an empty value after the run means ReadCommandLine did not get as far as
        // setting it.
        EmuPath.Clear();
        RomDir.Clear();
        StartConsole();
        const std::optional<int> ended = RunToEnd(ReadCommandLine).ExitCode;
        if (!ended) return Outcome::Returned;
        // Help, the batch file and the fatal errors all end with this one code, so the screen has
        // to decide between them.
        EXPECT_EQ(ended, ExitReport);
        if (ScreenRowText(2) == "Cartavo CommandlineParameter Help") return Outcome::Help;
        if (ScreenRowText(3) == "The Cartavo batchfile has been created." && dir_.Exists("bin/CARTGO.BAT")) {
            return Outcome::BatchWritten;
        }
        EXPECT_EQ(ScreenRowText(2), "Critical Cartavo Error! :");
        const std::string message = ScreenRowText(4);
        // Row 4 is enough to separate the four errors: 3 and 4 differ in how it begins, 5 and 6 in
        // how it ends.
        if (message.starts_with("The emulator specified")) return Outcome::Fatal3;
        if (message.starts_with("The emulator isn't")) return Outcome::Fatal4;
        if (message.ends_with("specified after")) return Outcome::Fatal5;
        if (message.ends_with("current directory.")) return Outcome::Fatal6;
        // The failure is recorded here without stopping the test; the value returned next only
        // completes the function.
        ADD_FAILURE() << "unknown screen, row 4: " << message;
        return Outcome::Returned;
    }

    TempDir dir_;
};

// Emu and Roms are the values expected after the run. Cases ending in help or the batch file leave
// them empty, as they are not compared there.
struct GrammarCase {
    const char* Name;
    const char* Directory;
    std::vector<std::string> Words;
    const char* Emu;
    const char* Roms;
    Outcome Expected;
};

TEST_F(CommandLine, Grammar) {
    const std::vector<GrammarCase> cases = {
        {"no parameters", "work", {}, "GB97.Exe", "", Outcome::Returned},
        {"lower-case value", "work", {"-emu:.\\emu.exe"}, ".\\EMU.EXE", "", Outcome::Returned},
        {"slash, capitals",
         "work",
         {"/EMU:.\\Emu.Exe", "-romdir:..\\roms"},
         ".\\EMU.EXE",
         "..\\ROMS\\",
         Outcome::Returned},
        {"first word decides",
         "work",
         {"-Emu:.\\emu.exe", "-Emu:none.exe"},
         ".\\EMU.EXE",
         "",
         Outcome::Returned},
        {"blank after the colon",
         "work",
         {"-Emu:", "emu.exe", "-RomDir:..\\roms"},
         "GB97.Exe",
         "",
         Outcome::Returned},
        {"unprefixed word 1 hides all",
         "work",
         {"tetris.gb", "-Emu:emu.exe", "-RomDir:..\\roms", "-CreateBatch"},
         "GB97.Exe",
         "",
         Outcome::Returned},
        {"word without colon stops the value scan",
         "work",
         {"-x", "-Emu:none.exe"},
         "GB97.Exe",
         "",
         Outcome::Returned},
        {"but not the flag scan",
         "work",
         {"-x", "-Emu:none.exe", "-CreateBatch"},
         "",
         "",
         Outcome::BatchWritten},
        {"CreateBatch last",
         "work",
         {"-Emu:emu.exe", "/RomDir:..\\roms", "/createbatch"},
         "",
         "",
         Outcome::BatchWritten},
        {"CreateBatch with a value is no flag",
         "work",
         {"-CreateBatch:yes"},
         "GB97.Exe",
         "",
         Outcome::Returned},
        {"help switch as word 2", "work", {"-Emu:.\\emu.exe", "/?"}, ".\\EMU.EXE", "", Outcome::Returned},
        {"/h as word 1", "work", {"/h"}, "", "", Outcome::Help},
        {"-? before CreateBatch", "work", {"-?", "-CreateBatch"}, "", "", Outcome::Help},
        {"/? even where the emulator is missing", "noemu", {"/?"}, "", "", Outcome::Help},
        {"-H", "work", {"-H"}, "", "", Outcome::Help},
        {"longer word is no help switch", "work", {"/Help"}, "GB97.Exe", "", Outcome::Returned},
        {"wildcards in Emu", "work", {"-Emu:.\\e*.exe"}, ".\\E*.EXE", "", Outcome::Returned},
        {"hidden emulator", "work", {"-Emu:.\\.hidden.exe"}, ".\\.HIDDEN.EXE", "", Outcome::Fatal3},
        // A name without a folder is a program of PATH, never a file of the current folder.
        {"a bare name in the current folder", "work", {"-Emu:emu.exe"}, "EMU.EXE", "", Outcome::Fatal3},
        {"the default name typed", "work", {"-Emu:gb97.exe"}, "GB97.EXE", "", Outcome::Returned},
        {"only hidden cartridges",
         "work",
         {"-RomDir:..\\hidden"},
         "GB97.Exe",
         "..\\HIDDEN\\",
         Outcome::Fatal5},
        {"RomDir with final backslash",
         "work",
         {"-RomDir:..\\roms\\"},
         "GB97.Exe",
         "..\\ROMS\\",
         Outcome::Returned},
        {"emulator checked first",
         "work",
         {"-Emu:none.exe", "-RomDir:..\\empty"},
         "NONE.EXE",
         "",
         Outcome::Fatal3},
        {"default emulator missing", "noemu", {"-RomDir:..\\empty"}, "GB97.Exe", "", Outcome::Fatal4},
        {"RomDir without cartridges",
         "work",
         {"-RomDir:..\\empty"},
         "GB97.Exe",
         "..\\EMPTY\\",
         Outcome::Fatal5},
        {"current directory without cartridges", "nogb", {}, "GB97.Exe", "", Outcome::Fatal6},
    };
    for (const GrammarCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(dir_ / "bin" / "CARTGO.BAT");
        const Outcome outcome = Run(c.Directory, c.Words);
        EXPECT_STREQ(OutcomeName(outcome), OutcomeName(c.Expected));
        if (c.Expected == Outcome::Returned || c.Expected >= Outcome::Fatal3) {
            EXPECT_EQ(EmuPath.View(), c.Emu);
            EXPECT_EQ(RomDir.View(), c.Roms);
        }
    }
}

struct ColorCase {
    const char* Name;
    const char* Directory;
    std::vector<std::string> Words;
    bool Color;
    Outcome Expected;
};

// -Color is read as every flag is read, and with it a folder of Color cartridges alone has cartridges.
TEST_F(CommandLine, ColorFlag) {
    dir_.Write("color/gb97.exe", "emulator");
    dir_.Write("color/pokemon.gbc", "cartridge");
    dir_.Write("color/roms/zelda.gbc", "cartridge");
    dir_.Write("color/advance/game.gba", "cartridge");
    const std::vector<ColorCase> cases = {
        {"absent", "work", {}, false, Outcome::Returned},
        {"dash", "color", {"-Color"}, true, Outcome::Returned},
        {"slash, lower case", "color", {"/color"}, true, Outcome::Returned},
        {"capitals, behind a value", "color", {"-RomDir:roms", "-COLOR"}, true, Outcome::Returned},
        {"in front of a value, which it hides", "color", {"-Color", "-RomDir:roms"}, true, Outcome::Returned},
        {"with a value: no flag", "color", {"-Color:yes"}, false, Outcome::Fatal6},
        {"a longer name", "color", {"-Colour"}, false, Outcome::Fatal6},
        {"behind an unprefixed word", "color", {"x", "-Color"}, false, Outcome::Fatal6},
        {"without it *.gbc is no cartridge", "color", {"-RomDir:roms"}, false, Outcome::Fatal5},
        {"nor *.gba with it", "color", {"-RomDir:advance", "-Color"}, true, Outcome::Fatal5},
        {"*.gb alone is enough with it", "work", {"-Color"}, true, Outcome::Returned},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ColorCartridges = !c.Color;
        EXPECT_STREQ(OutcomeName(Run(c.Directory, c.Words)), OutcomeName(c.Expected));
        EXPECT_EQ(ColorCartridges, c.Color);
    }
    ColorCartridges = false;
}

bool RootHasCartridges() {
    for (const auto& entry : std::filesystem::directory_iterator("/")) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = UpperCase(c);
        // The same conditions the program applies: extension in any case, no leading dot, no
        // directory. The outcome for the drive alone depends on the machine's root directory, so
        // the expectation is worked out here.
        if (name.ends_with(".GB") && name[0] != '.' && entry.is_regular_file()) return true;
    }
    return false;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = UpperCase(c);
    return text;
}

// A value may hold further colons, so a RomDir with its drive works: a whole path, or the drive alone,
// which stands for the root.
TEST_F(CommandLine, RomDirWithDrive) {
    struct DriveCase {
        const char* Name;
        std::string Value;
        std::string Expected;
        Outcome ExpectedOutcome;
    };
    // The path keeps the host's forward slashes behind the drive. The expected value has them too,
    // and only the backslash added at the end differs in kind.
    const std::string absolute = "C:" + (dir_ / "roms").string();
    const std::vector<DriveCase> cases = {
        {"absolute path", absolute, Upper(absolute) + "\\", Outcome::Returned},
        {"drive letter alone", "c:", "C:\\", RootHasCartridges() ? Outcome::Returned : Outcome::Fatal5},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome outcome = Run("work", {"-RomDir:" + c.Value});
        EXPECT_EQ(RomDir.View(), c.Expected);
        EXPECT_STREQ(OutcomeName(outcome), OutcomeName(c.ExpectedOutcome));
    }
}

// Forward slashes come back as backslashes, and the last one is kept, so a file name can be
// appended directly.
TEST(ProgramDir, UpToTheLastBackslashOfWordZero) {
    struct Case {
        const char* Executable;
        const char* Expected;
    };
    const Case cases[] = {
        {"/opt/cartavo/cartsel", "\\opt\\cartavo\\"},
        {"/cartsel", "\\"},
        // Without a directory the prefix is empty: the file services then use the current directory.
        {"cartsel", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Executable);
        SetCommandLine(c.Executable, 0, nullptr);
        EXPECT_EQ(ProgramDir().View(), c.Expected);
    }
}

TEST(FileExists, OrdinaryFilesOnly) {
    TempDir dir;
    dir.Write("plain.gb", "x");
    dir.Write(".dotted.gb", "x");
    std::filesystem::create_directories(dir / "folder.gb");
    InDirectory here(dir.Path());
    EXPECT_TRUE(FileExists("PLAIN.GB"));
    EXPECT_TRUE(FileExists("p*.GB"));
    EXPECT_FALSE(FileExists(".DOTTED.GB"));
    EXPECT_FALSE(FileExists("FOLDER.GB"));
    // The only name here that begins with f is a directory, so the pattern matches something and
    // the answer is still no.
    EXPECT_FALSE(FileExists("F*.*"));
    // A missing directory simply gives false; it does not end the run.
    EXPECT_FALSE(FileExists("NOWHERE\\*.GB"));
}

}  // namespace
