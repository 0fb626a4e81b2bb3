// Programs started for the batch runner, each as a job of its own on the runner's terminal, as a
// job-control shell starts them; the signals that end the runner; and the runner's standard streams.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "host/files/files.h"
#include "host/process.h"
#include "host/terminal/runner_terminal.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int HighestStatus = 255;
constexpr int SignalStatusBase = 128;
// The signals that end the runner, and a program as Ctrl+Break ends it.
constexpr std::array<int, 4> EndingSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 3> StopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
// How long a job asked to end may take before it is killed, and how long the runner then waits for the
// kill to take: a read that a file system never answers can only be ended by SIGKILL, and the run must
// end within a second whatever the file system does.
constexpr milliseconds EndingGrace{300};
constexpr milliseconds KillGrace{200};
// How often a job that is ending is looked at when its first process has gone and others are left.
constexpr milliseconds GroupPoll{10};

volatile sig_atomic_t EndRequested = 0;
volatile sig_atomic_t HungUp = 0;
volatile sig_atomic_t ContinueSeen = 0;

// Signals that were ignored when the runner started: they stay ignored, for it and for its programs, as
// a POSIX shell keeps them (nohup, a job started in the background by a script).
sigset_t IgnoredOnEntry;

// The runner's terminal: standard input when it is one. Nothing here touches a terminal otherwise.
struct RunnerTerminal {
    int Descriptor = -1;
    bool Controlling = false;  // it is the runner's controlling terminal: jobs can be given its foreground
    bool HaveModes = false;
    termios Modes{};        // as the runner found them, for every program and for the shell afterwards
    std::string ResetText;  // leaves the alternate screen and shows the cursor
};
RunnerTerminal Terminal;

void OnEndingSignal(int signalNumber) {
    EndRequested = 1;
    if (signalNumber == SIGHUP) HungUp = 1;
}

void OnContinue(int) {
    ContinueSeen = 1;
}

sigset_t SetOf(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : signals)
        sigaddset(&set, signalNumber);
    return set;
}

bool IgnoredAtStart(int signalNumber) {
    return sigismember(&IgnoredOnEntry, signalNumber) == 1;
}

// The runner's own terminal calls from a background job would stop it (SIGTTOU): it makes them only
// when the terminal is its own or its job's, and holds the signal back as shells do.
class TerminalCalls {
   public:
    TerminalCalls() {
        const sigset_t ttou = SetOf({SIGTTOU});
        sigprocmask(SIG_BLOCK, &ttou, &previous_);
    }
    ~TerminalCalls() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    TerminalCalls(const TerminalCalls&) = delete;
    TerminalCalls& operator=(const TerminalCalls&) = delete;

   private:
    sigset_t previous_{};
};

pid_t ForegroundGroup() {
    return Terminal.Controlling ? tcgetpgrp(Terminal.Descriptor) : -1;
}

void GiveTerminal(pid_t group) {
    if (!Terminal.Controlling) return;
    const TerminalCalls calls;
    tcsetpgrp(Terminal.Descriptor, group);
}

void SetModes(const termios& modes) {
    if (Terminal.Descriptor < 0) return;
    const TerminalCalls calls;
    while (tcsetattr(Terminal.Descriptor, TCSADRAIN, &modes) != 0 && errno == EINTR) {
    }
}

// Stops the runner's whole job, the process group its parent gave it, as a shell's job stops: a wrapper
// script that started the runner stops with it, and the shell above sees its job stopped and takes the
// terminal back. A shell's "fg" then continues the whole group. False when nothing stopped: the kernel
// drops a stop signal in a group that no shell can continue (the runner leads its session, or its group
// is orphaned: a terminal window opened for it, script, ssh), and pid 1 of a pid namespace takes none.
bool StopJob(int signalNumber) {
    const int stop = signalNumber == SIGTTIN || signalNumber == SIGTTOU ? signalNumber : SIGTSTP;
    if (getsid(0) == getpid()) return false;
    // Ignored when the runner started, the signal still stops the runner, for this one stop: it stays
    // ignored by the rest of the job, as a shell's stop would find it.
    const bool ignored = IgnoredAtStart(stop);
    struct sigaction previous = {};
    if (ignored) {
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(stop, &standard, &previous);
    }
    ContinueSeen = 0;
    // Delivered to the runner itself before kill returns; a stop ends only with SIGCONT, whose handler
    // has run by then.
    kill(0, stop);
    if (ignored) sigaction(stop, &previous, nullptr);
    return ContinueSeen != 0;
}

// Waits until the runner's job has the terminal: started in the background ("cartgo &"), it stops as a
// shell does until the user brings it to the foreground. False when it cannot get the terminal.
bool TakeForeground() {
    if (!Terminal.Controlling) return false;
    for (;;) {
        const pid_t foreground = ForegroundGroup();
        if (foreground < 0) return false;
        if (foreground == getpgrp()) return true;
        if (!StopJob(SIGTTIN)) return false;
    }
}

bool Ending(int signalNumber) {
    return std::find(EndingSignals.begin(), EndingSignals.end(), signalNumber) != EndingSignals.end();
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
// end open for as long as it likes. True at the end of the pipe. What goes beyond the limit is read and
// dropped, so that the writer never waits on a full pipe.
bool TakeAvailable(int descriptor, std::string& report) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return true;
        if (got < 0) return errno != EAGAIN;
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

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, INT_MAX));
}

bool GroupAlive(pid_t group) {
    return kill(-group, 0) == 0 || errno == EPERM;
}

void RestoreTerminalAtEnd() {
    if (!Terminal.HaveModes) return;
    const pid_t foreground = ForegroundGroup();
    if (Terminal.Controlling && foreground != getpgrp()) return;
    SetModes(Terminal.Modes);
}

}  // namespace

void StartRunnerSignals() {
    // What the runner inherited must not decide how its programs run: a blocked mask would hold back the
    // signals that end them, and SIGCHLD ignored would take every exit status away.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGCHLD, &standard, nullptr);

    sigemptyset(&IgnoredOnEntry);
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_mask = SetOf({SIGTERM, SIGHUP, SIGINT, SIGQUIT});
    // No SA_RESTART: a wait for Enter must wake up for the request to end.
    action.sa_flags = 0;
    for (int signalNumber : EndingSignals) {
        struct sigaction found = {};
        sigaction(signalNumber, nullptr, &found);
        if (found.sa_handler == SIG_IGN) {
            sigaddset(&IgnoredOnEntry, signalNumber);
            continue;
        }
        sigaction(signalNumber, &action, nullptr);
    }
    for (int signalNumber : StopSignals) {
        struct sigaction found = {};
        sigaction(signalNumber, nullptr, &found);
        if (found.sa_handler == SIG_IGN) sigaddset(&IgnoredOnEntry, signalNumber);
    }
    // Tells a stop of the runner's own that was continued from one that never happened.
    struct sigaction continued = {};
    continued.sa_handler = OnContinue;
    sigemptyset(&continued.sa_mask);
    continued.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &continued, nullptr);

    Terminal = RunnerTerminal{};
    if (isatty(STDIN_FILENO) == 0) return;
    Terminal.Descriptor = STDIN_FILENO;
    Terminal.Controlling = tcgetpgrp(STDIN_FILENO) >= 0;
    // As pid 1 of a pid namespace the runner's job lies outside it (its group has no number here): a job
    // of its own then, with the terminal's foreground, so that it can give the terminal and take it back.
    if (Terminal.Controlling && getpgrp() == 0 && setpgid(0, 0) == 0) GiveTerminal(getpgrp());
    // The modes to give back are those of the runner's job in the foreground, not those of the shell's
    // line editor while the runner waited in the background.
    TakeForeground();
    if (tcgetattr(STDIN_FILENO, &Terminal.Modes) == 0) Terminal.HaveModes = true;
    if (isatty(STDOUT_FILENO) != 0) Terminal.ResetText = TerminalResetText(STDOUT_FILENO);
    static bool restoreAtExit = false;
    if (!restoreAtExit) restoreAtExit = std::atexit(RestoreTerminalAtEnd) == 0;
}

void SetOwnWindow(bool own) {
    if (own) {
        setenv(OwnWindowVariable, "1", 1);
    } else {
        unsetenv(OwnWindowVariable);
    }
}

bool RunnerEndRequested() {
    return EndRequested != 0;
}

void ResetRunnerEndRequest() {
    EndRequested = 0;
    HungUp = 0;
}

std::string SignalDescription(int signalNumber) {
    const char* description = strsignal(signalNumber);
    return description != nullptr ? description : "unknown signal";
}

namespace {

// One program started for the runner, as a job of its own, from its start to its end.
class Job {
   public:
    Job(pid_t child, bool hasTerminal, int signals, int reportReader)
        : child_(child), hasTerminal_(hasTerminal), signals_(signals), reportReader_(reportReader) {}

    // Waits until the program has ended; its wait status, or nothing when it could not be waited for.
    std::optional<int> Wait() {
        for (;;) {
            Reap();
            if (ended_ && (!ending_ || !GroupAlive(child_))) return status_;
            const Clock::time_point now = Clock::now();
            if (ending_ && !killed_ && now >= endingDeadline_) {
                // Whatever is left of the job after its grace: a process in a read that is never answered
                // can be ended by SIGKILL alone.
                kill(-child_, SIGKILL);
                killed_ = true;
                killDeadline_ = now + KillGrace;
            }
            if (ended_ && killed_) return status_;
            if (killed_ && now >= killDeadline_) return std::nullopt;
            if (stopPending_) Stopped();
            if (continuedPending_) Continued();
            WaitForEvent();
        }
    }

    std::string TakeReport() {
        if (reportReader_ >= 0) TakeAvailable(reportReader_, report_);
        return std::move(report_);
    }
    bool Forwarded() const { return ending_; }

   private:
    void Reap() {
        for (;;) {
            int status = 0;
            const pid_t got = waitpid(-1, &status, WNOHANG | WUNTRACED | WCONTINUED);
            if (got <= 0) return;
            // Any other child is one that pid 1 inherited, a game's leftover: collected, nothing more.
            if (got != child_) continue;
            if (WIFSTOPPED(status)) {
                stopped_ = true;
                stopPending_ = true;
                stopSignal_ = WSTOPSIG(status);
            } else if (WIFCONTINUED(status)) {
                stopped_ = false;
                stopPending_ = false;
                continuedPending_ = true;
            } else {
                ended_ = true;
                status_ = status;
            }
        }
    }

    // The program stopped (Ctrl+Z, SIGTSTP, a read from the terminal in the background): the shell gets
    // the terminal back from the runner, whose whole job stops the same way; continued ("fg"), it gives
    // the program the terminal again and continues it. With no one above to continue the runner, the
    // program goes on at once with the terminal: Ctrl+Z must never freeze the loop.
    void Stopped() {
        stopPending_ = false;
        if (ending_) return;
        const bool hadTerminal = hasTerminal_ && ForegroundGroup() == child_;
        if (hadTerminal) {
            childModesKept_ = tcgetattr(Terminal.Descriptor, &childModes_) == 0;
            GiveTerminal(getpgrp());
            if (Terminal.HaveModes) SetModes(Terminal.Modes);
        }
        const bool jobStopped = StopJob(stopSignal_);
        const bool haveTerminal = hasTerminal_ && ForegroundGroup() == getpgrp();
        if (!jobStopped && !haveTerminal) {
            // Nothing stopped and no terminal to hand over: a program that reads the terminal would stop
            // again at once. It waits for someone else's SIGCONT.
            waitingForContinue_ = true;
            return;
        }
        // Continued in the background ("bg"), the runner leaves the terminal to the shell: a program that
        // reads it then stops again, and the runner's job with it.
        if (haveTerminal && (hadTerminal || !jobStopped)) HandOver();
        kill(-child_, SIGCONT);
    }

    void Continued() {
        continuedPending_ = false;
        if (!waitingForContinue_ || stopped_) return;
        waitingForContinue_ = false;
        if (hasTerminal_ && ForegroundGroup() == getpgrp()) HandOver();
        // Someone continued the program: the rest of its job, stopped with it, goes on too.
        kill(-child_, SIGCONT);
    }

    void HandOver() {
        if (childModesKept_) SetModes(childModes_);
        GiveTerminal(child_);
    }

    void Forward(int signalNumber) {
        if (ending_) return;
        ending_ = true;
        endingDeadline_ = Clock::now() + EndingGrace;
        kill(-child_, signalNumber);
        // A stopped job would keep the signal pending until continued.
        kill(-child_, SIGCONT);
    }

    void WaitForEvent() {
        std::array<pollfd, 2> watched = {{{signals_, POLLIN, 0}, {reportReader_, POLLIN, 0}}};
        const nfds_t count = reportReader_ >= 0 && !reportEnded_ ? 2 : 1;
        int timeout = -1;
        if (killed_) {
            timeout = MillisecondsUntil(killDeadline_);
        } else if (ending_) {
            timeout = ended_ ? static_cast<int>(GroupPoll.count()) : MillisecondsUntil(endingDeadline_);
        }
        if (poll(watched.data(), count, timeout) <= 0) return;
        if (count > 1 && watched[1].revents != 0) reportEnded_ = TakeAvailable(reportReader_, report_);
        if (watched[0].revents == 0) return;
        signalfd_siginfo info = {};
        while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const int signalNumber = static_cast<int>(info.ssi_signo);
            if (signalNumber == SIGCHLD) continue;
            EndRequested = 1;
            if (signalNumber == SIGHUP) HungUp = 1;
            Forward(signalNumber);
        }
    }

    const pid_t child_;
    const bool hasTerminal_;
    const int signals_;
    const int reportReader_;
    std::string report_;
    bool reportEnded_ = false;
    int status_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    bool stopPending_ = false;
    bool continuedPending_ = false;
    bool waitingForContinue_ = false;
    int stopSignal_ = SIGTSTP;
    bool childModesKept_ = false;
    termios childModes_{};
    bool ending_ = false;
    bool killed_ = false;
    Clock::time_point endingDeadline_{};
    Clock::time_point killDeadline_{};
};

// Gives the terminal back to the runner in the modes it found it in, after every program; after one that
// died, also out of the alternate screen and with the cursor shown, as the program would have left it.
void TakeTerminalBack(pid_t job, bool programDied) {
    if (Terminal.Descriptor < 0) return;
    const pid_t foreground = ForegroundGroup();
    // A runner continued in the background leaves the shell's terminal alone. What a game left behind in
    // its job loses the terminal with the game.
    if (Terminal.Controlling && foreground != getpgrp()) {
        if (foreground != job) return;
        GiveTerminal(getpgrp());
    }
    if (Terminal.HaveModes) SetModes(Terminal.Modes);
    if (programDied && HungUp == 0 && !Terminal.ResetText.empty())
        WriteAll(STDOUT_FILENO, Terminal.ResetText);
}

// The pipe on which the menu reports the files it wrote, when one is wanted: both ends closed on exec,
// the write end given to the child alone, and both closed when the run of the program is over.
class ReportPipe {
   public:
    explicit ReportPipe(bool wanted) {
        if (!wanted) return;
        if (pipe2(ends_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            error_ = errno;
            return;
        }
        // Only the child's write is to wait when the pipe is full; the runner reads without waiting.
        fcntl(ends_[1], F_SETFL, fcntl(ends_[1], F_GETFL) & ~O_NONBLOCK);
    }
    ~ReportPipe() {
        for (const int end : ends_)
            if (end >= 0) close(end);
    }
    ReportPipe(const ReportPipe&) = delete;
    ReportPipe& operator=(const ReportPipe&) = delete;

    int Error() const { return error_; }
    int Reader() const { return ends_[0]; }
    int Writer() const { return ends_[1]; }
    // Once the child has its own copy: the pipe then ends when the child and what it left behind have
    // closed theirs.
    void CloseWriter() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

   private:
    std::array<int, 2> ends_ = {-1, -1};
    int error_ = 0;
};

// The children's news and the ending signals, taken in order from one descriptor while a program runs,
// so that none is missed between its start and its end; the runner's mask as it was afterwards.
class WatchedSignals {
   public:
    WatchedSignals() {
        sigset_t watched = SetOf({SIGCHLD});
        for (const int signalNumber : EndingSignals)
            if (!IgnoredAtStart(signalNumber)) sigaddset(&watched, signalNumber);
        sigprocmask(SIG_BLOCK, &watched, &previousMask_);
        descriptor_ = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
        if (descriptor_ < 0) error_ = errno;
    }
    ~WatchedSignals() {
        if (descriptor_ >= 0) close(descriptor_);
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    WatchedSignals(const WatchedSignals&) = delete;
    WatchedSignals& operator=(const WatchedSignals&) = delete;

    int Error() const { return error_; }
    int Descriptor() const { return descriptor_; }

   private:
    sigset_t previousMask_{};
    int descriptor_ = -1;
    int error_ = 0;
};

// The program's argument and environment vectors, pointing into strings kept here.
class ChildCommand {
   public:
    ChildCommand(const std::string& hostPath, const std::vector<std::string>& arguments, int reportWriter)
        : words_(arguments), variables_(ChildEnvironment(reportWriter)) {
        words_.insert(words_.begin(), hostPath);
        for (std::string& word : words_)
            argv_.push_back(word.data());
        argv_.push_back(nullptr);
        for (std::string& variable : variables_)
            envp_.push_back(variable.data());
        envp_.push_back(nullptr);
    }

    char* const* Argv() const { return argv_.data(); }
    char* const* Envp() const { return envp_.data(); }

   private:
    std::vector<std::string> words_;
    std::vector<std::string> variables_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// How the child is started, as a shell starts a job: a process group of its own, the signals the runner
// handles back at their defaults, nothing blocked, the report's write end kept open.
class SpawnSettings {
   public:
    SpawnSettings(int reportWriter, bool hasTerminal) {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&files_);
        // The runner's handlers do not pass an exec anyway; what was ignored when it started stays
        // ignored.
        sigset_t defaults = SetOf({SIGCHLD, SIGCONT});
        for (const int signalNumber : EndingSignals)
            if (!IgnoredAtStart(signalNumber)) sigaddset(&defaults, signalNumber);
        for (const int signalNumber : StopSignals)
            if (!IgnoredAtStart(signalNumber)) sigaddset(&defaults, signalNumber);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(&attributes_,
                                 POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
        // The same number in the child, with close-on-exec cleared for it there.
        if (reportWriter >= 0) posix_spawn_file_actions_adddup2(&files_, reportWriter, reportWriter);
        // The child takes the terminal's foreground itself before it runs, so that its first read of the
        // terminal cannot come before the runner has handed it over.
        if (hasTerminal) posix_spawn_file_actions_addtcsetpgrp_np(&files_, Terminal.Descriptor);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&files_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // 0 and the child's process id, or the error number.
    int Spawn(const std::string& hostPath, const ChildCommand& command, pid_t& child) const {
        return posix_spawn(&child, hostPath.c_str(), &files_, &attributes_, command.Argv(), command.Envp());
    }

   private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t files_{};
};

// What the wait told, as the runner reports it and as its exit status counts it.
void TakeEnd(const std::optional<int>& waited, bool forwarded, ProgramOutcome& outcome) {
    const int status = waited.value_or(0);
    if (!waited || WIFSIGNALED(status)) {
        outcome.Signalled = true;
        outcome.Signal = waited ? WTERMSIG(status) : SIGKILL;
        // Ctrl+C and Ctrl+\ in a game reach its job alone, and the game decides: when it dies of them
        // without the runner having been sent anything, the loop goes on as after any game.
        outcome.SignalFromTerminal = !forwarded && (outcome.Signal == SIGINT || outcome.Signal == SIGQUIT);
        // A program ended by a signal that ends a run ends as by Ctrl+Break.
        const int signalStatus = Ending(outcome.Signal) ? HighestStatus : SignalStatusBase + outcome.Signal;
        outcome.Status = std::min(signalStatus, HighestStatus);
    } else if (WIFEXITED(status)) {
        outcome.ExitCode = WEXITSTATUS(status);
        outcome.Status = outcome.ExitCode;
    }
}

}  // namespace

ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments,
                          bool collectWrittenFiles) {
    ProgramOutcome outcome;
    // A job started in the background waits for the foreground before it starts a program that may
    // read the terminal.
    const bool hasTerminal = TakeForeground();
    if (EndRequested != 0) return outcome;

    ReportPipe report(collectWrittenFiles);
    if (report.Error() != 0) {
        outcome.StartProblem = std::strerror(report.Error());
        return outcome;
    }
    const ChildCommand command(hostPath, arguments, report.Writer());
    const WatchedSignals signals;
    if (signals.Error() != 0) {
        outcome.StartProblem = std::strerror(signals.Error());
        return outcome;
    }
    if (EndRequested != 0) return outcome;

    pid_t child = 0;
    const int spawnError = SpawnSettings(report.Writer(), hasTerminal).Spawn(hostPath, command, child);
    report.CloseWriter();
    if (spawnError != 0) {
        outcome.StartProblem = std::strerror(spawnError);
        return outcome;
    }
    outcome.Started = true;
    if (hasTerminal) GiveTerminal(child);

    Job job(child, hasTerminal, signals.Descriptor(), report.Reader());
    const std::optional<int> waited = job.Wait();
    TakeEnd(waited, job.Forwarded(), outcome);
    TakeTerminalBack(child, outcome.Signalled);
    if (report.Reader() >= 0) outcome.WrittenFiles = DecodeWrittenFiles(job.TakeReport());
    return outcome;
}

void WriteStandardOutput(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

void ClearTerminal() {
    if (isatty(STDOUT_FILENO) == 0) return;
    const std::string clear = TerminalClearText(STDOUT_FILENO);
    if (clear.empty()) return;
    // After anything the runner's own buffered output still holds.
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, clear);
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
