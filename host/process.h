// The host door of the batch runner: finding programs and batch files by their DOS names, reading a batch
// file that may be trusted, starting a program in the runner's own job and waiting for it, and the little
// the runner needs of its terminal. Nothing outside the host layer knows how this is done on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // The program as the host spells it, in the spelling typed where the user typed it: what reports
    // name, never the DOS upper-case form of the batch line.
    std::string Shown;
};
// The directories of a search path that are searched: the absolute ones, in their order.
std::vector<std::string> SearchPathFolders(const std::string& searchPath);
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
// The words of cartgo's command line, which the menu is given too: a DOS path that begins with a value
// typed there (after "-Name:") is looked for in the typed spelling first, as the menu looks for it.
// Forgets what the paths of a run before led to.
void SetTypedWords(int wordCount, const char* const* words);

// ---- Batch files that may be run ----------------------------------------------------------------------

// A file that a started program reported it wrote (below).
struct WrittenFile;

enum class BatchFileProblem {
    None,
    Missing,           // cannot be opened: Reason says why
    SymbolicLink,      // the name is a link; a batch file is never read through one
    NotRegularFile,    // a directory, a device, a pipe ...
    SeveralLinks,      // more than one hard link: anyone's file may have been linked in under the name
    ForeignOwner,      // owned by neither the user running the runner nor root
    WritableByOthers,  // its group or others may write to it
    NotAsWritten,      // a file that was reported written holds other bytes now: someone changed it
    Unreadable,        // a read failed: Reason says why
};
// A batch file opened once and judged on what was opened, so that the file read is the file checked. Its
// lines are then read through Handle by offset, as DOS reads a batch file: only a line at a time is held.
struct BatchFile {
    BatchFileProblem Problem = BatchFileProblem::None;
    std::string Reason;  // the host's words for Missing and Unreadable
    unsigned Owner = 0;  // user id of the file's owner, when it was opened
    unsigned Mode = 0;   // its permission bits, when it was opened
    // The entry of the report that names this file, when one does. Problem is then None only when the
    // file holds exactly the bytes reported: a file the loop's own menu wrote is the loop's own, whatever
    // its owner and mode (a FAT card gives every file mode 0777), but never a link.
    std::optional<std::size_t> Written;
    int Handle = -1;  // open while Problem is None, until CloseBatchFile
};
// The file itself is never changed. `written` are the files the menu reported it wrote.
BatchFile OpenBatchFile(const std::string& hostPath, const std::vector<WrittenFile>& written);
// Up to `size` bytes of an open batch file from the offset: their count, 0 at its end, nothing after a
// read error (Reason says why).
std::optional<std::size_t> ReadBatchFileAt(const BatchFile& file, std::uint64_t offset, char* buffer,
                                           std::size_t size, std::string& reason);
void CloseBatchFile(BatchFile& file);

// ---- Programs -----------------------------------------------------------------------------------------

// A file that a started program reported it wrote (the menu's TmpBatch.Bat), with its bytes.
struct WrittenFile {
    std::string HostPath;  // absolute
    std::string Bytes;
};

struct ProgramOutcome {
    bool Started = false;
    std::string StartProblem;  // why it could not be started ("Resource temporarily unavailable")
    bool Signalled = false;    // it was ended by a signal
    int Signal = 0;
    int ExitCode = 0;
    bool SignalFromTerminal = false;  // Ctrl+C or Ctrl+\ in its job, the runner sent nothing
    // The exit code; after a signal that ends a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT) 255, as after
    // Ctrl+Break; after any other signal n 128 + n, at most 255.
    int Status = 0;
    std::vector<WrittenFile> WrittenFiles;  // what it reported, when asked to (RunProgram)
};
// Starts the program directly (no shell) with these arguments and waits for it, as a job-control shell
// runs a job: in a process group of its own, which has the terminal's foreground while it runs; then the
// runner takes the terminal back in the modes it found at its start (also leaving the alternate screen
// and showing the cursor after a program that died). A runner in the background first stops until it is
// brought to the foreground; a background runner that no shell can continue starts the program without
// the terminal. When the program stops (Ctrl+Z), the runner stops its own whole job (the process group
// its parent gave it, a wrapper script with it), so that the shell gets the terminal back, and hands the
// program the terminal again and continues it when it is continued itself; with no one above to continue
// it (the runner leads its session, its group is orphaned, it is pid 1) the program is continued at once
// with the terminal. SIGTERM, SIGHUP
// and SIGINT sent to the runner meanwhile go to the program's whole group, and the runner is asked to end
// (RunnerEndRequested); what is left of the group after a short grace is killed, and the runner returns
// within a second whatever the program does. Nothing is started once the runner was asked to end.
// With collectWrittenFiles the program is given a pipe to report the files it wrote (WrittenFilesVariable
// names its descriptor) and its report is in WrittenFiles; without it, no program sees such a variable.
ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments,
                          bool collectWrittenFiles = false);

// Takes the runner's signals and terminal, once at its start: an inherited signal mask is cleared and
// SIGCHLD put back to its default; SIGTERM, SIGHUP, SIGINT and SIGQUIT ask the runner to end, unless they
// were ignored when it started, which they stay, for it and its programs. Started in the background, the
// runner stops until it has the terminal, then keeps the terminal's modes to give back after every
// program and at its end.
void StartRunnerSignals();
// The terminal window was opened for the loop alone (the desktop entry's --hold): the menu may ask it to
// grow when it is too small. Otherwise the programs are told nothing of the kind, whatever the runner
// inherited.
void SetOwnWindow(bool own);
// A signal asked the runner to end: it starts no further program. SIGHUP means the terminal is gone.
bool RunnerEndRequested();
// Forgets a request to end: tests run the runner many times in one process.
void ResetRunnerEndRequest();

// The host's words for a signal ("Segmentation fault").
std::string SignalDescription(int signalNumber);

// ---- The runner's terminal and surroundings -----------------------------------------------------------

void WriteStandardOutput(std::string_view text);
// Clears the terminal on standard output with the terminal's own string, its padding honoured; nothing
// when standard output is no terminal or the terminal is unknown.
void ClearTerminal();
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

enum class ConfigurationProblem {
    None,
    Missing,           // no file there, or a folder on the way that the user may not search
    NotRegularFile,    // a directory, a device, a pipe ...
    ForeignOwner,      // not the user's own file, or a folder (a link) on the way of neither user nor root
    WritableByGroup,   // a group other than the user's private one may change it (Group names it)
    WritableByOthers,  // anyone may change it
    TooLarge,          // more bytes than the limit
    Unreadable,        // it is there but cannot be read: Reason says why
};
struct ConfigurationText {
    ConfigurationProblem Problem = ConfigurationProblem::None;
    std::string Bytes;  // the whole file when Problem is None
    // The folder on the way, or the link in a shared folder, that the problem is with; "" when it is the
    // file's own.
    std::string Folder;
    bool Link = false;         // Folder is a link
    std::string Reason;        // the host's words for Unreadable
    unsigned Owner = 0;        // user id of the owner of the file or folder the problem is with
    std::string OwnerName;     // the owner's login name, "" when the user database has none
    bool OwnedByUser = false;  // whether that owner is the user running the runner
    std::string Group;         // the name (or number) of the group that may write, for WritableByGroup
    unsigned Mode = 0;         // the permission bits of the file or folder the problem is with
};
// The user's own settings file, used only when no one but the user (and root) can have chosen its
// words: a regular file of the user's, in folders that are the user's or root's, each of them as the path
// is written and after links (a dotfile manager links the file from a folder of its own). A group write
// counts as the user's own when the group is the user's private one, with no other member. A folder that
// others may write is passed only when it is sticky (/tmp) and root's or the user's, and then only
// through an entry of the user's or root's. A folder on the way that the user may not search means no
// file. At most `limit` bytes are read: a bigger file is TooLarge, found out before memory is taken for
// it. The file read is the file checked.
ConfigurationText ReadConfigurationFile(const std::string& hostPath, std::size_t limit);
