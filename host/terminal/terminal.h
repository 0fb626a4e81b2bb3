// The inside of the real terminal console: its state, shared by the presenter, the colours, the signals,
// the key buffer and the after-exit printer. Nothing outside host/terminal/ includes this.
#pragma once

#include <signal.h>

#include <array>
#include <cstdint>

#include "common/text.h"
#include "host/console_host.h"
#include "host/terminal/curses_api.h"

constexpr int PcColours = 16;
constexpr int PcBackgrounds = 8;
constexpr std::uint8_t BrightBit = 0x08;
constexpr std::uint8_t ColourBits = 0x07;
constexpr std::uint8_t ForegroundBits = 0x0F;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t PcBlack = 0;
constexpr int Cp437Bytes = 256;

enum class ColourMode { Sixteen, EightBold, Monochrome };

// How an attribute byte shows on a screen without colours, as on the PC's monochrome adapter: one fixed
// mapping of the byte's bits, the same for every screen.
struct MonochromeLook {
    bool Reverse = false;
    bool Bold = false;
    bool Underline = false;
};

// The monochrome adapter's own meanings, kept for every byte: the light grey background is reverse video
// (whatever the foreground, so the bar stays reverse in yellow), a bright foreground is bold, a blue one
// underlined; every other background shows as black. So the bar (yellow on light grey) stands out from
// the list rows (white on blue, bold), a help bar's keys (blue, underlined) from their words, the input
// field (black on light grey) from the message box around it (black on cyan, plain) and from the list.
// Dark grey is the shadow's colour: no brighter than the plain cells around it. Defined here, where the
// in-process tests of the terminal see it too.
constexpr MonochromeLook MonochromeLookOf(std::uint8_t attribute) {
    constexpr std::uint8_t ReverseBackground = 7;
    constexpr std::uint8_t UnderlinedColour = 1;
    const std::uint8_t foreground = attribute & ForegroundBits;
    const std::uint8_t background = (attribute >> BackgroundShift) & ColourBits;
    MonochromeLook look;
    look.Reverse = background == ReverseBackground;
    look.Bold = (foreground & BrightBit) != 0 && (foreground & ColourBits) != PcBlack;
    look.Underline = (foreground & ColourBits) == UnderlinedColour;
    return look;
}

// A capability string of the terminal, kept for use once ncurses has ended.
using Sequence = Text<48>;

// How one byte of screen memory goes to this terminal, decided at start for the locale. Under UTF-8 that is
// every glyph; where the locale's character set lacks a glyph, the terminal's line-drawing set stands in
// for the frame characters (terminfo knows how to switch to it on every terminal), a look-alike for others.
struct ShownCharacter {
    wchar_t Character = L' ';
    attr_t Attributes = A_NORMAL;  // A_ALTCHARSET for a character of the line-drawing set
    bool GlyphPrintable = true;    // the glyph can be printed after the run, else LookAlike is
    char LookAlike = ' ';
};

struct TerminalState {
    SCREEN* Screen = nullptr;
    bool Active = false;
    bool Ended = false;
    ColourMode Colours = ColourMode::Monochrome;
    bool HasAlternateScreen = false;
    std::array<ShownCharacter, Cp437Bytes> Characters{};

    // What the terminal shows, so that only rows that changed are handed to ncurses.
    ScreenBuffer Shown{};
    bool ShownValid = false;
    bool NoticeShown = false;
    bool Dirty = true;
    long DirtySince = 0;
    long LastPoll = 0;

    int CursorColumn = 1;
    int CursorRow = 1;
    bool CursorVisible = true;

    int QuickFailures = 0;

    // Colour and cursor sequences of this terminal, kept for printing the final screen once ncurses has
    // ended.
    std::array<Sequence, PcColours> ForegroundSequences{};
    std::array<Sequence, PcBackgrounds> BackgroundSequences{};
    Sequence ResetSequence;
    Sequence BoldSequence;
    Sequence ReverseSequence;
    Sequence UnderlineSequence;
    Sequence ClearSequence;
};

extern TerminalState Terminal;

// Monotonic time in nanoseconds.
long Now();
// A terminfo string capability, or empty when the terminal lacks it.
Sequence Capability(const char* name);
// A string the terminal library made (tiparm), kept; empty when it would not fit whole.
Sequence KeptSequence(const char* value);
// A terminal string written to standard output with its padding honoured (a delay, or pad characters),
// never the padding's text ("$<5>"). Usable while the terminal is set up, also once ncurses has ended.
void SendSequence(const char* sequence);
inline void SendSequence(const Sequence& sequence) {
    SendSequence(sequence.Data());
}

// ---- colours.cpp
void SetUpColours();
void KeepColourSequences();
int PairNumber(int foreground, int background);

// ---- presenter.cpp
// Needs the terminal set up: the line-drawing characters come from its terminfo entry.
void ChooseCharacters();
// Hands ncurses the rows that changed; ncurses sends the terminal only the cells that differ.
void Present();
void MarkDirty();
void OnResize();
// In a window opened for the loop alone, one that is too small is asked to grow to the PC's screen; the
// picture comes as soon as it has (KEY_RESIZE). Any other terminal is never resized.
void AskToGrowTheWindow();
// The whole picture is drawn anew at the next Present (after the terminal was given away for a while).
void RedrawAll();

// ---- signals.cpp
// Set by the signal handlers, read by the console at its next key read or screen write.
extern volatile sig_atomic_t BreakSeen;
extern volatile sig_atomic_t HangupSeen;
extern volatile sig_atomic_t StopSeen;
extern volatile sig_atomic_t ContinueSeen;
// Ours replace ncurses' own handlers, so they are installed after newterm.
void InstallSignals();
void RestoreSignals();
// From the start of the run to its very end, the report included: a write past the file-size limit or into
// a closed pipe fails with an error (EFBIG, EPIPE) instead of killing the process.
void IgnoreWriteSignals();
void RestoreWriteSignals();
// The terminal is given back, the process stops as the shell asked, and on continuing takes the terminal
// again; the caller redraws.
void StopAsAsked();

// ---- key_buffer.cpp: like the BIOS keyboard buffer, what is typed while the program works waits here.
void PushKey(const RawKey& key);
bool KeysWaiting();
RawKey PopKey();
void DropKeys();

// ---- after_exit.cpp: as on DOS, where the text stays on the screen when a program ends.
// After ncurses has ended: the final screen memory on the normal screen (with an alternate screen), or the
// cursor put where the final screen has it (without one).
void LeaveFinalScreen();
// The one-line report of the run's end, on standard error. Reports are made printable where they are made
// (EndWithReport, CheckedFailure), so a path from the disk never reaches the terminal as commands.
void PrintReport(const Text<TextLimit>& report);
