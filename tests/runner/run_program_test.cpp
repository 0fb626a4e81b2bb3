// Programs started for the runner, in process: the report of the files a program wrote reaches the
// runner when asked for, and no other program sees anything of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "host/files/files.h"
#include "host/process.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs small shell scripts through RunProgram and checks what comes back in ProgramOutcome. Script
// puts each one in the test's temporary directory, and the third argument of RunProgram asks for
// the report. A script finds the report's descriptor number in the variable named by
// WrittenFilesVariable and writes encoded records to it.
class RunProgramTest : public ::testing::Test {
   protected:
    // A shell script as the program, so that what it does is plain to read.
    std::string Script(std::string_view name, const std::string& body) const {
        // The kernel needs the #! line to start the file directly, and the execute permission set
        // below.
        dir.Write(name, "#!/bin/sh\n" + body);
        const fs::path path = dir / name;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    TempDir dir;
};

TEST_F(RunProgramTest, TheReportOfWrittenFilesIsCollectedWhenAskedFor) {
    // Encoded here because the script can only copy bytes: cat sends the finished record to the
    // descriptor.
    const std::string record = EncodeWrittenFile("/roms/TmpBatch.Bat", "@Echo Off\r\n");
    dir.Write("record", record);
    const std::string menu =
        Script("menu", "cat '" + (dir / "record").string() + "' >&\"$" + WrittenFilesVariable + "\"\n");
    const ProgramOutcome outcome = RunProgram(menu, {}, true);
    ASSERT_TRUE(outcome.Started) << outcome.StartProblem;
    EXPECT_EQ(outcome.Status, 0);
    ASSERT_EQ(outcome.WrittenFiles.size(), 1U);
    EXPECT_EQ(outcome.WrittenFiles[0].HostPath, "/roms/TmpBatch.Bat");
    EXPECT_EQ(outcome.WrittenFiles[0].Bytes, "@Echo Off\r\n");
}

TEST_F(RunProgramTest, ALeftoverProcessHoldingTheReportOpenDoesNotHoldUpTheRunner) {
    dir.Write("record", EncodeWrittenFile("/roms/TmpBatch.Bat", "Cls\r\n"));
    // The background sleep inherits the report's descriptor, so a reader waiting for end of file
    // would be held for 30 seconds. The 10-second bound below tells the two apart.
    const std::string menu =
        Script("menu", "sleep 30 &\necho $! > '" + (dir / "leftover").string() + "'\ncat '" +
                           (dir / "record").string() + "' >&\"$" + WrittenFilesVariable + "\"\n");
    const auto start = std::chrono::steady_clock::now();
    const ProgramOutcome outcome = RunProgram(menu, {}, true);
    const auto took = std::chrono::steady_clock::now() - start;
    // Killed before the checks, so that a failed assertion cannot leave the sleep running.
    kill(std::atoi(dir.Read("leftover").c_str()), SIGKILL);
    EXPECT_LT(took, std::chrono::seconds(10));
    ASSERT_EQ(outcome.WrittenFiles.size(), 1U);
    EXPECT_EQ(outcome.WrittenFiles[0].Bytes, "Cls\r\n");
}

TEST_F(RunProgramTest, AReportBeyondTheLimitHoldsUpNeitherTheProgramNorTheRunner) {
    dir.Write("record", EncodeWrittenFile("/roms/TmpBatch.Bat", "Cls\r\n"));
    // Three times what a pipe holds: the program would wait for ever if no one read while it runs.
    const std::string menu = Script(
        "menu", "exec >&\"$" + std::string(WrittenFilesVariable) + "\"\ncat '" + (dir / "record").string() +
                    "'\nhead -c 200000 /dev/zero\necho done > '" + (dir / "done").string() + "'\n");
    const ProgramOutcome outcome = RunProgram(menu, {}, true);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_TRUE(dir.Exists("done"));
    ASSERT_EQ(outcome.WrittenFiles.size(), 1U);
    EXPECT_EQ(outcome.WrittenFiles[0].Bytes, "Cls\r\n");
}

TEST_F(RunProgramTest, OnlyTheProgramAskedForSeesTheReportAndItsDescriptor) {
    // The variable inherited from whoever started the runner names some other program's descriptor.
    const ScopedVariable inherited(WrittenFilesVariable, "0");
    // ${NAME-none} gives "none" only for an unset variable; an empty one would show as empty. $$
    // is the script's shell, so the descriptors listed are its own and not those of ls.
    const std::string probe = Script("probe", "echo \"${" + std::string(WrittenFilesVariable) +
                                                  "-none}\" > \"$1\"\nls /proc/$$/fd > \"$1.fds\"\n");
    struct Seen {
        std::string Variable;
        std::set<std::string> Descriptors;
    };
    const auto run = [&](bool collect) {
        // The flag becomes 0 or 1, so the two runs write seen0 and seen1.
        const std::string out = (dir / ("seen" + std::to_string(collect))).string();
        const ProgramOutcome outcome = RunProgram(probe, {out}, collect);
        EXPECT_TRUE(outcome.Started) << outcome.StartProblem;
        Seen seen;
        seen.Variable = ReadWholeFile(out);
        // Drops echo's newline; pop_back on an empty string is undefined.
        if (!seen.Variable.empty()) seen.Variable.pop_back();
        std::istringstream lines(ReadWholeFile(out + ".fds"));
        for (std::string line; std::getline(lines, line);)
            seen.Descriptors.insert(line);
        return seen;
    };
    const Seen plain = run(false);
    const Seen asked = run(true);
    EXPECT_EQ(plain.Variable, "none");
    // Stops here because atoi would turn "none" into 0 in the last check.
    ASSERT_NE(asked.Variable, "none");
    std::set<std::string> added;
    // Descriptors common to both runs cancel out: {0, 1, 2} against {0, 1, 2, 5} leaves {5}, which
    // must equal the variable's text.
    std::set_difference(asked.Descriptors.begin(), asked.Descriptors.end(), plain.Descriptors.begin(),
                        plain.Descriptors.end(), std::inserter(added, added.end()));
    EXPECT_EQ(added, std::set<std::string>{asked.Variable});
    // F_GETFD gives -1 when the number is not open in this process.
    EXPECT_EQ(fcntl(std::atoi(asked.Variable.c_str()), F_GETFD), -1) << "the runner kept the write end";
}

// The runner in a session of its own on a new pseudo-terminal, as cartgo runs in a terminal window, runs
// the program once: whether the terminal's foreground is the runner's own group afterwards. The runner
// is a child of the test, which must keep its own terminal and its signal handling.
struct TerminalAfter {
    bool Started = false;
    bool RunnersAgain = false;
};
TerminalAfter RunInATerminal(const std::string& program) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    const std::string terminal = ptsname(master);
    const pid_t runner = fork();
    if (runner == 0) {
        // The first terminal a session leader opens becomes its controlling terminal.
        if (setsid() < 0) _exit(10);
        const int slave = open(terminal.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(11);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        StartRunnerSignals();
        const ProgramOutcome outcome = RunProgram(program, {});
        if (!outcome.Started) _exit(12);
        _exit(tcgetpgrp(STDIN_FILENO) == getpgrp() ? 0 : 1);
    }
    int status = 0;
    while (runner > 0 && waitpid(runner, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code == 0 || code == 1, code == 0};
}

// The program had the terminal's foreground while it ran; however it ended, the runner takes the terminal
// back, or the next read of the menu (or of the shell after cartgo) stops it.
TEST_F(RunProgramTest, TheRunnerHasTheTerminalBackAfterEveryProgram) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ended", "exit 0\n"},
        {"failed", "exit 3\n"},
        {"killed", "kill -KILL $$\n"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        const TerminalAfter after = RunInATerminal(Script("program", body));
        ASSERT_TRUE(after.Started);
        EXPECT_TRUE(after.RunnersAgain);
    }
}

}  // namespace
