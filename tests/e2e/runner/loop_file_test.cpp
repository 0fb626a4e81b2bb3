// A loop batch file that is not as the menu wrote it: one that never names the menu has the menu write it
// anew, and one of any size is run holding a line at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runner/runner_fixture.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;

struct BrokenCase {
    std::string What;
    std::string Text;   // CARTGO.BAT
    std::string Shown;  // what its own lines show before the runner speaks
};

// The text with every CR LF turned into a lone CR, as an editor of another system may save it.
std::string CrOnly(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at + 1, 1);
    return text;
}

TEST_F(RunnerTest, ALoopFileThatNeverNamesTheMenuHasTheMenuWriteItAnew) {
    WriteLoopBatchFile();
    const std::string intact = ReadWholeFile(bin / "CARTGO.BAT");
    const std::size_t menuLine = intact.find("Cartsel.Exe");
    ASSERT_NE(menuLine, std::string::npos);
    std::string altered = intact;
    altered.replace(menuLine, std::string("Cartsel.Exe").size(), "Echo no menu");
    const std::vector<BrokenCase> cases = {
        {"empty", "", ""},
        {"cut short before the menu's line", intact.substr(0, menuLine - 3), "[Cls]\n"},
        {"cut short in the menu's line", intact.substr(0, menuLine + 4), "[Cls]\nBad command or file name\n"},
        {"lines ended by CR alone", CrOnly(intact), ""},
        {"blank lines only", "\r\n\r\n   \r\n\t\r\n", ""},
        // The rest of the file takes the missing menu for one that could not be found.
        {"the menu's line changed", altered,
         "[Cls]\nno menu %1 %2 %3 %4 %5 %6 %7 %8 %9\n" + MenuNotFoundMessage},
    };
    Install(bin / "cartsel");
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteWholeFile(bin / "CARTGO.BAT", c.Text);
        Codes("3\n");
        fs::remove(dir / "log");
        EXPECT_EQ(RunLoopIn(roms, {"-RomDir:x"}), 3);
        std::string shown = c.Shown;
        // Echo shows the parameters that were not given as nothing.
        ReplaceAll(shown, "%1 %2 %3 %4 %5 %6 %7 %8 %9", "-RomDir:x        ");
        EXPECT_EQ(Transcript(),
                  shown +
                      "cartgo: '$DIR/bin/CARTGO.BAT' does not start the menu (it is empty, cut short "
                      "or changed); the menu is started once to write it anew\n"
                      "run $DIR/bin/cartsel [-RomDir:x]\n");
    }
}

struct SizeCase {
    std::string What;
    std::string Text;  // CARTGO.BAT
    std::string Codes;
    int Status;
};

// cartgo itself, beside a stand-in menu, and the most memory it held at once (peak resident size).
struct Measured {
    int Status = -1;
    long PeakKiB = 0;
};

TEST_F(RunnerTest, ALoopFileOfTenMegabytesIsRunHoldingALineAtATime) {
    constexpr std::size_t TenMegabytes = std::size_t{10} * 1024 * 1024;
    // Far below what a copy of the file, let alone its lines, would take.
    constexpr long SlackKiB = 2048;
    WriteLoopBatchFile();
    const std::string intact = ReadWholeFile(bin / "CARTGO.BAT");
    std::string emptyLines;
    for (std::size_t i = 0; i < TenMegabytes / 2; ++i)
        emptyLines += "\r\n";
    const std::vector<SizeCase> cases = {
        {"the loop's own text", intact, "2\n", 2},
        {"10 MB of empty lines", emptyLines, "3\n", 3},
        {"10 MB of empty lines before the loop's own text", emptyLines + intact, "2\n", 2},
    };
    Install(bin / "cartsel");
    fs::copy_file(BuildDirectory / "cartgo", bin / "cartgo");
    const auto run = [&] {
        // cartgo needs a terminal on its input and output; nothing reads what it writes there but its
        // few bytes fit the terminal's buffer.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* side =
            terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0 ? ptsname(terminal) : nullptr;
        const std::string sideName = side != nullptr ? side : "";
        const pid_t child = fork();
        if (child == 0) {
            const int own = sideName.empty() ? -1 : open(sideName.c_str(), O_RDWR | O_NOCTTY);
            // Its report goes to the log, not between the test's lines.
            if (own >= 0 && dup2(own, STDIN_FILENO) >= 0 && dup2(own, STDOUT_FILENO) >= 0 &&
                chdir(roms.c_str()) == 0 && freopen((dir / "errors").c_str(), "w", stderr) != nullptr) {
                const std::string cartgo = (bin / "cartgo").string();
                execl(cartgo.c_str(), cartgo.c_str(), static_cast<char*>(nullptr));
            }
            _exit(99);
        }
        Measured measured;
        int status = 0;
        rusage usage = {};
        if (child > 0 && wait4(child, &status, 0, &usage) == child) {
            measured.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            measured.PeakKiB = usage.ru_maxrss;
        }
        if (terminal >= 0) close(terminal);
        return measured;
    };
    long baseline = 0;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteWholeFile(bin / "CARTGO.BAT", c.Text);
        Codes(c.Codes);
        fs::remove(dir / "log");
        const Measured measured = run();
        EXPECT_EQ(measured.Status, c.Status) << Transcript();
        if (baseline == 0) baseline = measured.PeakKiB;
        EXPECT_LE(measured.PeakKiB, baseline + SlackKiB) << "baseline " << baseline << " KiB";
    }
}

}  // namespace
