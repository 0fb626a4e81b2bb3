// The system calls of the real menu, counted by strace: each further cartridge of the scan costs one open,
// one read and one close, and nothing else (no stat, no signal handling around its calls); Enter looks
// at the chosen file once and lists its folder once at most on the way to the launch file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/proof/proof_support.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace {

using namespace std::chrono_literals;
using CallCounts = std::map<std::string, int>;

// strace as found on PATH, or "" when it is missing or may not trace here (a container without ptrace).
std::string Strace() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / "strace";
        start = end + 1;
        if (access(candidate.c_str(), X_OK) != 0) continue;
        const std::string check = candidate.string() + " -qq -o /dev/null true >/dev/null 2>&1";
        return std::system(check.c_str()) == 0 ? candidate.string() : std::string();
    }
    return {};
}

// What the terminal costs is left out: the presenter draws every 30 ms, so how often it writes depends on
// how long the scan takes, not on its files. Those are the calls on the terminal's descriptors 0 to 2
// and the stop signal that ncurses holds off around each update.
bool TerminalCall(const std::string& line) {
    static const std::regex terminal(
        R"(^(write|read|ioctl)\([012],|^poll\(\[\{fd=[012],|^rt_sigaction\(SIGTSTP,)");
    return std::regex_search(line, terminal);
}

// The menu run in the folder under strace (with its options) until its browser shows, then given the
// key, which ends it with the exit code: the lines strace wrote.
std::vector<std::string> TracedMenu(const std::string& strace, const std::vector<std::string>& options,
                                    const std::filesystem::path& roms, const std::string& key, int exitCode) {
    TempDir place;
    const std::filesystem::path program = proof::InstallCartsel(place.Path());
    const std::filesystem::path trace = place / "calls.txt";
    std::vector<std::string> command = {strace};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"-o", trace.string(), program.string()});
    proof::PtyProgram run(command, roms);
    const std::string frame = run.ReadResponse(300ms, 20s, "cartridge-files read.");
    EXPECT_NE(frame.find("cartridge-files read."), std::string::npos) << "no browser on the terminal";
    run.Type(key);
    EXPECT_EQ(run.WaitForExit(10s), std::optional<int>(exitCode));
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The menu run on `count` cartridges until its browser shows, then left with Esc: its calls by name.
CallCounts MenuCalls(const std::string& strace, int count) {
    TempDir place;
    const std::filesystem::path roms = place / "roms";
    std::filesystem::create_directories(roms);
    proof::WriteCartridges(roms, count);
    WriteWholeFile(roms / "GB97.EXE", "");

    CallCounts calls;
    static const std::regex call(R"(^([a-z0-9_]+)\()");
    for (const std::string& line : TracedMenu(strace, {"-qq"}, roms, "\033", ExitFinish)) {
        std::smatch name;
        if (TerminalCall(line) || !std::regex_search(line, name, call)) continue;
        ++calls[name[1]];
    }
    return calls;
}

TEST(ScanCalls, EachFurtherCartridgeCostsOneOpenOneReadAndOneClose) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime makes calls of its own and its leak check cannot run traced";
#endif
    const std::string strace = Strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed or may not trace here";
    const CallCounts fewer = MenuCalls(strace, 150);
    const CallCounts more = MenuCalls(strace, 300);
    CallCounts difference;
    for (const auto& [name, times] : more)
        difference[name] += times;
    for (const auto& [name, times] : fewer)
        difference[name] -= times;
    std::erase_if(difference, [](const auto& entry) { return entry.second == 0; });
    // The scan reads at the header's place: a pread64, which is a read.
    EXPECT_EQ(difference, (CallCounts{{"close", 150}, {"openat", 150}, {"pread64", 150}}));
    std::printf("calls on 150 cartridges: openat %d, pread64 %d, close %d\n", fewer.at("openat"),
                fewer.at("pread64"), fewer.at("close"));
}

// The calls the menu makes from the Enter key to the launch file taking its place, as strace wrote them.
std::vector<std::string> CallsOfEnter(const std::string& strace, const std::filesystem::path& roms) {
    std::vector<std::string> calls;
    bool afterEnter = false;
    for (const std::string& line : TracedMenu(strace, {"-qq", "-s", "64"}, roms, "\r", ExitPlay)) {
        if (!afterEnter) {
            afterEnter = line.rfind("read(0, \"\\r\"", 0) == 0;
            continue;
        }
        if (line.rfind("rename(", 0) == 0 && line.find("TmpBatch.Bat") != std::string::npos) break;
        calls.push_back(line);
    }
    EXPECT_TRUE(afterEnter) << "no Enter in the trace";
    return calls;
}

TEST(EnterCalls, TheChosenFileIsLookedAtOnceAndItsFolderListedOnceAtMost) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime makes calls of its own and its leak check cannot run traced";
#endif
    const std::string strace = Strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed or may not trace here";
    TempDir folder;
    for (const char* name : {"alpha.gb", "tetris.gb", "zelda.gb"})
        WriteCartridge(folder / name, {name});
    WriteWholeFile(folder / "GB97.EXE", "");
    const std::vector<std::string> calls = CallsOfEnter(strace, folder.Path());
    static const std::regex status(
        R"(^(statx|newfstatat|fstatat64|stat|lstat|access)\(.*"([^"]*/)?alpha\.gb")");
    static const std::regex listing(R"(^(openat|open)\(.*O_DIRECTORY)");
    int looks = 0;
    int listings = 0;
    for (const std::string& call : calls) {
        looks += std::regex_search(call, status) ? 1 : 0;
        listings += std::regex_search(call, listing) ? 1 : 0;
    }
    std::string all;
    for (const std::string& call : calls)
        all += call + "\n";
    EXPECT_EQ(looks, 1) << all;
    EXPECT_LE(listings, 1) << all;
    EXPECT_EQ(ReadWholeFile(folder / "TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe ALPHA.GB\r\n");
}

}  // namespace
