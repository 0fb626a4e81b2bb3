// Signals of the real terminal console: the ends from outside become Ctrl+Break, a stop gives the terminal
// back for as long as it lasts, and no write can kill the run.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "host/terminal/terminal.h"

volatile sig_atomic_t BreakSeen = 0;
volatile sig_atomic_t HangupSeen = 0;
volatile sig_atomic_t StopSeen = 0;
volatile sig_atomic_t ContinueSeen = 0;

namespace {

// Ended as by Ctrl+Break: the run ends at the next key read or screen write, the terminal restored.
constexpr std::array<int, 4> EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Ignored, so that a write fails with an error the file services report (EFBIG past the file-size
// limit, EPIPE) instead of ending the process with the terminal raw.
constexpr std::array<int, 2> IgnoredSignals = {SIGXFSZ, SIGPIPE};

struct SavedHandlers {
    std::array<struct sigaction, EndingSignals.size()> Ending{};
    std::array<struct sigaction, IgnoredSignals.size()> Ignored{};
    struct sigaction Stop = {};
    struct sigaction Continue = {};
    bool Ignoring = false;
};

SavedHandlers Saved;

void OnEndingSignal(int signalNumber) {
    if (signalNumber == SIGHUP) HangupSeen = 1;
    BreakSeen = 1;
}

void OnStopSignal(int) {
    StopSeen = 1;
}

void OnContinueSignal(int) {
    ContinueSeen = 1;
}

void Install(int signalNumber, void (*handler)(int), struct sigaction& old) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read comes back at once
    sigaction(signalNumber, &action, &old);
}

}  // namespace

void InstallSignals() {
    BreakSeen = 0;
    HangupSeen = 0;
    StopSeen = 0;
    ContinueSeen = 0;
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        Install(EndingSignals[i], OnEndingSignal, Saved.Ending[i]);
    Install(SIGTSTP, OnStopSignal, Saved.Stop);
    // A stop that cannot be caught (SIGSTOP) leaves the picture to whatever the shell drew meanwhile.
    Install(SIGCONT, OnContinueSignal, Saved.Continue);
}

void RestoreSignals() {
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        sigaction(EndingSignals[i], &Saved.Ending[i], nullptr);
    sigaction(SIGTSTP, &Saved.Stop, nullptr);
    sigaction(SIGCONT, &Saved.Continue, nullptr);
}

void IgnoreWriteSignals() {
    if (Saved.Ignoring) return;
    Saved.Ignoring = true;
    for (std::size_t i = 0; i < IgnoredSignals.size(); ++i)
        Install(IgnoredSignals[i], SIG_IGN, Saved.Ignored[i]);
}

void RestoreWriteSignals() {
    if (!Saved.Ignoring) return;
    Saved.Ignoring = false;
    for (std::size_t i = 0; i < IgnoredSignals.size(); ++i)
        sigaction(IgnoredSignals[i], &Saved.Ignored[i], nullptr);
}

void StopAsAsked() {
    StopSeen = 0;
    // The shell gets the terminal as it was before the run: normal screen, cursor shown, its own modes.
    curs_set(1);
    endwin();
    std::fflush(stdout);
    // Stop for real, with the default action, then take the signal back.
    struct sigaction ours = {};
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigset_t previous;
    sigprocmask(SIG_UNBLOCK, &stop, &previous);
    kill(getpid(), SIGTSTP);
    // Continued (SIGCONT): the terminal is ours again. A stop that came meanwhile is for the next round.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    ContinueSeen = 0;
}
