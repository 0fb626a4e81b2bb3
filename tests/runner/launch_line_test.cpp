// The launch line read back as the menu writes it: "%" doubled, a path with a blank in double quotes, the
// program its whole first word. Decoys stand where a wrong reading would lead, and the stand-ins tell by
// their content which program ran and which cartridge it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "tests/runner/runner_fixture.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

class LaunchLineTest : public StartedProgramsTest {
   protected:
    void SetUp() override {
        RunnerTest::SetUp();
        WriteLoopBatchFile();
        Install(bin / "cartsel");
        // The emulators typed, each beside the decoys a wrong reading of its path would start.
        Tagged("opt/emu/run", "emu");
        Tagged("opt/e%1/run", "e%1");
        Tagged("opt/e/run", "decoy e");
        Tagged("opt/e%%/run", "e%%");
        Tagged("opt/e%/run", "decoy e%");
        Tagged("opt/e%~/run", "e%~");
        Tagged("opt/e~/run", "decoy e~");
        Tagged("opt/My Emu/run", "My Emu");
        Tagged("opt/MY EMU/RUN", "decoy twin");
        Tagged("opt/my", "decoy prefix");
        Tagged("opt/q\"x/run", "q\"x");
        Tagged("opt/qx/run", "decoy qx");
        Tagged("opt/my \"q\"/run", "my \"q\"");
        // The cartridges shown, and the decoys beside them.
        Cartridge("roms/tetris.gb", "HERE");
        Cartridge("x/Game%20Boy/tetris.gb", "GAME%20BOY");
        Cartridge("x/Game0Boy/TETRIS.gb", "DECOY 0");
        Cartridge("x/Game Boy/tetris.gb", "GAME BOY");
        Cartridge("x/Game", "DECOY PREFIX");
        Cartridge("x/100% sure/tetris.gb", "100% SURE");
        Cartridge("x/100/tetris.gb", "DECOY 100");
        Cartridge("x/it's \"q\"/tetris.gb", "QUOTED");
        Cartridge("x/a%%b/tetris.gb", "A%%B");
        Cartridge("x/a%b/tetris.gb", "DECOY A%B");
    }

    void Tagged(const std::string& name, const std::string& tag) const {
        StartedProgramsTest::Tagged(dir / name, tag);
    }
    void Cartridge(const std::string& name, const std::string& title) const {
        dir.Write(name, CartridgeImage({title, 0x00, 0x00}));
    }

    // The typed words with the temporary directory in them.
    std::vector<std::string> Words(const std::vector<std::string>& typed) const {
        std::vector<std::string> words;
        words.reserve(typed.size());
        for (const std::string& word : typed)
            words.push_back(WithDir(word));
        return words;
    }
};

struct LineCase {
    std::string What;
    std::vector<std::string> Typed;  // cartgo's words, as the menu gets them too; $DIR as above
    std::string Line;                // the launch line as the menu writes it for them
    std::string Started;             // the one program run: its path, its argument, title and tag
    // The menu refuses the value at its start (a double quote, a control character): no line is written
    // for it. The runner still reads such a line as it stands.
    bool Refused = false;
};

const std::vector<LineCase> LineCases = {
    {"%20 in the cartridge folder",
     {"-Emu:$DIR/opt/emu/run", "-RomDir:$DIR/x/Game%20Boy"},
     "$DIR/OPT/EMU/RUN $DIR/X/GAME%%20BOY\\TETRIS.GB",
     "run $DIR/opt/emu/run [$DIR/x/Game%20Boy/tetris.gb] <GAME%20BOY> #emu"},
    {"%1 in the emulator's path",
     {"-Emu:$DIR/opt/e%1/run"},
     "$DIR/OPT/E%%1/RUN TETRIS.GB",
     "run $DIR/opt/e%1/run [tetris.gb] <HERE> #e%1"},
    {"%% in the emulator's path",
     {"-Emu:$DIR/opt/e%%/run"},
     "$DIR/OPT/E%%%%/RUN TETRIS.GB",
     "run $DIR/opt/e%%/run [tetris.gb] <HERE> #e%%"},
    {"%~ in the emulator's path",
     {"-Emu:$DIR/opt/e%~/run"},
     "$DIR/OPT/E%%~/RUN TETRIS.GB",
     "run $DIR/opt/e%~/run [tetris.gb] <HERE> #e%~"},
    {"%% in the cartridge folder",
     {"-Emu:$DIR/opt/emu/run", "-RomDir:$DIR/x/a%%b"},
     "$DIR/OPT/EMU/RUN $DIR/X/A%%%%B\\TETRIS.GB",
     "run $DIR/opt/emu/run [$DIR/x/a%%b/tetris.gb] <A%%B> #emu"},
    {"a blank in the emulator's path",
     {"-Emu:$DIR/opt/My Emu/run"},
     "\"$DIR/OPT/MY EMU/RUN\" TETRIS.GB",
     "run $DIR/opt/My Emu/run [tetris.gb] <HERE> #My Emu"},
    {"blanks in both",
     {"-Emu:$DIR/opt/My Emu/run", "-RomDir:$DIR/x/Game Boy"},
     "\"$DIR/OPT/MY EMU/RUN\" \"$DIR/X/GAME BOY\\TETRIS.GB\"",
     "run $DIR/opt/My Emu/run [$DIR/x/Game Boy/tetris.gb] <GAME BOY> #My Emu"},
    {"a blank and a % in the cartridge folder",
     {"-Emu:$DIR/opt/emu/run", "-RomDir:$DIR/x/100% sure"},
     "$DIR/OPT/EMU/RUN \"$DIR/X/100%% SURE\\TETRIS.GB\"",
     "run $DIR/opt/emu/run [$DIR/x/100% sure/tetris.gb] <100% SURE> #emu"},
    {"a quote in the emulator's path",
     {"-Emu:$DIR/opt/q\"x/run"},
     "$DIR/OPT/Q\"X/RUN TETRIS.GB",
     "run $DIR/opt/q\"x/run [tetris.gb] <HERE> #q\"x",
     true},
    {"quotes and a blank in the emulator's path",
     {"-Emu:$DIR/opt/my \"q\"/run"},
     "\"$DIR/OPT/MY \"Q\"/RUN\" TETRIS.GB",
     "run $DIR/opt/my \"q\"/run [tetris.gb] <HERE> #my \"q\"",
     true},
    {"quotes and a blank in the cartridge folder",
     {"-Emu:$DIR/opt/emu/run", "-RomDir:$DIR/x/it's \"q\""},
     "$DIR/OPT/EMU/RUN \"$DIR/X/IT'S \"Q\"\\TETRIS.GB\"",
     "run $DIR/opt/emu/run [$DIR/x/it's \"q\"/tetris.gb] <QUOTED> #emu",
     true},
};

TEST_F(LaunchLineTest, EachLaunchLineStartsExactlyTheTypedProgramWithTheShownCartridge) {
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE(c.What);
        WriteWholeFile(roms / "TmpBatch.Bat", "@Echo Off\r\nCls\r\n\r\n" + WithDir(c.Line) + "\r\n");
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, Words(c.Typed)), 2) << Transcript();
        EXPECT_EQ(Games(), std::vector<std::string>{c.Started}) << Transcript();
    }
}

// The same through the menu's own reading of the words and its own writer of the launch line: what the
// user typed starts exactly that program with the cartridge shown, or the menu refuses the value at its
// start, before any line is written.
TEST_F(LaunchLineTest, TheTypedValuesStartExactlyTheirProgramThroughTheMenusWriter) {
    std::vector<LineCase> cases = LineCases;
    // A newline cannot be written into a batch line: the menu refuses such a value at its start.
    Tagged("tmp/payload", "payload");
    fs::create_directories(WithDir("$DIR/x\n$DIR/tmp/payload y"));
    Cartridge("x\n" + WithDir("$DIR/tmp/payload y/tetris.gb"), "NEWLINE");
    cases.push_back({"a newline in the cartridge folder",
                     {"-Emu:$DIR/opt/emu/run", "-RomDir:$DIR/x\n$DIR/tmp/payload y"},
                     "",
                     "",
                     true});
    cases.push_back(
        {"a newline in the emulator's path", {"-Emu:$DIR/opt/emu/run\n$DIR/tmp/payload"}, "", "", true});
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<std::string> words = Words(c.Typed);
        fs::remove(roms / "TmpBatch.Bat");
        SetCommandWords((bin / "cartsel").string(), words);
        StartConsole();
        std::optional<int> ended;
        {
            InDirectory in(roms);
            ended = RunToEnd([] { ReadCommandLine(); }).ExitCode;
        }
        if (c.Refused) {
            EXPECT_EQ(ended, std::optional<int>(3));
            EXPECT_FALSE(fs::exists(roms / "TmpBatch.Bat"));
            continue;
        }
        EXPECT_EQ(ended, std::nullopt);
        if (ended) continue;
        WriteLaunchBatchFile(std::string(EmuPath.View()), std::string(RomDir.View()), "TETRIS.GB");
        SetCommandLine((bin / "cartsel").string(), 0, nullptr);
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, words), 2) << Transcript();
        EXPECT_EQ(Games(), std::vector<std::string>{c.Started}) << Transcript();
    }
}

struct FailedStartCase {
    std::string What;
    std::string Typed;  // -Emu: as typed
    std::string Line;   // the launch line as the menu writes it
    std::string Shown;  // what the runner says
};

// The menu writes the program upper-cased; the user looks for it as typed.
TEST_F(LaunchLineTest, AFailedStartNamesTheProgramAsTyped) {
    const std::vector<FailedStartCase> cases = {
        {"not executable", "-Emu:$DIR/MyEmus/NotExec", "$DIR/MYEMUS/NOTEXEC TETRIS.GB",
         "cartgo: $DIR/MyEmus/NotExec could not be started: Permission denied\n"},
        {"gone since the menu looked", "-Emu:$DIR/MyEmus/Gone", "$DIR/MYEMUS/GONE TETRIS.GB",
         "cartgo: $DIR/MyEmus/Gone could not be started: No such file or directory\n"},
        {"gone with its folder", "-Emu:$DIR/OldEmus/Gone", "$DIR/OLDEMUS/GONE TETRIS.GB",
         "cartgo: $DIR/OldEmus/Gone could not be started: No such file or directory\n"},
    };
    Install(dir / "MyEmus" / "NotExec", fs::perms::owner_read | fs::perms::owner_write);
    for (const FailedStartCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteWholeFile(roms / "TmpBatch.Bat", "@Echo Off\r\nCls\r\n\r\n" + WithDir(c.Line) + "\r\n");
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, {WithDir(c.Typed)}), 2);
        EXPECT_NE(Transcript().find("Bad command or file name\n" + c.Shown + "[Enter]\n"), std::string::npos)
            << Transcript();
    }
}

}  // namespace
