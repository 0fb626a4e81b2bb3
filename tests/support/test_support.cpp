// Temporary directories, runs that end, and screen reading for the tests.
#include "tests/support/test_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "host/console_host.h"
#include "host/dos.h"

namespace {

std::string TestProcessEntry() {
    return std::string(TestProcessVariable) + "=" + std::to_string(getpid());
}

// Whatever a test binary started and left running (a forked child, a session, a FUSE daemon) is ended
// when the binary ends, passed or failed; a test that fails on its way out leaves nothing either.
class LeftoverSweeper : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& /*unit*/) override {
        const int ended = EndProcessesCarrying(TestProcessEntry());
        if (ended > 0) std::fprintf(stderr, "ended %d process(es) the tests left running\n", ended);
    }
};

// Set before any test starts a process; a binary started by a test binary keeps the mark it inherited.
const bool Marked = [] {
    if (std::getenv(TestProcessVariable) == nullptr) {
        setenv(TestProcessVariable, std::to_string(getpid()).c_str(), 1);
        ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverSweeper);
    }
    return true;
}();

}  // namespace

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& under) {
    std::string pattern = (under / "cartavo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Every step takes an error code, because a destructor must not throw; what cannot be removed
// stays behind.
TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files and directories must not keep the tree alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // A directory gets its owner rights before the iterator advances into it, so a locked one
        // can still be entered. With nofollow, a symbolic link never changes the mode of a file
        // outside the tree.
        std::filesystem::permissions(
            it->path(), std::filesystem::perms::owner_all,
            std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    WriteWholeFile(file, bytes);
}

std::string TempDir::Read(std::string_view name) const {
    return ReadWholeFile(path_ / name);
}

bool TempDir::Exists(std::string_view name) const {
    std::error_code ignored;
    // The link itself is looked at, not its target, so a dangling symbolic link counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ignored));
}

InDirectory::InDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

InDirectory::~InDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

ScopedVariable::ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. A
    // variable set to the empty string is remembered as set, and so is not removed afterwards.
    if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines = CompleteLines(text);
    // For "a\nb" the last line end is at 1, so the rest starts at 2 and "b" is added. For "a\n"
    // the rest starts at the text's size and nothing is added; an empty text gives no lines.
    const std::size_t lastEnd = text.rfind('\n');
    const std::size_t rest = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    if (rest < text.size()) lines.push_back(text.substr(rest));
    return lines;
}

std::vector<std::string> CompleteLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void CopyLoopPrograms(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    // copy_file without options throws when the target exists, so the folder must not hold these
    // programs yet.
    for (const char* name : {"cartsel", "cartgo", "CARTGO.BAT"})
        std::filesystem::copy_file(from / name, to / name);
}

std::string Quoted(const std::string& word) {
    // Piece by piece: g++ 12 at -O2 takes "'" + a temporary string for an overlapping copy.
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> SortedNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename());
    // Directory iteration has no defined order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    // One last look after the deadline catches a condition that came true during the final sleep,
    // and gives a zero timeout its one check.
    return condition();
}

// Only EndOfRun is caught; other exceptions reach the test. An empty ExitCode means the step
// returned, which differs from a run that ended with code 0.
RunEnd RunToEnd(const std::function<void()>& step) {
    try {
        step();
    } catch (const EndOfRun& end) {
        return RunEnd{end.ExitCode, std::string(end.Report.View())};
    }
    return RunEnd{};
}

// The thresholds are tested from the top down: 0xE2 fails the first and gives 3. Continuation
// bytes (0x80 to 0xBF) fall through to 1, so a caller stepping by this length always advances.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::vector<int> ChildrenOf(int pid) {
    const std::string task = std::to_string(pid);
    // The main thread's task id equals the process id, hence the same number twice in the path.
    std::ifstream list("/proc/" + task + "/task/" + task + "/children");
    std::vector<int> children;
    for (int child = 0; list >> child;)
        children.push_back(child);
    return children;
}

std::string WithinCommandLimit() {
    return "timeout --kill-after=1 " + std::to_string(CommandLimit.count()) + " ";
}

std::vector<int> ProcessesCarrying(const std::string& entry) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = item.path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int pid = std::stoi(name);
        if (pid == getpid()) continue;
        // A zombie's environment reads empty: it has ended already and waits only for its parent.
        std::ifstream environment(item.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(environment, variable, '\0');) {
            if (variable == entry) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

int EndProcessesCarrying(const std::string& entry) {
    std::set<int> ended;
    Eventually([&] {
        const std::vector<int> left = ProcessesCarrying(entry);
        for (const int pid : left) {
            if (kill(pid, SIGKILL) == 0) ended.insert(pid);
        }
        return left.empty();
    });
    return static_cast<int>(ended.size());
}

bool WaitsInRead(int pid, int fd) {
    // The number of the call the process is blocked in, then its arguments in hexadecimal.
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string first;
    if (!(call >> number >> first)) return false;
    return number == SYS_read && std::stol(first, nullptr, 16) == fd;
}

char ProcessState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return 0;
    // The state follows the command name in parentheses, which may itself hold blanks and parentheses.
    const std::size_t close = text.rfind(')');
    // In "7 (a b) S 1" the last parenthesis is at 6, and the state letter two further on, at 8.
    return close == std::string::npos || close + 2 >= text.size() ? '\0' : text[close + 2];
}

std::string ScreenRowBytes(int row) {
    std::string bytes;
    for (int column = 1; column <= ScreenColumns; ++column)
        bytes += static_cast<char>(CellAt(column, row).Character);
    return bytes;
}

std::string ScreenRowText(int row) {
    std::string bytes = ScreenRowBytes(row);
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    return bytes;
}

std::vector<std::string> ScreenRowTexts(int rows) {
    std::vector<std::string> texts;
    for (int row = 1; row <= rows; ++row)
        texts.push_back(ScreenRowText(row));
    return texts;
}

std::uint8_t ScreenAttribute(int column, int row) {
    return CellAt(column, row).Attribute;
}

char ScreenCharacter(int column, int row) {
    return static_cast<char>(CellAt(column, row).Character);
}

void WaitForTheNextClockTick() {
    timespec start{};
    // The coarse clock changes only at a kernel tick, so the loop below spins until its value
    // differs.
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    timespec now = start;
    while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec)
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
}

void WaitForFileTimesToPass(const std::filesystem::path& folder) {
    timespec start{};
    // This is the precise clock, which can be ahead of the stamps files get; hence the loop until
    // a stamp has passed it.
    clock_gettime(CLOCK_REALTIME, &start);
    const std::filesystem::path probe = folder / ".file-time-probe";
    for (;;) {
        WriteWholeFile(probe, "");
        struct stat status = {};
        const bool stamped = stat(probe.c_str(), &status) == 0;
        // Removing the probe each round makes the next one a new file and leaves the folder
        // without it.
        std::filesystem::remove(probe);
        // Without a stamp to compare, the wait ends instead of looping forever.
        if (!stamped) return;
        const timespec& made = status.st_mtim;
        // Nanoseconds count only within the same second: 6 s 100 ns is later than 5 s 900 ns. An
        // equal stamp is not enough.
        if (made.tv_sec > start.tv_sec || (made.tv_sec == start.tv_sec && made.tv_nsec > start.tv_nsec))
            return;
    }
}
