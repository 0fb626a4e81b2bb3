// Helpers of the tests: a fresh temporary directory with real files, and the screen as text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "host/console_host.h"

// A new empty directory under the system's temporary directory (or the folder given), removed with
// everything in it.
class TempDir {
   public:
    TempDir();
    explicit TempDir(const std::filesystem::path& under);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    // Writes the bytes to the file of that name (made anew), creating directories on the way.
    void Write(std::string_view name, std::string_view bytes) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;

   private:
    std::filesystem::path path_;
};

// Makes the directory current for the lifetime of the guard.
class InDirectory {
   public:
    explicit InDirectory(const std::filesystem::path& directory);
    ~InDirectory();
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

   private:
    std::filesystem::path previous_;
};

// Sets an environment variable for the lifetime of the guard; the value before, or its absence, comes
// back afterwards, also when the test ends early.
class ScopedVariable {
   public:
    ScopedVariable(std::string name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

   private:
    std::string name_;
    std::optional<std::string> previous_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
// Copies the loop's programs (cartsel, cartgo and CARTGO.BAT) from the build's folder of them into the
// folder, made when missing: a loop of the test's own, which it may change.
void CopyLoopPrograms(const std::filesystem::path& from, const std::filesystem::path& to);
// The word (a path, or a command for a shell within a shell) in single quotes, as one word of a shell
// command; a quote in it ends the quoting, is escaped and opens it again.
std::string Quoted(const std::string& word);
// The lines of a text, without their line ends; a last line without one too.
std::vector<std::string> Lines(const std::string& text);
// Only the lines ended by a line end: a log read while it is written may end in half a line.
std::vector<std::string> CompleteLines(const std::string& text);
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// The names of the entries of the directory, sorted byte by byte.
std::vector<std::string> SortedNames(const std::filesystem::path& directory);

// How long a test waits for a sign from another process (a file, a screen, an exit), and how often it
// looks. A sign that does not come within the wait is a failure, never a reason to wait longer.
constexpr std::chrono::milliseconds DefaultWait{10000};
constexpr std::chrono::milliseconds PollInterval{20};

// Polls the condition until it holds; false when it still does not after the timeout. Every wait of the
// tests goes through here.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = DefaultWait,
                std::chrono::milliseconds interval = PollInterval);

// The choice of a catalogue entry as the browser hands it to the launch file's writer: with the name a
// look at its folder gives its file now. Inline, as the support links no room above the host and only the
// tests of rooms that build on the catalogue use it.
inline CartridgeChoice ChoiceOf(int entry) {
    CartridgeChoice choice;
    choice.Entry = entry;
    CurrentDosName(CartridgePath(Catalogue[static_cast<std::size_t>(entry)]), choice.File.CurrentName);
    return choice;
}

// How a step came to its end: it returned (no exit code), or it ended the whole run (EndOfRun) with an
// exit code and the report of a checked failure ("" for none).
struct RunEnd {
    std::optional<int> ExitCode;
    std::string Report;
};
// Runs the step to its end, catching the end of the run it may bring.
RunEnd RunToEnd(const std::function<void()>& step);

// File times come from a clock that moves in ticks of a few milliseconds: a file made within the tick
// of a listing or of another file has their time. Waits for the next tick, not for a time.
void WaitForTheNextClockTick();
// Waits until a file made in the folder is stamped later than the moment of the call: file times come
// from a clock of the kernel's that may lag the one a program reads by a tick.
void WaitForFileTimesToPass(const std::filesystem::path& folder);

// How many bytes the UTF-8 character that begins with this byte has (1 for ASCII and stray bytes).
std::size_t Utf8Length(unsigned char lead);

// The process ids of the children of a process, as /proc lists them (none when it is gone).
std::vector<int> ChildrenOf(int pid);
// Whether the process waits in read(2) on the file descriptor (/proc/<pid>/syscall): past whatever it did
// before it read, a flush of the keys typed ahead included, which its sleeping ('S') alone does not tell.
bool WaitsInRead(int pid, int fd);
// The state letter of a process in /proc ('S' sleeping, 'T' stopped, 'Z' a zombie ...), 0 when it is gone.
char ProcessState(int pid);

// Every process a test binary starts carries this variable in its environment, set to the binary's own
// process id (the test support sets it at start-up; TmuxSession passes it into its panes): the mark by
// which the processes a test started are found again, wherever they went.
constexpr const char* TestProcessVariable = "CARTAVO_TEST_PROCESS";
// How long a program run to its end by a shell command (std::system) may take, and the command's prefix
// that holds it to that: timeout(1) ends it (SIGTERM, SIGKILL a second later) with status 124 or 137, so
// that a program that never ends fails its test, instead of holding it until ctest's own limit kills
// the test binary before it can end what it started.
constexpr std::chrono::seconds CommandLimit{20};
std::string WithinCommandLimit();
// The processes other than this one whose environment holds the entry ("NAME=value"), found in /proc.
std::vector<int> ProcessesCarrying(const std::string& entry);
// Ends them with SIGKILL, which also ends a stopped process and needs no terminal: a job stopped under
// cartgo, a script(1) session or a menu in a loop that no longer ends. Looks again until none is left
// (one may fork while it is ended) or the wait is over; how many were ended.
int EndProcessesCarrying(const std::string& entry);

// Characters of one screen row (1-25) as raw code page 437 bytes, all 80 of them.
std::string ScreenRowBytes(int row);
// The same row with trailing blanks removed; bytes 0 and control bytes kept as they are.
std::string ScreenRowText(int row);
// ScreenRowText of rows 1 to the count (all 25 when not given).
std::vector<std::string> ScreenRowTexts(int rows = ScreenRows);
std::uint8_t ScreenAttribute(int column, int row);
char ScreenCharacter(int column, int row);
