// The real terminal console through ncursesw: the start and end of the terminal, the key reads and the
// Ctrl+Break check. What is shown, the colours, the signals and the keys themselves have files of their own.
#include <time.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "common/exit_codes.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "host/terminal/key_decoding.h"
#include "host/terminal/key_notice.h"
#include "host/terminal/terminal.h"

TerminalState Terminal;

namespace {

// How long one key read waits before it looks at the Ctrl+Break flag again.
constexpr int KeyPollMs = 50;
// During long work between key reads the screen and the keyboard are looked at no more often than this.
constexpr long RefreshIntervalNs = 30'000'000;
constexpr long NanosecondsPerMs = 1'000'000;
constexpr long NanosecondsPerSecond = 1'000'000'000;
// A read that keeps failing at once instead of waiting means the terminal has gone away.
constexpr int QuickFailureLimit = 100;
// Reading what is waiting never takes more than this many keys at once.
constexpr int DrainLimit = 4096;

constexpr const char* NoTerminalReport = "Cartsel: this terminal cannot be used (is TERM right?)";

// A terminal the menu can be drawn on: one that can put the cursor anywhere. A hard-copy or generic one
// (TERM=dumb) cannot; it is refused as an unknown one is.
bool TerminalCanAddressTheCursor() {
    return UsableCapability(tigetstr("cup")) && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
}

// One character from ncurses within waitMs (0: only what is there already); a window resize is taken here.
bool ReadInput(int waitMs, char32_t& character) {
    wtimeout(stdscr, waitMs);
    const long started = Now();
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) {
        // Only a read that should have waited tells whether the terminal is still there.
        if (waitMs > 0) {
            if (Now() - started < waitMs * NanosecondsPerMs / 2) {
                if (++Terminal.QuickFailures >= QuickFailureLimit) {
                    HangupSeen = 1;
                    BreakSeen = 1;
                }
            } else {
                Terminal.QuickFailures = 0;
            }
        }
        return false;
    }
    Terminal.QuickFailures = 0;
    if (status == KEY_CODE_YES) {
        // ncurses decodes no keys here (keypad is off): its only code is the resize.
        if (value == KEY_RESIZE) OnResize();
        return false;
    }
    character = static_cast<char32_t>(value);
    return true;
}

// One keystroke from the terminal into the key buffer; false when nothing arrived.
bool TakeInput(int waitMs) {
    RawKey key;
    const KeyInput input = ReadTerminalKey(ReadInput, waitMs, key);
    if (input == KeyInput::Nothing) return false;
    if (input == KeyInput::Key) {
        if (key.Character == CharCtrlC && key.ScanCode == 0) {
            // In raw mode Ctrl+C is a key; to the program it is Ctrl+Break.
            BreakSeen = 1;
        } else {
            PushKey(key);
        }
    }
    return true;
}

// Takes in what the terminal has sent already, without waiting.
void DrainInput() {
    for (int i = 0; i < DrainLimit && TakeInput(0); ++i) {
    }
    Terminal.LastPoll = Now();
}

[[noreturn]] void EndByBreak() {
    ExitProgram(ExitBreak);
}

// Ends the run after Ctrl+Break; after a stop, the screen is drawn anew from screen memory: true then.
bool CheckSignals() {
    if (BreakSeen != 0) EndByBreak();
    if (StopSeen == 0 && ContinueSeen == 0) return false;
    if (StopSeen != 0) StopAsAsked();
    ContinueSeen = 0;
    RedrawAll();
    Present();
    return true;
}

}  // namespace

long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * NanosecondsPerSecond + now.tv_nsec;
}

Sequence Capability(const char* name) {
    const char* value = tigetstr(name);
    return UsableCapability(value) ? KeptSequence(value) : Sequence();
}

Sequence KeptSequence(const char* value) {
    // Half a sequence would send its rest as text; none is the lesser harm.
    if (value == nullptr || std::strlen(value) > Sequence::Capacity) return Sequence();
    return Sequence(value);
}

void SendSequence(const char* sequence) {
    // putp writes through stdout's buffer, as the text printed around it.
    if (sequence[0] != '\0') putp(sequence);
}

void HostConsoleStart() {
    ScreenMemory.fill(ScreenCell{});
    Terminal.Ended = false;
    DropKeys();
    Terminal.ShownValid = false;
    Terminal.NoticeShown = false;
    Terminal.Dirty = true;
    Terminal.DirtySince = Now();
    Terminal.CursorColumn = 1;
    Terminal.CursorRow = 1;
    Terminal.CursorVisible = true;
    if (Terminal.Active) return;

    OpenKeyNotice();
    IgnoreWriteSignals();
    std::setlocale(LC_ALL, "");
    // newterm, unlike initscr, comes back when the terminal is unknown, so the run can end properly.
    Terminal.Screen = newterm(nullptr, stdout, stdin);
    if (Terminal.Screen == nullptr) throw EndOfRun{ExitReport, Text<TextLimit>(NoTerminalReport)};
    set_term(Terminal.Screen);
    if (!TerminalCanAddressTheCursor()) {
        endwin();
        delscreen(Terminal.Screen);
        Terminal.Screen = nullptr;
        throw EndOfRun{ExitReport, Text<TextLimit>(NoTerminalReport)};
    }
    Terminal.Active = true;
    raw();
    nonl();
    noecho();
    // The key decoding reads whole sequences itself: ncurses' own would give an Esc for every sequence
    // its terminfo entry does not know.
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    SetUpColours();
    KeepColourSequences();
    Terminal.ClearSequence = Capability("clear");
    ChooseCharacters();
    LearnTerminalKeys();
    ForgetReadAhead();
    const char* exitAlternate = tigetstr("rmcup");
    Terminal.HasAlternateScreen = UsableCapability(exitAlternate) && exitAlternate[0] != '\0';
    // ncurses' own SIGINT and SIGTSTP handlers would end the process with exit code 1 and do their work
    // inside the handler; ours only raise flags.
    InstallSignals();
    Terminal.LastPoll = Now();
}

void HostConsoleEnd(const Text<TextLimit>& report) {
    if (Terminal.Ended) return;
    Terminal.Ended = true;
    const bool hangup = HangupSeen != 0;
    if (Terminal.Active) {
        // Without an alternate screen the final picture is what stays on the terminal.
        if (!hangup) {
            Terminal.CursorVisible = true;
            Present();
        }
        curs_set(1);
        endwin();
        if (!hangup) LeaveFinalScreen();
        std::fflush(stdout);
        delscreen(Terminal.Screen);
        Terminal.Screen = nullptr;
        Terminal.Active = false;
        RestoreSignals();
    }
    if (!hangup && !report.Empty()) PrintReport(report);
    RestoreWriteSignals();
}

void HostScreenChanged() {
    if (!Terminal.Active) return;
    MarkDirty();
    if (Now() - Terminal.DirtySince >= RefreshIntervalNs) Present();
}

void HostSetCursor(int column, int row, bool visible) {
    if (column == Terminal.CursorColumn && row == Terminal.CursorRow && visible == Terminal.CursorVisible)
        return;
    Terminal.CursorColumn = column;
    Terminal.CursorRow = row;
    Terminal.CursorVisible = visible;
    if (Terminal.Active) MarkDirty();
}

RawKey HostReadKey() {
    if (!Terminal.Active) EndByBreak();
    // One notice each time the console goes idle: after this call began, or after input came in.
    bool noticeOwed = true;
    for (;;) {
        if (CheckSignals()) noticeOwed = true;
        if (KeysWaiting()) return PopKey();
        if (Terminal.Dirty) Present();
        if (TakeInput(0)) {
            noticeOwed = true;
            continue;
        }
        if (noticeOwed) {
            NoteWaitingForKey();
            noticeOwed = false;
        }
        if (TakeInput(KeyPollMs)) noticeOwed = true;
    }
}

void HostFlushKeyboard() {
    if (!Terminal.Active) return;
    // Read out what is waiting first, so that a Ctrl+C among it is not lost.
    DrainInput();
    DropKeys();
    ForgetReadAhead();
    flushinp();
}

void HostCheckBreak() {
    if (!Terminal.Active) return;
    CheckSignals();
    if (Now() - Terminal.LastPoll >= RefreshIntervalNs) {
        DrainInput();
        CheckSignals();
    }
}
