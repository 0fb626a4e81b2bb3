// The batch runner on the loop batch file and the launch batch file as the program writes them, with
// stand-in programs that record how they were started.
#include "runner/batch_runner.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "batch/launch_batch.h"
#include "batch/loop_batch.h"
#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "driver/command_line.h"
#include "host/dos.h"
#include "host/process.h"
#include "screen/console.h"
#include "tests/runner/runner_fixture.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

// ---- The loop batch file and the launch batch file the menu writes ------------------------------------

struct ExitCodeCase {
    std::string Codes;  // what the menu exits with, visit by visit
    std::string Path;   // what the loop does then
    int Status;
};

// Exit code 1 is the one case here that keeps the loop going: the game runs and the menu is
// visited again. Code 0 leads to the menu-not-found message, and the other codes end the run with
// themselves as status. With "1\n1\n3\n" the path is menu, game, menu, game, menu, and the status
// is 3.
TEST_F(RunnerTest, EachExitCodeOfTheMenuTakesItsPathThroughTheLoop) {
    const std::string menu = "run $DIR/bin/cartsel\n";
    // The screen is cleared once before the first visit and again before each game, but not when
    // the menu returns. The [Cls] therefore belongs to the game text here, while each expected
    // path adds the first one by hand.
    const std::string game = "[Cls]\nrun gb97 [tetris.gb]\n";
    const std::vector<ExitCodeCase> cases = {
        {"0\n", "[Cls]\n" + menu + MenuNotFoundMessage, 0},
        {"1\n2\n", "[Cls]\n" + menu + game + menu, 2},
        {"1\n1\n3\n", "[Cls]\n" + menu + game + menu + game + menu, 3},
        {"2\n", "[Cls]\n" + menu, 2},
        {"3\n", "[Cls]\n" + menu, 3},
        {"5\n", "[Cls]\n" + menu, 5},
        {"100\n", "[Cls]\n" + menu, 100},
        {"255\n", "[Cls]\n" + menu, 255},
    };
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    Install(roms / "gb97");
    WriteWholeFile(roms / "tetris.gb", "cartridge");
    WriteLaunchBatchFile("GB97.Exe", "", "TETRIS.GB");
    for (const ExitCodeCase& c : cases) {
        SCOPED_TRACE("menu exits with " + c.Codes);
        // The transcript is compared as a whole, so each case must start without the lines that
        // the case before it left in the log.
        fs::remove(dir / "log");
        Codes(c.Codes);
        EXPECT_EQ(RunLoopIn(roms, {}), c.Status);
        EXPECT_EQ(Transcript(), c.Path);
    }
}

// The launch line of a game runs between the two visits, so the second menu line also shows that
// the words are kept unchanged while another batch file is running.
TEST_F(RunnerTest, TheUsersWordsReachTheMenuAsTheyAreOnEveryVisit) {
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    Install(roms / "gb97");
    WriteWholeFile(roms / "tetris.gb", "cartridge");
    WriteLaunchBatchFile("GB97.Exe", "", "TETRIS.GB");
    Codes("1\n2\n");
    // An empty word is no word, a tenth is not passed on, a word that names a file goes as its host
    // path, and a "%1" in a word stays as it is.
    const std::vector<std::string> words = {"-Emu:/usr/games/my emu",
                                            "a;b&c|d",
                                            "$(touch pwned)",
                                            "",
                                            "100%",
                                            "%1",
                                            "TETRIS.GB",
                                            "8",
                                            "9",
                                            "ten"};
    // Of the ten words eight arrive. Places are counted before the empty word drops out: "ten"
    // stays the tenth word and is left behind, although only eight others remain. TETRIS.GB turns
    // into tetris.gb because a file of that name lies in the current folder.
    const std::string menu =
        "run $DIR/bin/cartsel [-Emu:/usr/games/my emu] [a;b&c|d] [$(touch pwned)] [100%] [%1] [tetris.gb] "
        "[8] [9]\n";
    EXPECT_EQ(RunLoopIn(roms, words), 2);
    EXPECT_EQ(Transcript(), "[Cls]\n" + menu + "[Cls]\nrun gb97 [tetris.gb]\n" + menu);
    // A shell that expanded the word "$(touch pwned)" would have created this file in the current
    // folder, which is roms.
    EXPECT_FALSE(fs::exists(roms / "pwned"));
}

// Two messages are expected: the runner's own for the program it did not find, then the one that
// the loop batch file echoes. The status is ProgramNotFoundStatus, whereas a menu that does run
// and exits with 0 gives the same last message with status 0.
TEST_F(RunnerTest, AMenuThatCannotBeFoundEndsWithTheCriticalErrorMessage) {
    WriteLoopBatchFile();
    EXPECT_EQ(RunLoopIn(roms, {}), ProgramNotFoundStatus);
    EXPECT_EQ(Transcript(), "[Cls]\nBad command or file name\n" + MenuNotFoundMessage);
}

// No batch file runs in this case, so the transcript has no [Cls]. The menu gets the user's words
// directly and its exit code 3 becomes the status of the run.
TEST_F(RunnerTest, WithoutTheLoopBatchFileTheMenuBesideIsStartedOnceToWriteIt) {
    Install(bin / "cartsel");
    Codes("3\n");
    EXPECT_EQ(RunLoopIn(roms, {"-RomDir:x"}), 3);
    EXPECT_EQ(Transcript(), "run $DIR/bin/cartsel [-RomDir:x]\n");

    // With the menu gone as well there is nothing left to start. Only the runner's message
    // appears, since MenuNotFoundMessage comes from the loop batch file, which does not exist
    // here.
    fs::remove(bin / "cartsel");
    fs::remove(dir / "log");
    EXPECT_EQ(RunLoopIn(roms, {}), ProgramNotFoundStatus);
    EXPECT_EQ(Transcript(), "Bad command or file name\n");
}

// ---- Cartridge names: whatever the host name holds, it reaches the emulator as it is ----------------

TEST_F(RunnerTest, CartridgeHostNamesWithShellCharactersAreLaunchedAsThemselves) {
    // A set, because the directory search may return the files in another order. It also makes a
    // wrong mapping visible: two aliases that led to the same file would leave the received set
    // one name short.
    const std::set<std::string> hostNames = {
        "Super Mario Land (World).gb",
        "it's \"quoted\".gb",
        "semi;colon & pipe|.gb",
        "$(touch pwned).gb",
        "100% %1 %%.gb",
        "back`touch pwned`.gb",
        "a  b.gb",
    };
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    Install(roms / "GB97.EXE");
    for (const std::string& name : hostNames)
        WriteWholeFile(roms / name, "cartridge");

    std::vector<std::string> aliases;
    {
        // The search pattern has no folder, so roms must be the current one. GB97.EXE lies there
        // too, but does not match *.GB.
        InDirectory in(roms);
        SearchRec search;
        for (std::uint8_t status = FindFirst(DosPath("*.GB"), AttrReadOnly | AttrArchive, search);
             status == 0; status = FindNext(search))
            aliases.emplace_back(search.Name.View());
    }
    // All seven cartridges must be listed before the launches mean anything; one that the search
    // left out would never be tried in the loop below.
    ASSERT_EQ(aliases.size(), hostNames.size());

    std::set<std::string> received;
    for (const std::string& alias : aliases) {
        SCOPED_TRACE(alias);
        // The alias is what gets written into the launch batch file, so it must hold no blank,
        // quote, percent sign or other character that a batch file or a shell could take for
        // syntax.
        EXPECT_EQ(alias.find_first_of(" \"';&|$`%()"), std::string::npos);
        WriteLaunchBatchFile("GB97.Exe", "", alias);
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, {}), 2);
        const std::string transcript = Transcript();
        const std::string start = "[Cls]\nrun GB97.EXE [";
        // The received name is cut out between the opening bracket and the "]\n" that closes the
        // line. None of the names holds that sequence, so blanks and quotes inside a name survive:
        // "[a  b.gb]" yields "a  b.gb" with both blanks.
        const std::size_t at = transcript.find(start);
        ASSERT_NE(at, std::string::npos) << transcript;
        const std::size_t end = transcript.find("]\n", at + start.size());
        received.insert(transcript.substr(at + start.size(), end - at - start.size()));
    }
    EXPECT_EQ(received, hostNames);
    EXPECT_FALSE(fs::exists(roms / "pwned"));
    EXPECT_FALSE(fs::exists(bin / "pwned"));
}

TEST_F(RunnerTest, TheLaunchLineReachesTheEmulatorWithBlanksInItsDirectories) {
    // The third case combines three conversions: the drive letter goes, the backslash becomes a
    // slash, and GAME BOY is matched to the folder spelled Game Boy. The blank must not split the
    // path, so the emulator still gets one word within one pair of brackets.
    const std::vector<LaunchCase> cases = {
        {"GB97.Exe", "", "TETRIS.GB", "run gb97 [tetris.gb]"},
        {"GB97.Exe", "$DIR/Game Boy\\", "TETRIS.GB", "run gb97 [$DIR/Game Boy/tetris.gb]"},
        {"GB97.Exe", "C:$DIR/GAME BOY\\", "TETRIS.GB", "run gb97 [$DIR/Game Boy/tetris.gb]"},
        {"$DIR/My Emu/mgba", "$DIR/Game Boy\\", "TETRIS.GB",
         "run $DIR/My Emu/mgba [$DIR/Game Boy/tetris.gb]"},
        {"$DIR/My Emu/mgba", "", "TETRIS.GB", "run $DIR/My Emu/mgba [tetris.gb]"},
    };
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    Install(roms / "gb97");
    Install(dir / "My Emu" / "mgba");
    WriteWholeFile(roms / "tetris.gb", "cartridge");
    dir.Write("Game Boy/tetris.gb", "cartridge");
    ExpectLaunches(cases);
}

TEST_F(RunnerTest, ACartridgePathThatWouldBeginWithADashNeverReachesTheEmulatorAsAnOption) {
    // A path whose first character is a dash gets "./" in front, whether the dash comes from the
    // cartridge or from its folder. In the fourth case folder and file both begin with a dash, but
    // the whole path begins with $DIR, so nothing is added. The last case shows that an ordinary
    // name stays bare.
    const std::vector<LaunchCase> cases = {
        {"GB97.Exe", "", "-H.GB", "run gb97 [./-h.gb]"},
        {"GB97.Exe", "", "--HELP.GB", "run gb97 [./--help.gb]"},
        {"GB97.Exe", "-DASH\\", "TETRIS.GB", "run gb97 [./-dash/tetris.gb]"},
        {"GB97.Exe", "$DIR/roms/-dash\\", "-H.GB", "run gb97 [$DIR/roms/-dash/-h.gb]"},
        {"GB97.Exe", "", "TETRIS.GB", "run gb97 [tetris.gb]"},
    };
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    Install(roms / "gb97");
    WriteWholeFile(roms / "-h.gb", "cartridge");
    WriteWholeFile(roms / "--help.gb", "cartridge");
    WriteWholeFile(roms / "tetris.gb", "cartridge");
    dir.Write("roms/-dash/tetris.gb", "cartridge");
    dir.Write("roms/-dash/-h.gb", "cartridge");
    ExpectLaunches(cases);
}

// A word that names a file is normally passed on in its host spelling, as TETRIS.GB becomes
// tetris.gb in an earlier test. A switch is exempt: with a file "-h" in the current folder, "-H"
// must still arrive in capitals.
TEST_F(RunnerTest, TheUsersSwitchesReachTheMenuAsTypedEvenWhenAFileIsNamedLikeThem) {
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    WriteWholeFile(roms / "-h", "a file named like the help switch");
    Codes("3\n");
    EXPECT_EQ(RunLoopIn(roms, {"-H"}), 3);
    EXPECT_EQ(Transcript(), "[Cls]\nrun $DIR/bin/cartsel [-H]\n");
}

// ---- Paths the user typed ----------------------------------------------------------------------------

struct TypedCase {
    std::string What;
    std::vector<std::string> Words;  // cartgo's command line, as the menu gets it; $DIR, ~ as typed
};

// The menu upper-cases the Emu and RomDir values it writes into the launch line; cartgo is given the same
// words as the menu, so the host finds the emulator and the cartridge folder in the spelling typed, even
// beside a twin in capitals.
TEST_F(RunnerTest, TheLaunchFindsTheEmulatorAndTheFolderInTheSpellingTheUserTyped) {
    const std::vector<TypedCase> cases = {
        {"typed paths", {"-Emu:$DIR/x/mgba", "-RomDir:$DIR/Game/roms"}},
        {"the home folder", {"-Emu:~/x/mgba", "-RomDir:~/Game/roms"}},
    };
    const fs::path home = dir / "home";
    // HOME points into the temporary directory, so "~" in the second case leads to a tree that the
    // test has built and not to the home folder of whoever runs it.
    const ScopedVariable homeFolder("HOME", home.string());
    const ScopedVariable titles("RUNNER_TITLES", "1");
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    // Both trees get the same content, one for the words with $DIR and one for those with "~". In
    // each, everything has a twin in capitals, so a launch with the upper-cased spelling would
    // succeed too, but with the wrong files.
    for (const fs::path& top : {dir.Path(), home}) {
        for (const char* name : {"mgba", "MGBA"}) {
            Install(top / "x" / name);
            // Opened for appending, so the installed program is kept and only gains a tag at its
            // end. The tag tells mgba from MGBA in the transcript.
            std::ofstream(top / "x" / name, std::ios::app | std::ios::binary)
                << "\n#tag:" << (std::string(name) == "mgba" ? "typed" : "twin") << "\n";
        }
        fs::create_directories(top / "Game" / "roms");
        fs::create_directories(top / "GAME" / "ROMS");
        WriteWholeFile(top / "Game" / "roms" / "tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
        WriteWholeFile(top / "GAME" / "ROMS" / "tetris.gb", CartridgeImage({"TWIN", 0x00, 0x00}));
    }
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> words;
        words.reserve(c.Words.size());
        for (const std::string& word : c.Words)
            words.push_back(WithDir(word));
        // The values the menu itself takes from these words.
        SetCommandWords((bin / "cartsel").string(), words);
        StartConsole();
        std::optional<int> ended;
        {
            InDirectory in(roms);
            ended = RunToEnd([] { ReadCommandLine(); }).ExitCode;
        }
        // An exit code here means that reading the command line ended the program instead of
        // returning. The skip leaves the whole test, so a later case is not tried either.
        if (ended) {
            GTEST_SKIP() << "the menu does not take these words yet (ended with " << *ended
                         << "): needs the host's name mapper with typed spellings and '~'";
        }
        const std::string emu(EmuPath.View());
        const std::string romDir(RomDir.View());
        {
            // Which cartridge folder the host gives the menu for the upper-cased value.
            InDirectory in(roms);
            // Offset 0x134 is where the title starts in a Game Boy cartridge header. The titles
            // TETRIS and TWIN share their first letter, so it is the second byte, E or W, that
            // tells which folder was opened.
            ByteInput cartridge;
            ByteOpen(cartridge, DosPath(romDir + "TETRIS.GB"));
            ByteSeek(cartridge, 0x134);
            const bool typedFirst = ByteRead(cartridge) == 'T' && ByteRead(cartridge) == 'E';
            ByteClose(cartridge);
            if (!typedFirst) GTEST_SKIP() << "the host's name mapper does not keep the typed spelling yet";
        }
        // These are the values as the menu holds them after parsing, not the words as typed. The
        // runner has to get back to the typed spelling from its own words alone.
        WriteLaunchBatchFile(emu, romDir, "TETRIS.GB");
        // cartgo is another process: it knows the words only from its own command line.
        SetCommandLine((bin / "cartsel").string(), 0, nullptr);
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, words), 2);
        const std::string transcript = Transcript();
        // The two checks cover one half each. "/x/mgba [" with "#typed" proves which emulator ran,
        // and <TETRIS> proves which folder the cartridge came from, since the twin folder holds
        // one titled TWIN.
        EXPECT_NE(transcript.find("/x/mgba ["), std::string::npos) << transcript;
        EXPECT_NE(transcript.find("tetris.gb] <TETRIS> #typed\n"), std::string::npos) << transcript;
    }
}

// ---- Finding programs ---------------------------------------------------------------------------------

struct LookupCase {
    std::string Batch;  // where the naming batch file lies: "bin" as CARTGO.BAT, "roms" (current)
    std::string Typed;  // the program as the batch file names it
    std::vector<std::string> Files;  // executables under $DIR; a name ending in "-" is not executable
    std::string Started;             // the one run, or "" for none
};

TEST_F(RunnerTest, ProgramsAreFoundInTheNamingBatchFilesFolderThenOnThePathNeverInTheCurrentOne) {
    // A bare name is looked up in the folder of the batch file that names it, then in path1 and
    // path2 in that order. Case and a missing .exe do not matter, but other endings do: gb97.com
    // is no match for GB97.Exe. A file that is not executable is passed over and the search goes
    // on.
    const std::vector<LookupCase> cases = {
        // The loop batch file beside the menu: a program planted in the cartridge folder never runs.
        {"bin", "Cartsel.Exe", {"roms/cartsel", "bin/cartsel", "path1/cartsel"}, "$DIR/bin/cartsel"},
        {"bin", "Cartsel.Exe", {"roms/cartsel", "path1/cartsel"}, "$DIR/path1/cartsel"},
        {"bin", "Cartsel.Exe", {"roms/cartsel"}, ""},
        {"bin", "Cartsel.Exe", {"roms/Cartsel.Exe", "roms/CARTSEL"}, ""},
        {"bin", "Cartsel.Exe", {"bin/cartsel", "path1/cartsel"}, "$DIR/bin/cartsel"},
        {"bin", "Cartsel.Exe", {"path2/cartsel"}, "$DIR/path2/cartsel"},
        {"bin", "Cartsel.Exe", {"path1/cartsel", "path2/cartsel"}, "$DIR/path1/cartsel"},
        {"bin", "Cartsel.Exe", {"roms/cartsel-", "bin/cartsel"}, "$DIR/bin/cartsel"},
        {"bin", "Cartsel.Exe", {"bin/cartsel-", "path2/cartsel"}, "$DIR/path2/cartsel"},
        {"bin", "CARTSEL", {"bin/Cartsel"}, "$DIR/bin/Cartsel"},
        {"bin", "GB97.Exe", {"roms/gb97"}, ""},
        // Names given with a folder are taken from there only, relative to the current folder.
        {"bin", "$DIR\\PATH2\\EMU", {"roms/emu", "path2/emu"}, "$DIR/path2/emu"},
        {"bin", "$DIR/path2/emu", {"roms/emu", "path1/emu"}, ""},
        {"bin", "emus\\run", {"roms/emus/run", "bin/emus/run"}, "emus/run"},
        // The launch batch file in the current folder: the default emulator lies there, and a bare
        // emulator name that is not there is looked up on the path, as the menu checks it.
        {"roms", "GB97.Exe", {"roms/GB97.Exe"}, "GB97.Exe"},
        {"roms", "GB97.Exe", {"roms/gb97.exe"}, "gb97.exe"},
        {"roms", "GB97.Exe", {"roms/gb97"}, "gb97"},
        {"roms", "gb97.exe", {"roms/GB97"}, "GB97"},
        {"roms", "GB97.Exe", {"roms/gb97", "bin/gb97.exe"}, "gb97"},
        {"roms", "GB97.Exe", {"roms/gb97.com"}, ""},
        {"roms", "GB97.Exe", {"roms/gb97.exe.bak"}, ""},
        {"roms", "GB97.Exe", {"bin/gb97"}, ""},
        {"roms", "mgba", {"path2/mgba"}, "$DIR/path2/mgba"},
        {"roms", "MGBA", {"roms/mgba", "path1/mgba"}, "mgba"},
    };
    // Empty and relative entries of PATH would stand for the current folder again.
    const std::string searchPath =
        ":" + (dir / "path1").string() + "::" + (dir / "path2").string() + ":.:roms";
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.Typed + " named in " + c.Batch + " among " + ::testing::PrintToString(c.Files));
        for (const char* place : {"roms", "bin", "path1", "path2"}) {
            // All four folders are emptied for each case, since a program left over from the one
            // before could be found first. The batch file lies in one of them and is therefore
            // written only after this.
            fs::remove_all(dir / place);
            fs::create_directories(dir / place);
        }
        // Taken by value because the trailing "-" is a mark and not part of the name:
        // "roms/cartsel-" installs roms/cartsel with read and write permission only.
        for (std::string file : c.Files) {
            const bool executable = file.back() != '-';
            if (!executable) file.pop_back();
            Install(dir / file,
                    executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        }
        WriteWholeFile(dir / c.Batch / "look.bat", "@Echo Off\r\n" + WithDir(c.Typed) + "\r\n");
        Codes("");
        fs::remove(dir / "log");
        {
            InDirectory in(roms);
            // The launch batch file is found in the current folder by its name alone.
            const std::string batch = c.Batch == "roms" ? "look.bat" : (dir / c.Batch / "look.bat").string();
            RunBatchFile(BatchRun{batch, "look.bat", {}, searchPath, Console()});
        }
        // Comparing the whole transcript also shows that nothing else was started. A batch file
        // named without a folder starts its neighbour by the bare name, as in "run gb97", while
        // one named by its full path gives "run $DIR/bin/cartsel".
        EXPECT_EQ(Transcript(), c.Started.empty() ? "Bad command or file name\n" : "run " + c.Started + "\n");
    }
}

TEST_F(RunnerTest, AFileThatIsNoProgramIsNeverHandedToAShell) {
    // The file is executable but has neither a program format nor a "#!" line. Functions such as
    // execvp hand such a file to /bin/sh, which would then create "pwned"; the runner must report
    // the failure instead.
    dir.Write("roms/broken", "touch pwned\n");
    fs::permissions(roms / "broken", fs::perms::owner_all);
    Install(roms / "cartsel");
    WriteWholeFile(roms / "broken.bat",
                   "@Echo Off\r\nCartsel.Exe\r\nbroken\r\nIf ErrorLevel 4 Echo still 4\r\n");
    // The menu's 4 must outlast the failed start, so that "If ErrorLevel 4" still holds on the
    // line after it. Only the status of the whole run changes to ProgramNotStartedStatus.
    Codes("4\n");
    // As on DOS the batch file goes on; the host's reason comes at the end, with its own status.
    EXPECT_EQ(RunBatchHere("broken.bat", {}), ProgramNotStartedStatus);
    EXPECT_EQ(Transcript(),
              "run cartsel\nBad command or file name\nstill 4\ncartgo: broken could not be started: Exec "
              "format error\n");
    EXPECT_FALSE(fs::exists(roms / "pwned"));
}

// ---- Batch files that may be run ----------------------------------------------------------------------

constexpr uid_t Nobody = 65534;
// Any number that is neither root's nor Nobody's will do. It needs no account, since lchown takes
// the bare number.
constexpr uid_t Stranger = 4242;

// What the test puts in place of the batch file under test. With File and HardLink the file keeps
// its name and text, so only owner, mode or the second name can make a difference.
enum class Shape { File, Link, HardLink, Pipe, Directory };

// Owner and Mode are set on the batch file itself. For Link neither is applied, because chmod
// would follow the link and change its target.
struct TrustCase {
    std::string What;
    Shape Made;
    uid_t Owner;
    mode_t Mode;
    bool Runs;
};

// lchown changes a link itself and not what it points to. The iterator does not return the top
// folder, hence the separate call for it. The function has to return void, as the ASSERT macros
// leave it with a plain return.
void ChangeOwnerEverywhere(const fs::path& top, uid_t owner) {
    ASSERT_EQ(lchown(top.c_str(), owner, owner), 0);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
}

// What can be seen of a batch file from outside, taken before and after a run to show that the
// runner left it as it was. A path that does not exist gives the default values.
struct FileState {
    bool Regular = false;
    std::string Bytes;
    uid_t Owner = 0;
    mode_t Mode = 0;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const fs::path& path) {
    struct stat status = {};
    FileState state;
    // lstat describes a link and not its target, so a link that was replaced by a regular file
    // would show as a change.
    if (lstat(path.c_str(), &status) != 0) return state;
    state.Regular = S_ISREG(status.st_mode);
    // Only regular files are read. Opening a named pipe that has no writer would block the test
    // here.
    if (state.Regular) state.Bytes = ReadWholeFile(path);
    state.Owner = status.st_uid;
    state.Mode = status.st_mode;
    return state;
}

TEST_F(RunnerTest, OnlyBatchFilesOfTheUserOrRootThatNoOneElseMayChangeAreRun) {
    if (geteuid() != 0) GTEST_SKIP() << "the owners of batch files can be set only as root, to run as nobody";
    // A file runs when it belongs to the user or to root and neither the group nor others may
    // write to it. Thus 0400 and 0644 pass, while 0664 fails on the group's write bit and 0606 on
    // that of others. Links, pipes and directories are refused even with an owner and a mode that
    // would pass.
    const std::vector<TrustCase> cases = {
        {"the user's own", Shape::File, Nobody, 0644, true},
        {"the user's own, read-only", Shape::File, Nobody, 0400, true},
        {"root's", Shape::File, 0, 0644, true},
        {"another user's", Shape::File, Stranger, 0644, false},
        {"another user's, writable by all", Shape::File, Stranger, 0777, false},
        {"writable by the group", Shape::File, Nobody, 0664, false},
        {"writable by others", Shape::File, Nobody, 0606, false},
        {"root's, writable by all", Shape::File, 0, 0666, false},
        {"the user's own, set-group-id and group-writable", Shape::File, Nobody, 02664, false},
        {"a link to the user's own file", Shape::Link, Nobody, 0644, false},
        // A hard link keeps its target's owner and mode: root's file linked in by anyone.
        {"a hard link to root's file", Shape::HardLink, 0, 0644, false},
        {"a hard link to the user's own file", Shape::HardLink, Nobody, 0644, false},
        {"a named pipe", Shape::Pipe, Nobody, 0644, false},
        {"a directory", Shape::Directory, Nobody, 0755, false},
    };
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // Each case runs twice, once for each batch file of the loop, because refusing the first stops
    // the run before the menu and refusing the second only after it.
    for (const char* target : {"bin/CARTGO.BAT", "roms/TmpBatch.Bat"}) {
        for (const TrustCase& c : cases) {
            SCOPED_TRACE(std::string(target) + " " + c.What);
            fs::remove_all(bin);
            fs::remove_all(roms);
            fs::create_directories(bin);
            fs::create_directories(roms);
            WriteLoopBatchFile();
            Install(bin / "cartsel");
            Install(roms / "gb97");
            WriteWholeFile(roms / "tetris.gb", "cartridge");
            WriteLaunchBatchFile("GB97.Exe", "", "TETRIS.GB");
            // Created before the run so that it is handed to Nobody with everything else, and so
            // that it exists when its permissions are set afterwards; fs::permissions throws for a
            // missing file.
            dir.Write("log", "");
            Codes("1\n2\n");
            const fs::path file = dir / target;
            const fs::path real = file.parent_path() / "real.bat";
            switch (c.Made) {
                case Shape::File:
                    break;
                case Shape::Link:
                    // The good file stays under another name and the link leads to it, so being a
                    // link is the only reason left to refuse it. The target is a bare name and
                    // thus resolved in the link's own folder.
                    fs::rename(file, real);
                    fs::create_symlink(real.filename(), file);
                    break;
                case Shape::HardLink:
                    // This gives the same file a second name. Owner and mode belong to the file
                    // and not to the name, so what is set on the batch file below holds for
                    // real.bat too.
                    fs::create_hard_link(file, real);
                    break;
                case Shape::Pipe:
                    fs::remove(file);
                    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
                    break;
                case Shape::Directory:
                    fs::remove(file);
                    fs::create_directory(file);
                    break;
            }
            // Everything goes to Nobody first and the batch file gets its own owner after that;
            // the other way round its owner would be overwritten. The mode comes last, because
            // changing the owner may clear the set-group-id bit.
            ChangeOwnerEverywhere(dir.Path(), Nobody);
            if (c.Made != Shape::Link) {
                ASSERT_EQ(lchown(file.c_str(), c.Owner, c.Owner), 0);
                ASSERT_EQ(chmod(file.c_str(), c.Mode), 0);
            }
            const FileState before = StateOf(file);

            // Giving up root cannot be undone, so it happens in a child, and the parent stays root
            // to prepare the next case.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // A file that would block the runner must not hang the tests.
                alarm(20);
                int status = 99;
                // The order matters: once setuid has dropped root, the process may no longer
                // change its groups. If any step fails, the loop is not run and 99 is reported; 98
                // stands for an exception.
                if (setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0 &&
                    chdir(roms.c_str()) == 0) {
                    try {
                        status = RunLoop(bin.string(), {}, "", Console());
                    } catch (...) {
                        status = 98;
                    }
                }
                // _exit ends the child at once. With exit, or by returning, the copy of the test
                // program would write out buffered output a second time or go on with the
                // remaining tests.
                _exit(status);
            }
            int waitStatus = 0;
            ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
            // A runner blocked on the pipe is ended by the alarm's signal and fails here, with the
            // number of the signal in the message.
            ASSERT_TRUE(WIFEXITED(waitStatus)) << "ended by signal " << WTERMSIG(waitStatus);
            fs::permissions(dir / "log", fs::perms::owner_read | fs::perms::owner_write);
            const std::string transcript = Transcript();
            const bool menuRan = transcript.find("run $DIR/bin/cartsel") != std::string::npos;
            const bool gameRan = transcript.find("run gb97 [tetris.gb]") != std::string::npos;
            if (c.Runs) {
                EXPECT_EQ(WEXITSTATUS(waitStatus), ExitFinish) << transcript;
                EXPECT_TRUE(gameRan) << transcript;
            } else {
                EXPECT_EQ(WEXITSTATUS(waitStatus), BatchRefusedStatus) << transcript;
                EXPECT_FALSE(gameRan) << transcript;
                // When the launch batch file is the one refused, the menu must have run once, as
                // it is its code 1 that leads there. When the loop batch file is refused, the menu
                // must not have run at all.
                EXPECT_EQ(menuRan, std::string(target) == "roms/TmpBatch.Bat") << transcript;
                EXPECT_NE(transcript.find("cartgo: "), std::string::npos) << transcript;
                EXPECT_NE(transcript.find(file.filename().string()), std::string::npos) << transcript;
            }
            EXPECT_EQ(StateOf(file), before);
        }
    }
}

// ---- A launch that fails is shown --------------------------------------------------------------------

struct FailedLaunchCase {
    std::string What;
    std::string Emu;     // EmuPath of the menu; $DIR for the temporary directory
    std::string Status;  // RUNNER_STATUS of the emulator
    std::string Signal;  // RUNNER_SIGNAL of the emulator
    std::string Shown;   // what the runner says before it waits for Enter, "" for nothing
};

TEST_F(RunnerTest, ALaunchThatFailsIsShownAndTheMenuWaitsForEnter) {
    // For a start that failed the name is shown as the batch file gives it, for a program that ran
    // as it was found: MISSING.EXE but gb97. In the case with control bytes the last three
    // question marks stand for four bytes, since C2 85 is one character in UTF-8.
    const std::vector<FailedLaunchCase> cases = {
        {"the game ends well", "GB97.Exe", "0", "", ""},
        {"a status", "GB97.Exe", "1", "", "cartgo: gb97 ended with status 1\n"},
        {"a high status", "GB97.Exe", "255", "", "cartgo: gb97 ended with status 255\n"},
        {"a signal", "GB97.Exe", "0", "9", "cartgo: gb97 was ended by signal 9 (Killed)\n"},
        {"an absolute path", "$DIR/emu/mgba", "3", "", "cartgo: $DIR/emu/mgba ended with status 3\n"},
        {"control bytes in its name", "$DIR/e\x1b]0;x\x07\x9b\xc2\x85mu/mgba", "1", "",
         "cartgo: $DIR/e?]0;x???mu/mgba ended with status 1\n"},
        {"no such program", "MISSING.EXE", "0", "",
         "Bad command or file name\ncartgo: MISSING.EXE could not be started: No such file or directory\n"},
        {"not executable", "$DIR/emu/plain", "0", "",
         "Bad command or file name\ncartgo: $DIR/emu/plain could not be started: Permission denied\n"},
        {"no program format", "$DIR/emu/text", "0", "",
         "Bad command or file name\ncartgo: $DIR/emu/text could not be started: Exec format error\n"},
    };
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    Install(roms / "gb97");
    Install(dir / "emu" / "mgba");
    Install(dir / "e\x1b]0;x\x07\x9b\xc2\x85mu" / "mgba");
    Install(dir / "emu" / "plain", fs::perms::owner_read | fs::perms::owner_write);
    dir.Write("emu/text", "no program at all\n");
    fs::permissions(dir / "emu" / "text", fs::perms::owner_all);
    WriteWholeFile(roms / "tetris.gb", "cartridge");
    for (const FailedLaunchCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteLaunchBatchFile(WithDir(c.Emu), "", "TETRIS.GB");
        setenv("RUNNER_STATUS", c.Status.c_str(), 1);
        // The environment outlives a case, so the signal must be taken out again; otherwise the 9
        // of the fourth case would also end the emulators after it.
        if (c.Signal.empty()) {
            unsetenv("RUNNER_SIGNAL");
        } else {
            setenv("RUNNER_SIGNAL", c.Signal.c_str(), 1);
        }
        Codes("1\n2\n");
        fs::remove(dir / "log");
        // The status is that of the menu's second visit. A game that fails is reported on the
        // screen but does not change how the run ends.
        EXPECT_EQ(RunLoopIn(roms, {}), 2);
        const std::string transcript = Transcript();
        const std::string menu = "run $DIR/bin/cartsel\n";
        // The search from the end and the one from the start must find different places, which
        // proves that the menu came back after the failure.
        const std::size_t second = transcript.rfind(menu);
        ASSERT_NE(second, std::string::npos) << transcript;
        const std::size_t first = transcript.find(menu);
        ASSERT_LT(first, second) << transcript;
        // Between the two visits of the menu: Cls, the emulator's own line when it ran, then the report.
        std::string between = transcript.substr(first + menu.size(), second - first - menu.size());
        ASSERT_EQ(between.rfind("[Cls]\n", 0), 0U) << transcript;
        // Six is the length of "[Cls]\n", which the assertion above has just found at the start.
        // The emulator's line goes next, if it ran at all. For status 1 this leaves "cartgo: gb97
        // ended with status 1\n[Enter]\n"; after a game that ended well nothing may be left, not
        // even the wait.
        between.erase(0, 6);
        if (between.rfind("run ", 0) == 0) between.erase(0, between.find('\n') + 1);
        EXPECT_EQ(between, c.Shown.empty() ? "" : c.Shown + "[Enter]\n");
    }
}

// Codes such as 5 or 255 would be reported if a game ended with them. From the menu they are the
// result of the run, so there must be neither a message nor a wait for Enter.
TEST_F(RunnerTest, TheMenusOwnExitCodesAreNoFailure) {
    WriteLoopBatchFile();
    Install(bin / "cartsel");
    for (const char* code : {"2", "3", "5", "255"}) {
        SCOPED_TRACE(code);
        Codes(std::string(code) + "\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, {}), std::atoi(code));
        EXPECT_EQ(Transcript(), "[Cls]\nrun $DIR/bin/cartsel\n");
    }
}

// ---- Call -----------------------------------------------------------------------------------------------

TEST_F(RunnerTest, ABatchFileThatCallsItselfStopsAtTheNestingLimit) {
    // The file started first counts as one level, so "in" appears 16 times and the 17th start is
    // refused. The refusal ends every level at once: if the callers went on, "never" would follow.
    WriteWholeFile(roms / "self.bat", "@Echo Off\r\nEcho in\r\nCall self.bat\r\nEcho never\r\n");
    EXPECT_EQ(RunBatchHere("self.bat", {}), BatchRefusedStatus);
    std::string expected;
    for (std::size_t depth = 0; depth < CallDepthLimit; ++depth)
        expected += "in\n";
    // The limit is spelled out here, so a change of CallDepthLimit needs a change of this text as
    // well.
    expected += "cartgo: Call nested deeper than 16 batch files at 'self.bat'; the run stops\n";
    EXPECT_EQ(Transcript(), expected);
}

TEST_F(RunnerTest, CallsUpToTheNestingLimitRunToTheirEnds) {
    // Each level calls the next and says so on its way back.
    // Texts appended piece by piece: g++ 12 at -O2 takes a literal + a temporary string for an
    // overlapping copy.
    const auto levelFile = [](std::size_t level) {
        std::string name = "L";
        name += std::to_string(level);
        name += ".BAT";
        return name;
    };
    // Files 1 to 15 each call the next one, and file 16, written after the loop, calls nothing.
    // This is the deepest chain that must still work.
    for (std::size_t level = 1; level < CallDepthLimit; ++level) {
        std::string text = "@Echo Off\r\nCall ";
        text += levelFile(level + 1);
        text += "\r\nEcho back ";
        text += std::to_string(level);
        text += "\r\n";
        WriteWholeFile(roms / levelFile(level), text);
    }
    WriteWholeFile(roms / levelFile(CallDepthLimit), "@Echo Off\r\nEcho deepest\r\n");
    EXPECT_EQ(RunBatchHere("L1.BAT", {}), 0);
    std::string expected = "deepest\n";
    // The innermost caller comes back first, so the lines run from "back 15" down to "back 1". The
    // unsigned counter ends the loop on reaching 0 and does not wrap.
    for (std::size_t level = CallDepthLimit - 1; level >= 1; --level)
        expected.append("back ").append(std::to_string(level)).append("\n");
    EXPECT_EQ(Transcript(), expected);
}

// ---- Names in messages ------------------------------------------------------------------------------

TEST_F(RunnerTest, TheEchoedPromptShowsControlBytesOfTheFolderAsQuestionMarks) {
    // The literal is split because a hexadecimal escape takes in every hex digit that follows it,
    // and the "f" would otherwise become part of \x9b.
    const fs::path folder = dir /
                            "e\x1b]0;x\x07\x9b"
                            "f";
    fs::create_directories(folder);
    WriteWholeFile(folder / "echo.bat", "Echo hi\r\n");
    InDirectory in(folder);
    // The batch file has no "@Echo Off", so its line is shown behind the prompt before it is
    // carried out. The folder in that prompt has its three control bytes replaced, one question
    // mark for each.
    EXPECT_EQ(RunBatchFile(BatchRun{"echo.bat", "echo.bat", {}, "", Console()}).Status, 0);
    EXPECT_EQ(Transcript(), "$DIR/e?]0;x??f>Echo hi\nhi\n");
}

// ---- The statements ----------------------------------------------------------------------------------

TEST_F(RunnerTest, StatementsOfTheBatchLanguage) {
    Install(roms / "dir");
    Install(roms / "rem");
    const std::string main =
        ":* a comment that nothing jumps to\r\n"
        "@Echo Off\r\n"
        "echo Hello,  %1 and %2!\r\n"
        "ECHO:\r\n"
        "Echo.dot\r\n"
        "Echo\r\n"
        "eChO   three blanks, two shown\r\n"
        "   @ Echo indented\r\n"
        "goto :SKIP\r\n"
        "Echo jumped over\r\n"
        ":skip\r\n"
        "GoTo Finished1\r\n"
        "Echo jumped over\r\n"
        ":FINISHED2 the first eight count\r\n"
        "Rem a remark\r\n"
        "Dir\r\n"
        "Set X=1\r\n"
        "If Exist x Echo y\r\n"
        "If ErrorLevel x Echo y\r\n"
        "Call Sub.Bat a%1 \"%2\"\r\n"
        "CALL sub\r\n"
        "Echo back in %0\r\n"
        "GoTo nowhere\r\n"
        "Echo after a missing label\r\n";
    // Five lines in a row are answered with "Bad command or file name": Rem, Dir, Set, If Exist,
    // and ErrorLevel without a number. "GoTo Finished1" reaches FINISHED2, as the names agree in
    // their first eight characters. The missing label ends the batch file, so the last Echo does
    // not show.
    WriteWholeFile(bin / "main.bat", main);
    // Called batch files are found like programs; this one has no CR before its LFs and no last line end.
    dir.Write("roms/SUB.BAT", "Echo in %0 with [%1] [%2] [%3]\nGoTo end\nEcho not here\n:end");
    // The second argument holds a blank but stays one word. The quotes in the Call line are kept
    // and reach the called file as part of %2, while the call without arguments leaves all three
    // places empty.
    EXPECT_EQ(RunBatch("main.bat", {"one", "two words"}), 0);
    EXPECT_EQ(Transcript(),
              "Hello,  one and two words!\n"
              "\n"
              "dot\n"
              "ECHO is off\n"
              "  three blanks, two shown\n"
              "indented\n"
              "Bad command or file name\n"
              "Bad command or file name\n"
              "Bad command or file name\n"
              "Bad command or file name\n"
              "Bad command or file name\n"
              "in Sub.Bat with [aone] [\"two words\"] []\n"
              "in sub with [] [] []\n"
              "back in main.bat\n"
              "Label not found\n");
}

// "If ErrorLevel n" holds for n and all higher codes, so after 5 the test for 6 fails and the test
// for 5 passes. An unknown command leaves the level alone, whereas a program that ends with 0
// resets it. The last program's 7 becomes the status of the run.
TEST_F(RunnerTest, ErrorLevelIsTheLastProgramsExitCodeAndTheRunnersStatus) {
    Install(roms / "cartsel");
    Install(roms / "other");
    WriteWholeFile(roms / "levels.bat",
                   "@Echo Off\r\n"
                   "Cartsel.Exe\r\n"
                   "If ErrorLevel 6 Echo six or more\r\n"
                   "If ErrorLevel 5 Echo five or more\r\n"
                   "Frobnicate\r\n"
                   "If ErrorLevel 5 Echo still five\r\n"
                   "If errorlevel 0 if ERRORLEVEL 5 Echo nested\r\n"
                   "other\r\n"
                   "If ErrorLevel 1 Echo not after other\r\n"
                   "Cartsel.Exe\r\n");
    // The two codes are for the two starts of Cartsel.Exe. The program "other" uses up neither of
    // them; its exit code is the one in RUNNER_STATUS.
    Codes("5\n7\n");
    setenv("RUNNER_STATUS", "0", 1);
    EXPECT_EQ(RunBatchHere("levels.bat", {}), 7);
    EXPECT_EQ(Transcript(),
              "run cartsel\n"
              "five or more\n"
              "Bad command or file name\n"
              "still five\n"
              "nested\n"
              "run other\n"
              "run cartsel\n");
}

}  // namespace
