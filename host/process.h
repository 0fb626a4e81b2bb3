// The host door of the batch runner: finding programs and batch files by their DOS names, reading a batch
// file that may be trusted, starting a program in the runner's own job and waiting for it, and the little
// the runner needs of its terminal. Nothing outside the host layer knows how this is done on POSIX.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Finding programs and batch files ------------------------------------------------------------------

// Where a program or a batch file is looked for when its name has no directory in it.
struct SearchPlaces {
    std::string BatchDirectory;  // host directory of the batch file that names it ("." the current one)
    std::string SearchPath;      // host directories separated by ":", as in PATH
};

struct FoundProgram {
    std::optional<std::string> HostPath;  // nothing when no program could be found
    std::string Problem;                  // why not, as the host says it ("No such file or directory")
};
// The executable a DOS command name stands for. A name with a directory in it is taken from there only
// (relative to the current directory); any other name is looked for in the naming batch file's own
// directory, then in every directory of the search path, never in the current directory as such: on a
// shared machine anyone may write into a cartridge folder. "Cartsel.Exe" also finds "cartsel": on this
// host a program carries no extension.
FoundProgram FindProgram(std::string_view dosName, const SearchPlaces& places);
// A batch file that Call names ("TMPBATCH" finds "TmpBatch.Bat" too): in the current directory, then the
// calling batch file's directory, then the search path.
std::optional<std::string> FindBatchFile(std::string_view dosName, const SearchPlaces& places);

// The host path of an existing file or directory the word names as a DOS path, or nothing. Every DOS
// name the runner resolves goes through here, fresh each time: the menu and the games change the
// directories between two statements.
std::optional<std::string> ExistingHostPath(std::string_view dosPath);

// ---- Batch files that may be run ----------------------------------------------------------------------

enum class BatchFileProblem {
    None,
    Missing,           // cannot be opened: Reason says why
    SymbolicLink,      // the name is a link; a batch file is never read through one
    NotRegularFile,    // a directory, a device, a pipe ...
    ForeignOwner,      // owned by neither the user running the runner nor root
    WritableByOthers,  // its group or others may write to it
    Unreadable,        // a read failed: Reason says why
};
struct BatchFileText {
    BatchFileProblem Problem = BatchFileProblem::None;
    std::string Bytes;   // the whole file when Problem is None
    std::string Reason;  // the host's words for Missing and Unreadable
    unsigned Owner = 0;  // user id of the file's owner, when it was opened
    unsigned Mode = 0;   // its permission bits, when it was opened
};
// Opens the file once and decides on what was opened, so the file that is read is the file that was
// checked. The file itself is never changed.
BatchFileText ReadBatchFile(const std::string& hostPath);

// ---- Programs -----------------------------------------------------------------------------------------

// A file that a started program reported it wrote (the menu's TmpBatch.Bat), with its bytes.
struct WrittenFile {
    std::string HostPath;  // absolute
    std::string Bytes;
};

struct ProgramOutcome {
    bool Started = false;
    std::string StartProblem;  // why it could not be started ("Permission denied")
    bool Signalled = false;    // it was ended by a signal
    int Signal = 0;
    int ExitCode = 0;
    bool SignalFromTerminal = false;  // the signal came from the terminal's keys (Ctrl+C) to the whole job
    int Status = 0;                   // exit code, or 128 + n after signal n, at most 255
    std::vector<WrittenFile> WrittenFiles;  // what it reported, when asked to (RunProgram)
};
// Starts the program directly (no shell) with these arguments in the runner's own foreground job and
// waits for it. The program owns the terminal while it runs. When it stops (Ctrl+Z, SIGTSTP), the runner
// stops too, so that the shell gets the terminal back, and continues it when the runner is continued.
// SIGTERM, SIGHUP and SIGINT sent to the runner meanwhile are passed on to it (SIGINT and SIGQUIT from the
// terminal's keys reach it by themselves), and the runner is asked to end (RunnerEndRequested).
ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments);

// Takes SIGTERM, SIGHUP, SIGINT and SIGQUIT for the runner. Called once at its start.
void StartRunnerSignals();
// A signal asked the runner to end: it starts no further program. SIGHUP means the terminal is gone.
bool RunnerEndRequested();
bool RunnerHungUp();
// Forgets a request to end: tests run the runner many times in one process.
void ResetRunnerEndRequest();

// The host's words for a signal ("Segmentation fault").
std::string SignalDescription(int signalNumber);

// ---- The runner's terminal and surroundings -----------------------------------------------------------

void WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);
bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();
// Drops what was typed ahead and reads up to the end of a line (Enter). Returns early when the runner
// is asked to end or the input ends.
void WaitForEnter();
// The current directory as a host path, "" when it cannot be told.
std::string CurrentDirectory();
// The real path of the running executable; the path it was started by when that cannot be told.
std::string RunningExecutable(const char* startedAs);

// ---- The runner's configuration file ------------------------------------------------------------------

// The user's own settings file, read as ReadBatchFile reads a batch file, except that a symbolic link is
// followed (settings are often linked from a folder of their own): what is checked is the file reached.
// Missing stands for a file that is not there (ENOENT, ENOTDIR); any other failure to open it is
// Unreadable, so that a file the user meant is never quietly left out.
BatchFileText ReadConfigurationFile(const std::string& hostPath);
