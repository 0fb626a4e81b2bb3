// Whole visits in process that end at the launch: the launch line as the runner must read it back, values
// that no batch line can carry, and a chosen file that has gone or changed since the scan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/support/command_words.h"
#include "tests/support/fat_mount.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

constexpr int MessageRow1 = 21;
const std::string BatchHead = "@Echo Off\r\nCls\r\n\r\n";

// What message line 1 showed at each key read.
std::vector<std::string> MessagesSeen;
std::function<void()> AtFirstKey;
// The key read before which AtFirstKey runs: 0 the first.
std::size_t ChangeAtKey = 0;

void NoteKeyRead() {
    if (MessagesSeen.size() == ChangeAtKey && AtFirstKey) AtFirstKey();
    MessagesSeen.push_back(ScreenRowText(MessageRow1));
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The program in bin/ (with its loop batch file written by a first run), run from work/ with the
// emulator and two cartridges.
class Launch : public ::testing::Test {
   protected:
    Launch() : here_((fs::create_directories(dir_ / "work"), dir_ / "work")) {
        dir_.Write("bin/cartsel", "");
        dir_.Write("work/gb97.exe", "emulator");
        WriteCartridge(dir_ / "work" / "alpha.gb", {"ALPHA"});
        WriteCartridge(dir_ / "work" / "tetris.gb", {"TETRIS"});
        EXPECT_EQ(Run({}, {}), 3);
    }
    ~Launch() override {
        SetKeyReadHook(nullptr);
        AtFirstKey = nullptr;
        ChangeAtKey = 0;
    }

    int Run(const std::vector<std::string>& words, std::initializer_list<RawKey> keys) {
        SetCommandWords((dir_ / "bin" / "cartsel").string(), words);
        SetKeyScript(keys);
        MessagesSeen.clear();
        SetKeyReadHook(NoteKeyRead);
        return RunCartsel();
    }

    // Line 4 of TmpBatch.Bat, after the three fixed lines, without its CR LF.
    std::string LaunchLine() const {
        const std::string bytes = dir_.Read("work/TmpBatch.Bat");
        if (bytes.rfind(BatchHead, 0) != 0 || bytes.size() < BatchHead.size() + 2) return "<" + bytes + ">";
        return bytes.substr(BatchHead.size(), bytes.size() - BatchHead.size() - 2);
    }

    TempDir dir_;
    InDirectory here_;
};

struct LineCase {
    const char* Name;
    const char* Emu;     // folder and program under the temporary directory, "" for the default
    const char* RomDir;  // folder under the temporary directory, "" for the current one
    const char* Line;    // line 4, with $DIR for the temporary directory in capitals
};

// The runner reads "%%" as one "%", "%1" and "%~" as parameters, and a blank as the end of a word.
TEST_F(Launch, TheLaunchLineDoublesEveryPercentAndQuotesAPathWithABlank) {
    const LineCase cases[] = {
        {"defaults", "", "", "GB97.Exe TETRIS.GB"},
        {"a percent sign in the folder", "", "Game%20Boy", "GB97.Exe $DIR/GAME%%20BOY\\TETRIS.GB"},
        {"two percent signs", "", "a%%b", "GB97.Exe $DIR/A%%%%B\\TETRIS.GB"},
        {"a parameter's name", "e%1/run", "", "$DIR/E%%1/RUN TETRIS.GB"},
        {"a parameter's modifier", "e%~/run", "", "$DIR/E%%~/RUN TETRIS.GB"},
        {"a blank in the emulator's path", "My Emu/run", "", "\"$DIR/MY EMU/RUN\" TETRIS.GB"},
        {"a blank in the folder", "", "Game Boy", "GB97.Exe \"$DIR/GAME BOY\\TETRIS.GB\""},
        {"a blank and a percent sign in both", "My%Emu x/run", "Game%20 Boy",
         "\"$DIR/MY%%EMU X/RUN\" \"$DIR/GAME%%20 BOY\\TETRIS.GB\""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> words;
        if (c.Emu[0] != '\0') {
            dir_.Write(c.Emu, "emulator");
            words.push_back("-Emu:" + (dir_ / c.Emu).string());
        }
        if (c.RomDir[0] != '\0') {
            fs::create_directories(dir_ / c.RomDir);
            WriteCartridge(dir_ / c.RomDir / "tetris.gb", {"TETRIS"});
            words.push_back("-RomDir:" + (dir_ / c.RomDir).string());
        }
        ASSERT_EQ(Run(words, {ScriptChar('t'), ScriptKey(KeyEnter)}), 1) << LastReport().View();
        std::string expected = c.Line;
        const std::string folder = Upper(dir_.Path().string());
        for (std::size_t at = expected.find("$DIR"); at != std::string::npos; at = expected.find("$DIR"))
            expected.replace(at, 4, folder);
        EXPECT_EQ(LaunchLine(), expected);
    }
}

struct RefusedCase {
    const char* Name;
    std::string Word;
    const char* Report;
};

TEST_F(Launch, AValueNoBatchLineCanCarryIsRefusedAtStart) {
    fs::create_directories(dir_ / "x\n" / "tmp");
    const RefusedCase cases[] = {
        {"a newline in the folder", "-RomDir:" + (dir_ / "x\n/tmp/payload y").string(),
         "Cartsel: the value of -RomDir: holds a control character"},
        {"a newline in the emulator", "-Emu:/bin/true\n/tmp/payload",
         "Cartsel: the value of -Emu: holds a control character"},
        {"a tab", "-Emu:gb97.exe\tx", "Cartsel: the value of -Emu: holds a control character"},
        {"a carriage return", "-RomDir:.\r", "Cartsel: the value of -RomDir: holds a control character"},
        {"a delete", "-RomDir:.\x7f", "Cartsel: the value of -RomDir: holds a control character"},
        {"a double quote", "-Emu:gb97\".exe", "Cartsel: the value of -Emu: holds a '\"'"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Run({c.Word}, {ScriptChar('t'), ScriptKey(KeyEnter)}), 3);
        EXPECT_EQ(LastReport().View(), c.Report);
        EXPECT_FALSE(dir_.Exists("work/TmpBatch.Bat"));
        EXPECT_TRUE(MessagesSeen.empty()) << "no key is read";
    }
}

struct VanishedCase {
    const char* Name;
    std::function<void(const fs::path&)> Change;  // done to tetris.gb once the menu waits for keys
};

// Enter on a file that has gone or is no longer the one read: the menu stays and says why, and an old
// TmpBatch.Bat keeps its bytes and its protection.
TEST_F(Launch, AChosenFileThatHasGoneOrChangedKeepsTheMenuOpen) {
    const VanishedCase cases[] = {
        {"deleted", [](const fs::path& file) { fs::remove(file); }},
        {"a directory in its place",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         }},
        {"another file in its place",
         [](const fs::path& file) {
             // Born after the listing, as a file put there later than a clock tick is.
             WaitForFileTimesToPass(file.parent_path().parent_path());
             fs::remove(file);
             WriteCartridge(file, {"IMPOSTOR"});
         }},
    };
    const fs::path old = dir_ / "work" / "TmpBatch.Bat";
    for (const VanishedCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(dir_ / "work" / "tetris.gb");
        WriteCartridge(dir_ / "work" / "tetris.gb", {"TETRIS"});
        WriteWholeFile(old, "from an earlier run");
        const bool attributes = setxattr(old.c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
        ASSERT_EQ(chmod(old.c_str(), 0444), 0);
        const fs::path cartridge = dir_ / "work" / "tetris.gb";
        AtFirstKey = [&] { c.Change(cartridge); };

        EXPECT_EQ(Run({}, {ScriptChar('t'), ScriptKey(KeyEnter), ScriptKey(KeyEsc)}), 2)
            << LastReport().View();
        ASSERT_EQ(MessagesSeen.size(), 3u);
        EXPECT_NE(
            MessagesSeen[2].find("Error: Can't Play the file 'TETRIS.GB' 'cause it's gone or changed !"),
            std::string::npos)
            << MessagesSeen[2];
        EXPECT_EQ(ReadWholeFile(old), "from an earlier run");
        struct stat status = {};
        ASSERT_EQ(stat(old.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0444u);
        char value[8] = {};
        if (attributes) {
            EXPECT_EQ(getxattr(old.c_str(), "user.DOSATTRIB", value, sizeof value), 3);
        }
        ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    }
}

// Cartridges on a FAT card: the kernel forgets the card's files while the menu waits (memory pressure,
// here a remount or dropped caches), FUSE numbers them anew, and Enter still starts the file shown.
TEST_F(Launch, EnterOnAFatCardAfterTheKernelForgotItsFilesStartsTheFileShown) {
    if (auto why = FatMount::SkipReason()) GTEST_SKIP() << *why;
    for (const bool remount : {true, false}) {
        SCOPED_TRACE(remount ? "remounted" : "caches dropped");
        FatMount fat;
        WriteCartridge(fat / "TETRIS.GB", {"TETRIS"});
        WriteCartridge(fat / "ZELDA.GB", {"ZELDA"});
        bool forgotten = true;
        AtFirstKey = [&] {
            if (remount) {
                fat.Remount();
                // Looked up in another order than the scan's, so that the numbers come out otherwise.
                ReadWholeFile(fat / "ZELDA.GB");
            } else {
                forgotten = DropInodeCaches();
            }
        };
        const int code = Run({"-RomDir:" + fat.Path().string()}, {ScriptChar('t'), ScriptKey(KeyEnter)});
        if (!forgotten) GTEST_SKIP() << "/proc/sys/vm/drop_caches may not be written here";
        EXPECT_EQ(code, 1) << LastReport().View() << MessagesSeen.back();
        EXPECT_EQ(LaunchLine(), "GB97.Exe " + Upper(fat.Path().string()) + "\\TETRIS.GB");
    }
}

// Exit code 2 tells the loop that the user left: a checked failure with DOS error 2 ends otherwise. The
// file goes while the delete's question waits for its answer.
TEST_F(Launch, AFileNotFoundEndsTheRunWithACodeTheLoopReadsAsAnError) {
    ChangeAtKey = 2;
    AtFirstKey = [&] { fs::remove(dir_ / "work" / "tetris.gb"); };
    const int code = Run({}, {ScriptChar('t'), ScriptKey(KeyCtrlD), ScriptChar('y'), ScriptKey(KeyEnter)});
    EXPECT_EQ(code, 3);
    EXPECT_EQ(LastReport().View(), "Cartsel: error 2 (file not found) on 'TETRIS.GB'");
}

}  // namespace
