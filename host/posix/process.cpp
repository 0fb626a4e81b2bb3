// Programs started for the batch runner in its own foreground job, the signals that end the runner, and
// the runner's standard streams.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/posix/written_files.h"
#include "host/process.h"

extern char** environ;

namespace {

constexpr int HighestStatus = 255;
constexpr int SignalStatusBase = 128;
// The runner's own signals; each is also put back to its default for a program it starts.
constexpr std::array<int, 4> EndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 3> StopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// Shared with the signal handler.
std::atomic<pid_t> RunningChild{0};
volatile sig_atomic_t ChildStopped = 0;
volatile sig_atomic_t EndRequested = 0;
volatile sig_atomic_t HungUp = 0;
volatile sig_atomic_t TerminalSignal = 0;  // SIGINT or SIGQUIT that the terminal sent to the whole job

static_assert(std::atomic<pid_t>::is_always_lock_free);

void OnEndingSignal(int signalNumber, siginfo_t* info, void* /*context*/) {
    const int savedErrno = errno;
    const pid_t child = RunningChild.load();
    // Ctrl+C and Ctrl+\ in a game reach the game by themselves, as the terminal sends them to the whole
    // foreground job: the game decides, and the loop goes on, as after any game. Sent to the runner by a
    // process, or with no program running, they end the run like SIGTERM.
    const bool fromTerminal = info != nullptr && info->si_code == SI_KERNEL;
    if ((signalNumber == SIGINT || signalNumber == SIGQUIT) && fromTerminal && child > 0) {
        TerminalSignal = signalNumber;
    } else {
        EndRequested = 1;
        if (signalNumber == SIGHUP) HungUp = 1;
        if (child > 0) {
            kill(child, signalNumber);
            // A stopped program would keep the signal pending until continued.
            if (ChildStopped != 0) kill(child, SIGCONT);
        }
    }
    errno = savedErrno;
}

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : EndingSignals)
        sigaddset(&set, signalNumber);
    return set;
}

// The environment of a child: the runner's own, less any report descriptor it inherited, which names a
// descriptor of some other program's, plus the one given to this child when there is one.
std::vector<std::string> ChildEnvironment(int reportDescriptor) {
    const std::string prefix = std::string(WrittenFilesVariable) + "=";
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with(prefix)) continue;
        variables.emplace_back(*entry);
    }
    if (reportDescriptor >= 0) variables.push_back(prefix + std::to_string(reportDescriptor));
    return variables;
}

// What is in the pipe now, never waiting for more: a leftover process of the child may hold its write
// end open for as long as it likes.
void TakeAvailable(int descriptor, std::string& report) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        const std::size_t room = WrittenFilesReportLimit - std::min(report.size(), WrittenFilesReportLimit);
        report.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

void WriteAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void StartRunnerSignals() {
    struct sigaction action = {};
    action.sa_sigaction = OnEndingSignal;
    action.sa_mask = EndingSignalSet();
    // No SA_RESTART: a wait for Enter must wake up for the request to end.
    action.sa_flags = SA_SIGINFO;
    for (int signalNumber : EndingSignals)
        sigaction(signalNumber, &action, nullptr);
}

bool RunnerEndRequested() {
    return EndRequested != 0;
}

bool RunnerHungUp() {
    return HungUp != 0;
}

void ResetRunnerEndRequest() {
    EndRequested = 0;
    HungUp = 0;
    TerminalSignal = 0;
}

std::string SignalDescription(int signalNumber) {
    const char* description = strsignal(signalNumber);
    return description != nullptr ? description : "unknown signal";
}

ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments,
                          bool collectWrittenFiles) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(hostPath.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ProgramOutcome outcome;
    // The report's pipe: both ends closed on exec, and the write end given to the child alone.
    std::array<int, 2> report = {-1, -1};
    if (collectWrittenFiles && pipe2(report.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        outcome.StartProblem = std::strerror(errno);
        return outcome;
    }
    const int reportReader = report[0];
    const int reportWriter = report[1];
    // Only the child's write is to wait when the pipe is full; the runner reads without waiting.
    if (reportWriter >= 0) fcntl(reportWriter, F_SETFL, fcntl(reportWriter, F_GETFL) & ~O_NONBLOCK);
    std::vector<std::string> variables = ChildEnvironment(reportWriter);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The same number in the child, with close-on-exec cleared for it there.
    if (reportWriter >= 0) posix_spawn_file_actions_adddup2(&files, reportWriter, reportWriter);

    // Held back until the child's id is known, so that none can miss it.
    const sigset_t ending = EndingSignalSet();
    sigset_t previousMask;
    sigprocmask(SIG_BLOCK, &ending, &previousMask);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults = ending;
    for (int signalNumber : StopSignals)
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &previousMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawnError =
        posix_spawn(&child, hostPath.c_str(), &files, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    if (reportWriter >= 0) close(reportWriter);
    if (spawnError != 0) {
        sigprocmask(SIG_SETMASK, &previousMask, nullptr);
        if (reportReader >= 0) close(reportReader);
        outcome.StartProblem = std::strerror(spawnError);
        return outcome;
    }
    outcome.Started = true;
    TerminalSignal = 0;
    ChildStopped = 0;
    RunningChild.store(child);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);

    int status = 0;
    for (;;) {
        const pid_t waited = waitpid(child, &status, WUNTRACED);
        if (waited < 0) {
            if (errno == EINTR) continue;
            status = 0;
            break;
        }
        if (!WIFSTOPPED(status)) break;
        // The program stopped (Ctrl+Z, SIGTSTP): the runner stops the same way, so that the shell gets
        // the terminal back, and continues the program when it is continued itself ("fg").
        ChildStopped = 1;
        if (EndRequested == 0) kill(getpid(), WSTOPSIG(status));
        kill(child, SIGCONT);
        ChildStopped = 0;
    }
    RunningChild.store(0);
    if (reportReader >= 0) {
        std::string bytes;
        TakeAvailable(reportReader, bytes);
        close(reportReader);
        outcome.WrittenFiles = DecodeWrittenFiles(bytes);
    }

    if (WIFSIGNALED(status)) {
        outcome.Signalled = true;
        outcome.Signal = WTERMSIG(status);
        outcome.SignalFromTerminal = TerminalSignal != 0 && TerminalSignal == outcome.Signal;
        const int signalStatus = SignalStatusBase + outcome.Signal;
        outcome.Status = signalStatus > HighestStatus ? HighestStatus : signalStatus;
    } else if (WIFEXITED(status)) {
        outcome.ExitCode = WEXITSTATUS(status);
        outcome.Status = outcome.ExitCode;
    }
    return outcome;
}

void WriteStandardOutput(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

void WriteStandardError(std::string_view text) {
    WriteAll(STDERR_FILENO, text);
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

void WaitForEnter() {
    // Keys typed for the game are no answer.
    tcflush(STDIN_FILENO, TCIFLUSH);
    for (;;) {
        char c = 0;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR && EndRequested == 0) continue;
        if (got <= 0 || c == '\n' || c == '\r') return;
    }
}

std::string CurrentDirectory() {
    std::array<char, PATH_MAX> directory{};
    return getcwd(directory.data(), directory.size()) != nullptr ? std::string(directory.data())
                                                                 : std::string();
}

std::string RunningExecutable(const char* startedAs) {
    std::array<char, PATH_MAX> executable{};
    if (realpath("/proc/self/exe", executable.data()) != nullptr) return executable.data();
    if (startedAs != nullptr && realpath(startedAs, executable.data()) != nullptr) return executable.data();
    return {};
}
