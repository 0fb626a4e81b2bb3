// The stand-in for the DOS command interpreter: runs the loop batch file and the batch files it calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the interpreter's own output goes: Echo lines and its messages, and Cls.
struct RunnerConsole {
    std::function<void(std::string_view)> Write;
    std::function<void()> Clear;
};
// Standard output; Cls clears it when it is a terminal. Nothing else about the terminal is touched.
RunnerConsole StandardConsole();

constexpr int HighestParameter = 9;
// The exit status when the last program could not be found, as a POSIX shell gives it. Inside the batch
// file ErrorLevel stays as it was, as on DOS.
constexpr int ProgramNotFoundStatus = 127;

struct BatchRun {
    std::string BatchFile;               // host path of the batch file
    std::string Name;                    // %0, as typed ("CARTGO")
    std::vector<std::string> Arguments;  // %1 to %9; any further ones are not used
    std::string SearchPath;              // host directories separated by ":", as in PATH
    RunnerConsole Console = StandardConsole();
};

// Runs the batch file to its end: the last ErrorLevel, or ProgramNotFoundStatus when the last program
// named could not be started.
int RunBatchFile(const BatchRun& run);

// The runner's start: CARTGO.BAT beside the executable in the given directory, with the user's arguments.
// Without it, the menu beside it is started once, so that it writes CARTGO.BAT and says so.
int RunLoop(const std::string& programDirectory, const std::vector<std::string>& arguments,
            const std::string& searchPath, const RunnerConsole& console = StandardConsole());
