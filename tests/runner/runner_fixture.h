// The runner's tests on real files: a temporary directory with CARTGO.BAT beside a stand-in menu, the
// launch file in a cartridge folder, and a transcript of what the stand-ins and the runner said.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/launch_batch.h"
#include "batch/loop_batch.h"
#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "host/dos.h"
#include "host/process.h"
#include "runner/batch_runner.h"
#include "screen/console.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

inline const std::string StandIn = CARTAVO_STAND_IN;

inline std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// What the loop batch file shows when the menu program could not be started.
inline const std::string MenuNotFoundMessage =
    "[Cls]\n\nCartavo Critical Error: The 'Cartsel.Exe' executable isn't found in the\n" + Blanks(29) +
    "current path.\n" + Blanks(28) + "Like the song: 'I can't do without It!'.\n\n\n";

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// No run of these tests writes more than a few dozen lines: a run past the bound is a loop that does not
// end. The test ends it as a user would (SIGTERM to the runner) and fails at once, instead of running into
// ctest's timeout. The stand-ins bound their own starts the same way (stand_in.cpp).
constexpr std::size_t ConsoleCallLimit = 500;

struct LaunchCase {
    std::string Emu;       // the menu's EmuPath, $DIR for the temporary directory
    std::string RomDir;    // the menu's RomDir, ending in "\" when given
    std::string Filename;  // the chosen entry
    std::string Started;   // what the loop then runs
};

class RunnerTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // Batch files are run only when no one else may change them; the tests write theirs so.
        previousMask_ = umask(022);
        fs::create_directories(bin);
        fs::create_directories(roms);
        setenv("RUNNER_LOG", (dir / "log").c_str(), 1);
        setenv("RUNNER_CODES", (dir / "codes").c_str(), 1);
        unsetenv("RUNNER_MENU");
        unsetenv("RUNNER_STATUS");
        unsetenv("RUNNER_SIGNAL");
        // The runner's own signal handling, as in cartgo, so that a loop past its bound can be ended.
        StartRunnerSignals();
        ResetRunnerEndRequest();
    }
    void TearDown() override {
        // Between the tests, Ctrl+C and the other signals end the test binary again.
        for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
            std::signal(signalNumber, SIG_DFL);
        ResetRunnerEndRequest();
        umask(previousMask_);
    }
    mode_t previousMask_ = 0;

    // CARTGO.BAT beside bin/cartsel, written by the program's own writer.
    void WriteLoopBatchFile() {
        SetCommandLine((bin / "cartsel").string(), 0, nullptr);
        StartConsole();
        const RunEnd end = RunToEnd(WriteLoopBatch);
        if (end.ExitCode) {
            ASSERT_EQ(end.ExitCode, ExitReport) << end.Report;
        }
        ASSERT_TRUE(fs::exists(bin / "CARTGO.BAT"));
    }

    // TmpBatch.Bat in the ROM directory, written by the program's own writer for a chosen cartridge.
    void WriteLaunchBatchFile(std::string_view emu, std::string_view romDir, std::string_view filename) {
        InDirectory in(roms);
        Aborted = false;
        EmuPath = emu;
        RomDir = romDir;
        Catalogue[0] = CartridgeEntry{};
        Catalogue[0].Filename = filename;
        EntryCount = 1;
        WriteLaunchBatch(ChoiceOf(0));
    }

    void Install(const fs::path& target, fs::perms mode = fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::group_exec) const {
        fs::create_directories(target.parent_path());
        fs::copy_file(StandIn, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, mode);
    }

    void Codes(std::string_view codes) const { dir.Write("codes", codes); }

    RunnerConsole Console() const {
        const fs::path log = dir / "log";
        const auto calls = std::make_shared<std::size_t>(0);
        const auto append = [log, calls](std::string_view text) {
            WriteWholeFile(log, ReadWholeFile(log) + std::string(text));
            if (++*calls == ConsoleCallLimit) {
                ADD_FAILURE() << "the run wrote " << ConsoleCallLimit
                              << " times and goes on: its loop does not end";
                raise(SIGTERM);
            }
        };
        return RunnerConsole{
            append,
            [append] { append("[Cls]\n"); },
            append,
            [append] { append("[Enter]\n"); },
        };
    }

    int RunLoopIn(const fs::path& current, const std::vector<std::string>& arguments,
                  const std::string& searchPath = "") const {
        InDirectory in(current);
        return RunLoop(bin.string(), arguments, searchPath, Console());
    }

    int RunBatch(const std::string& name, const std::vector<std::string>& arguments,
                 const std::string& searchPath = "") const {
        InDirectory in(roms);
        return RunBatchFile(BatchRun{(bin / name).string(), name, arguments, searchPath, Console()}).Status;
    }

    // A batch file in the current directory, as the launch batch file is: the programs it names are
    // found there too.
    int RunBatchHere(const std::string& name, const std::vector<std::string>& arguments) const {
        InDirectory in(roms);
        return RunBatchFile(BatchRun{name, name, arguments, "", Console()}).Status;
    }

    // The text with the temporary directory's path for each $DIR in it.
    std::string WithDir(std::string text) const {
        ReplaceAll(text, "$DIR", dir.Path().string());
        return text;
    }

    // Each launch line through the loop, from the menu's first visit to its second.
    void ExpectLaunches(const std::vector<LaunchCase>& cases);

    // What the programs and the runner wrote, in order, with the temporary directory as $DIR.
    std::string Transcript() const {
        std::string text = dir.Exists("log") ? dir.Read("log") : "";
        ReplaceAll(text, dir.Path().string(), "$DIR");
        return text;
    }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path roms = dir / "roms";
};

// Runner tests that look at which programs the loop started: stand-ins that tell their titles and tags.
class StartedProgramsTest : public RunnerTest {
   protected:
    // A copy of the stand-in that says who it is whatever its name.
    void Tagged(const fs::path& path, const std::string& tag) const {
        Install(path);
        std::ofstream(path, std::ios::app | std::ios::binary) << "\n#tag:" << tag << "\n";
    }

    // The programs that ran besides the menu, as the transcript has them.
    std::vector<std::string> Games() const {
        std::vector<std::string> games;
        for (const std::string& line : CompleteLines(Transcript())) {
            if (line.rfind("run ", 0) == 0 && line.rfind("run $DIR/bin/cartsel", 0) != 0)
                games.push_back(line);
        }
        return games;
    }

    const ScopedVariable titles_{"RUNNER_TITLES", "1"};
};

inline void RunnerTest::ExpectLaunches(const std::vector<LaunchCase>& cases) {
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.Emu + " " + c.RomDir + c.Filename);
        WriteLaunchBatchFile(WithDir(c.Emu), WithDir(c.RomDir), c.Filename);
        Codes("1\n2\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, {}), 2);
        EXPECT_EQ(Transcript(),
                  "[Cls]\nrun $DIR/bin/cartsel\n[Cls]\n" + c.Started + "\nrun $DIR/bin/cartsel\n");
    }
}
