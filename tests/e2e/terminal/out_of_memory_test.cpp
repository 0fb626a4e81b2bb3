// Memory that runs out, in a real terminal: under an address-space limit (ulimit -v) the menu in a folder
// of 10,000 entries ends as every fatal end does, with the terminal given back, a one-line report and
// DOS's error 8, never by an abort.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const std::string PrLimit = "/usr/bin/prlimit";
constexpr int LimitStepKiB = 128;
constexpr int EntryCount = 10'000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// The smallest limit, in steps, under which the program starts at all (--version needs no terminal and
// no folder): below it the loader cannot map its libraries, which no program can help.
std::optional<int> StartingLimitKiB(const fs::path& program) {
    for (int limit = 4096; limit <= 65536; limit += LimitStepKiB) {
        const std::string command = PrLimit + " --as=" + std::to_string(limit * 1024) + " " +
                                    Quoted(program) + " --version > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return limit;
    }
    return std::nullopt;
}

TEST(OutOfMemory, TheMenuEndsWithErrorEightAndGivesTheTerminalBack) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(PrLimit)) GTEST_SKIP() << PrLimit << " (util-linux) is not installed";
    TempDir dir;
    fs::create_directories(dir / "bin");
    for (const char* name : {"cartsel", "CARTGO.BAT"})
        fs::copy_file(BuildDirectory / name, dir / "bin" / name);
    dir.Write("work/gb97.exe", "emulator");
    for (int i = 0; i < EntryCount; ++i)
        WriteWholeFile(dir / "work" / ("Game Boy cartridge number " + std::to_string(i) + ".gb"), "");
    const fs::path program = dir / "bin" / "cartsel";
    const std::optional<int> start = StartingLimitKiB(program);
    ASSERT_TRUE(start.has_value());

    // From the least memory that starts the program upwards, until the menu has enough to list the
    // folder: every run on the way ends by itself, with the terminal as it was before.
    TmuxOptions options;
    options.Directory = dir / "work";
    bool reportedLackOfMemory = false;
    bool reachedTheFolder = false;
    for (int limit = *start; limit < *start + 16384 && !reachedTheFolder; limit += LimitStepKiB) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " KiB");
        TmuxSession session({PrLimit, "--as=" + std::to_string(limit * 1024), "--", program.string()},
                            options);
        ASSERT_TRUE(Eventually([&] {
            return session.Exited() || session.Capture().find("Collecting") != std::string::npos;
        })) << session.Capture();
        const std::optional<int> code = session.WaitForExit();
        ASSERT_TRUE(code.has_value()) << session.Capture();
        EXPECT_NE(*code, 134) << "an abort: " << session.Capture();
        EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
        if (*code == 8) {
            reportedLackOfMemory = true;
            EXPECT_NE(session.Capture().find("Cartsel: error 8 (insufficient memory)"), std::string::npos)
                << session.Capture();
        }
        // The header of every entry is read: these are empty files, which end the scan with error 100.
        if (*code == 100) reachedTheFolder = true;
    }
    EXPECT_TRUE(reportedLackOfMemory);
    EXPECT_TRUE(reachedTheFolder);
}

}  // namespace
