// The stand-in for the DOS command interpreter: runs the loop batch file and the batch files it calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the interpreter's output goes.
struct RunnerConsole {
    std::function<void(std::string_view)> Write;   // Echo lines and the DOS messages
    std::function<void()> Clear;                   // Cls
    std::function<void(std::string_view)> Report;  // the runner's own messages ("cartgo: ...")
    // After a launch that failed: lets the user read what happened before the menu comes back.
    std::function<void()> Acknowledge;
};
// Standard output, and standard error for the runner's own messages; Cls clears the terminal, and the
// acknowledgement waits for Enter, only where they are a terminal. Nothing else about the terminal is
// touched.
RunnerConsole StandardConsole();

constexpr int HighestParameter = 9;

// The emulator the menu starts when none is named.
constexpr std::string_view DefaultEmulator = "GB97.Exe";
// Whether a program the launch file names is looked for on the search path alone: a name without a folder
// other than DefaultEmulator, as the menu checked it. The launch file lies in the current folder, where
// anyone may put a program of that name on a shared machine.
bool LookedForOnPathOnly(std::string_view program);
// The exit status when the last program could not be found, as a POSIX shell gives it. Inside the batch
// file ErrorLevel stays as it was, as on DOS.
constexpr int ProgramNotFoundStatus = 127;
// The exit status when a program the loop runs was found but could not be started (too many processes,
// not executable): the shells give 126, which here means a refused batch file.
constexpr int ProgramNotStartedStatus = 125;
// The exit status when a batch file was not run because it cannot be trusted, or Call went too deep.
constexpr int BatchRefusedStatus = 126;
// The exit status after a signal asked the runner to end.
constexpr int RunnerSignalledStatus = 255;
// How many batch files may be running at once, one calling the next: a loop batch file that calls
// itself must not take memory without end.
constexpr std::size_t CallDepthLimit = 16;

struct BatchRun {
    std::string BatchFile;               // host path of the batch file
    std::string Name;                    // %0, as typed ("CARTGO")
    std::vector<std::string> Arguments;  // %1 to %9; any further ones are not used
    std::string SearchPath;              // host directories separated by ":", as in PATH
    RunnerConsole Console = StandardConsole();
    // The program that reports the files it writes (the loop's menu, "Cartsel.Exe"); none when empty.
    std::string Menu = {};
};

// The host directory of a file's path; "." for a path without a directory: the current one.
std::string BatchDirectory(const std::string& hostPath);

struct BatchEnd {
    // The last ErrorLevel, ProgramNotFoundStatus when the last program named could not be found,
    // ProgramNotStartedStatus when a program the loop itself runs could not be started,
    // BatchRefusedStatus when a batch file was refused, RunnerSignalledStatus after a signal.
    int Status = 0;
    bool Stopped = false;       // a refusal or a signal ended the run before the batch file's end
    bool NamedTheMenu = false;  // a statement named the menu, whether it could be started or not
};
// Runs the batch file to its end.
BatchEnd RunBatchFile(const BatchRun& run);

// The runner's start: CARTGO.BAT beside the executable in the given directory, with the user's arguments,
// which the host layer also learns as the words of the command line. Without CARTGO.BAT, or with one
// that starts no program (empty, cut short, changed), the menu beside it is started once, so that it
// writes CARTGO.BAT anew and says so.
int RunLoop(const std::string& programDirectory, const std::vector<std::string>& arguments,
            const std::string& searchPath, const RunnerConsole& console = StandardConsole());

// The whole of cartgo: --help and --version, the signals, then the loop beside the executable.
int RunCartgo(const std::string& executable, const std::vector<std::string>& arguments,
              const std::string& searchPath);
