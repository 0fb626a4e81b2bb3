// The real terminal console through ncursesw: screen memory shown on the terminal, keys decoded.
#include <signal.h>
#include <time.h>

#include <array>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/console_host.h"
#include "host/cp437.h"
#include "host/dos.h"
#include "host/key_decoding.h"

namespace {

// Long enough for an escape sequence to arrive whole, short enough that Esc feels immediate.
constexpr int EscapeDelayMs = 30;
// How long one key read waits before it looks at the Ctrl+Break flag again.
constexpr int KeyPollMs = 50;
// During long work between key reads the screen and the keyboard are looked at no more often than this.
constexpr long RefreshIntervalNs = 30'000'000;
constexpr long NanosecondsPerMs = 1'000'000;
constexpr long NanosecondsPerSecond = 1'000'000'000;
// A read that keeps failing at once instead of waiting means the terminal has gone away.
constexpr int QuickFailureLimit = 100;
// Like the BIOS keyboard buffer: what is typed while the program works waits here.
constexpr std::size_t KeyBufferCapacity = 16;
// Reading what is waiting never takes more than this many inputs at once.
constexpr int DrainLimit = 4096;
constexpr std::uint8_t ExitBreak = 255;
constexpr std::uint8_t ExitNoTerminal = 3;

constexpr int PcColours = 16;
constexpr int PcBackgrounds = 8;
constexpr std::uint8_t BrightBit = 0x08;
constexpr std::uint8_t ColourBits = 0x07;
constexpr std::uint8_t ForegroundBits = 0x0F;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t PcBlack = 0;
constexpr std::uint8_t PlainAttribute = 7;  // light grey on black, printed in the terminal's own colours

// Curses numbers red 1 and blue 4, the PC blue 1 and red 4.
constexpr std::array<short, 8> CursesColourOfPc = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A key that ncurses should report for Ctrl+PgUp and Ctrl+PgDn where terminfo does not name them; far
// above the codes ncurses hands out itself.
constexpr int OwnCtrlPgUpCode = KEY_MAX + 0x400;
constexpr int OwnCtrlPgDnCode = KEY_MAX + 0x401;
constexpr const char* XtermCtrlPgUp = "\033[5;5~";
constexpr const char* XtermCtrlPgDn = "\033[6;5~";

// Home and End as VT220s and xterms send them, for a terminal that runs under another TERM than its own
// (an xterm TERM inside a multiplexer is common).
struct AlternateKey {
    const char* Sequence;
    int Code;
};
constexpr std::array<AlternateKey, 6> AlternateKeys = {{{"\033[1~", KEY_HOME},
                                                        {"\033[4~", KEY_END},
                                                        {"\033[H", KEY_HOME},
                                                        {"\033[F", KEY_END},
                                                        {"\033OH", KEY_HOME},
                                                        {"\033OF", KEY_END}}};

constexpr const char* TooSmallNotice = "Please make the terminal at least 80 x 25 characters.";
constexpr const char* NoTerminalReport = "Cartsel: this terminal cannot be used (is TERM right?)";

enum class ColourMode { Sixteen, EightBold, Monochrome };

using Sequence = Text<48>;

constexpr int Cp437Bytes = 256;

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
    RuntimeKeyCodes Codes;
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

    std::array<RawKey, KeyBufferCapacity> Keys{};
    std::size_t KeyHead = 0;
    std::size_t KeyCount = 0;
    int QuickFailures = 0;

    // Colour sequences of this terminal, kept for printing the final screen once ncurses has ended.
    std::array<Sequence, PcColours> ForegroundSequences{};
    std::array<Sequence, PcBackgrounds> BackgroundSequences{};
    Sequence ResetSequence;
    Sequence BoldSequence;

    struct sigaction OldInterrupt = {};
    struct sigaction OldTerminate = {};
    struct sigaction OldHangup = {};
};

TerminalState Terminal;

// Set by the signal handlers, read by the console at its next key read or screen write.
volatile sig_atomic_t BreakSeen = 0;
volatile sig_atomic_t HangupSeen = 0;

void OnBreakSignal(int signalNumber) {
    if (signalNumber == SIGHUP) HangupSeen = 1;
    BreakSeen = 1;
}

long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * NanosecondsPerSecond + now.tv_nsec;
}

bool Usable(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<char*>(-1);
}

Sequence Capability(const char* name) {
    const char* value = tigetstr(name);
    return Usable(value) ? Sequence(value) : Sequence();
}

Sequence ColourSequence(const char* name, int colour) {
    const char* format = tigetstr(name);
    if (!Usable(format)) return Sequence();
    const char* value = tiparm(format, colour);
    return value != nullptr ? Sequence(value) : Sequence();
}

short CursesColour(std::uint8_t pcColour) {
    const short base = CursesColourOfPc[pcColour & ColourBits];
    return static_cast<short>((pcColour & BrightBit) != 0 ? base + BrightBit : base);
}

// Pair numbers start at 1: pair 0 means the terminal's own default colours, and every cell is painted.
int PairNumber(int foreground, int background) {
    if (Terminal.Colours == ColourMode::Sixteen) return 1 + background * PcColours + foreground;
    return 1 + background * PcBackgrounds + (foreground & ColourBits);
}

void SetUpColours() {
    Terminal.Colours = ColourMode::Monochrome;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= PcColours && COLOR_PAIRS > PcColours * PcBackgrounds) {
        Terminal.Colours = ColourMode::Sixteen;
    } else if (COLORS >= PcBackgrounds) {
        Terminal.Colours = ColourMode::EightBold;
    } else {
        return;
    }
    const int foregrounds = Terminal.Colours == ColourMode::Sixteen ? PcColours : PcBackgrounds;
    for (int background = 0; background < PcBackgrounds; ++background) {
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            const int pair = PairNumber(foreground, background);
            if (pair < COLOR_PAIRS) {
                init_pair(static_cast<short>(pair), CursesColour(static_cast<std::uint8_t>(foreground)),
                          CursesColour(static_cast<std::uint8_t>(background)));
            }
        }
    }
}

void KeepColourSequences() {
    Terminal.ResetSequence = Capability("sgr0");
    Terminal.BoldSequence = Capability("bold");
    for (int colour = 0; colour < PcColours; ++colour) {
        const auto pc = static_cast<std::uint8_t>(colour);
        const int terminalColour =
            Terminal.Colours == ColourMode::Sixteen ? CursesColour(pc) : CursesColour(pc & ColourBits);
        Terminal.ForegroundSequences[colour] =
            Terminal.Colours == ColourMode::Monochrome ? Sequence() : ColourSequence("setaf", terminalColour);
        if (colour < PcBackgrounds) {
            Terminal.BackgroundSequences[colour] = Terminal.Colours == ColourMode::Monochrome
                                                       ? Sequence()
                                                       : ColourSequence("setab", terminalColour);
        }
    }
}

// The code ncurses gives a key named by a terminfo extension, or one of our own for the xterm sequence.
int RuntimeKeyCode(const char* capability, const char* xtermSequence, int ownCode) {
    const char* sequence = tigetstr(capability);
    if (Usable(sequence) && sequence[0] != '\0') {
        const int code = key_defined(sequence);
        if (code > 0) return code;
    } else {
        sequence = xtermSequence;
        const int code = key_defined(sequence);
        if (code > 0) return code;
    }
    if (define_key(sequence, ownCode) == ERR) return -1;
    return ownCode;
}

// Needs the terminal set up: the line-drawing characters come from its terminfo entry.
void ChooseCharacters() {
    for (int byte = 0; byte < Cp437Bytes; ++byte) {
        const auto character = static_cast<std::uint8_t>(byte);
        const Cp437Substitute substitute = Cp437SubstituteOf(character);
        ShownCharacter& shown = Terminal.Characters[byte];
        shown.GlyphPrintable = Cp437GlyphInLocale(character);
        shown.LookAlike = substitute.LookAlike;
        shown.Attributes = A_NORMAL;
        if (shown.GlyphPrintable) {
            shown.Character = static_cast<wchar_t>(Cp437Glyph(character));
        } else if (substitute.LineDrawing != 0) {
            // Without the character in its set, ncurses gives an ASCII stand-in of its own here.
            const chtype lineDrawing = NCURSES_ACS(substitute.LineDrawing);
            shown.Character = static_cast<wchar_t>(lineDrawing & A_CHARTEXT);
            shown.Attributes = lineDrawing & (A_ATTRIBUTES & ~A_COLOR);
        } else {
            shown.Character = static_cast<wchar_t>(substitute.LookAlike);
        }
    }
}

void InstallSignals() {
    struct sigaction action = {};
    action.sa_handler = OnBreakSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read comes back at once
    sigaction(SIGINT, &action, &Terminal.OldInterrupt);
    sigaction(SIGTERM, &action, &Terminal.OldTerminate);
    sigaction(SIGHUP, &action, &Terminal.OldHangup);
}

void RestoreSignals() {
    sigaction(SIGINT, &Terminal.OldInterrupt, nullptr);
    sigaction(SIGTERM, &Terminal.OldTerminate, nullptr);
    sigaction(SIGHUP, &Terminal.OldHangup, nullptr);
}

// ---- Showing screen memory ----------------------------------------------------------------------------

bool TerminalTooSmall() {
    return LINES < ScreenRows || COLS < ScreenColumns;
}

void MakeCell(const ScreenCell& source, cchar_t& cell) {
    const std::uint8_t foreground = source.Attribute & ForegroundBits;
    const std::uint8_t background = (source.Attribute >> BackgroundShift) & ColourBits;
    const ShownCharacter& shown = Terminal.Characters[source.Character];
    wchar_t glyph = shown.Character;
    attr_t attributes = shown.Attributes;
    int pair = 0;
    switch (Terminal.Colours) {
        case ColourMode::Sixteen:
            pair = PairNumber(foreground, background);
            break;
        case ColourMode::EightBold:
            if ((foreground & BrightBit) != 0) attributes |= A_BOLD;
            pair = PairNumber(foreground, background);
            if (pair >= COLOR_PAIRS) {
                // The terminal has one pair too few: light grey on light grey. Plain, it shows nothing
                // but the background; bright, its text is shown in black.
                pair = PairNumber(PcBlack, background);
                if ((foreground & BrightBit) == 0) {
                    glyph = L' ';
                    attributes &= ~A_ALTCHARSET;
                }
            }
            break;
        case ColourMode::Monochrome:
            if ((foreground & BrightBit) != 0) attributes |= A_BOLD;
            if (background != PcBlack) attributes |= A_REVERSE;
            break;
    }
    const wchar_t text[2] = {glyph, L'\0'};
    setcchar(&cell, text, attributes, static_cast<short>(pair), nullptr);
}

void DrawRow(int row) {
    std::array<cchar_t, ScreenColumns> cells{};
    for (int column = 1; column <= ScreenColumns; ++column)
        MakeCell(CellAt(column, row), cells[column - 1]);
    mvwadd_wchnstr(stdscr, row - 1, 0, cells.data(), ScreenColumns);
}

bool RowChanged(int row) {
    const std::size_t first = static_cast<std::size_t>((row - 1) * ScreenColumns);
    for (std::size_t cell = first; cell < first + ScreenColumns; ++cell) {
        if (ScreenMemory[cell].Character != Terminal.Shown[cell].Character ||
            ScreenMemory[cell].Attribute != Terminal.Shown[cell].Attribute) {
            return true;
        }
    }
    return false;
}

void ShowNotice() {
    if (!Terminal.NoticeShown) {
        werase(stdscr);
        mvwaddnstr(stdscr, 0, 0, TooSmallNotice, COLS);
        Terminal.NoticeShown = true;
        Terminal.ShownValid = false;
    }
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

// Hands ncurses the rows that changed; ncurses sends the terminal only the cells that differ.
void Present() {
    if (!Terminal.Active) return;
    Terminal.Dirty = false;
    if (TerminalTooSmall()) {
        ShowNotice();
        return;
    }
    if (Terminal.NoticeShown) {
        werase(stdscr);
        Terminal.NoticeShown = false;
        Terminal.ShownValid = false;
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        if (!Terminal.ShownValid || RowChanged(row)) DrawRow(row);
    }
    Terminal.Shown = ScreenMemory;
    Terminal.ShownValid = true;
    wmove(stdscr, Terminal.CursorRow - 1, Terminal.CursorColumn - 1);
    curs_set(Terminal.CursorVisible ? 1 : 0);
    wnoutrefresh(stdscr);
    doupdate();
}

void MarkDirty() {
    if (!Terminal.Dirty) {
        Terminal.Dirty = true;
        Terminal.DirtySince = Now();
    }
}

void OnResize() {
    // ncurses has resized its windows already; the whole picture (or the notice) is drawn anew.
    clearok(curscr, TRUE);
    Terminal.ShownValid = false;
    Terminal.NoticeShown = false;
    MarkDirty();
}

// ---- Reading keys -------------------------------------------------------------------------------------

void PushKey(const RawKey& key) {
    // A full buffer drops the key, as the BIOS does (it beeps).
    if (Terminal.KeyCount == KeyBufferCapacity) return;
    Terminal.Keys[(Terminal.KeyHead + Terminal.KeyCount) % KeyBufferCapacity] = key;
    ++Terminal.KeyCount;
}

RawKey PopKey() {
    const RawKey key = Terminal.Keys[Terminal.KeyHead];
    Terminal.KeyHead = (Terminal.KeyHead + 1) % KeyBufferCapacity;
    --Terminal.KeyCount;
    return key;
}

// One input from ncurses within waitMs (0: only what is there already).
bool ReadInput(int waitMs, TerminalInput& input) {
    wtimeout(stdscr, waitMs);
    const long started = Now();
    wint_t value = 0;
    const int status = wget_wch(stdscr, &value);
    if (status == ERR) {
        if (waitMs > 0 && Now() - started < waitMs * NanosecondsPerMs / 2) {
            if (++Terminal.QuickFailures >= QuickFailureLimit) {
                HangupSeen = 1;
                BreakSeen = 1;
            }
        } else {
            Terminal.QuickFailures = 0;
        }
        return false;
    }
    Terminal.QuickFailures = 0;
    input = TerminalInput{status == KEY_CODE_YES, static_cast<std::uint32_t>(value)};
    return true;
}

void HandleInput(TerminalInput input) {
    for (;;) {
        if (input.IsKeyCode && input.Value == static_cast<std::uint32_t>(KEY_RESIZE)) {
            OnResize();
            return;
        }
        RawKey key;
        if (!DecodeKey(input, Terminal.Codes, key)) return;
        if (key.Character == CharCtrlC) {
            // In raw mode Ctrl+C is a key; to the program it is Ctrl+Break.
            BreakSeen = 1;
            return;
        }
        if (key.Character != CharEsc) {
            PushKey(key);
            return;
        }
        TerminalInput following;
        if (!ReadInput(0, following)) {
            PushKey(key);
            return;
        }
        RawKey alt;
        if (DecodeAltKey(following, alt)) {
            PushKey(alt);
            return;
        }
        PushKey(key);
        input = following;
    }
}

// Takes in what the terminal has sent already, without waiting.
void DrainInput() {
    TerminalInput input;
    for (int i = 0; i < DrainLimit && ReadInput(0, input); ++i)
        HandleInput(input);
    Terminal.LastPoll = Now();
}

[[noreturn]] void EndByBreak() {
    ExitProgram(ExitBreak);
}

void CheckBreakFlag() {
    if (BreakSeen != 0) EndByBreak();
}

// ---- The final screen on the normal screen --------------------------------------------------------------

bool BlankCell(const ScreenCell& cell) {
    const bool blankGlyph = cell.Character == ' ' || cell.Character == 0 || cell.Character == 0xFF;
    return blankGlyph && ((cell.Attribute >> BackgroundShift) & ColourBits) == PcBlack;
}

int LastColumnShown(int row) {
    for (int column = ScreenColumns; column >= 1; --column) {
        if (!BlankCell(CellAt(column, row))) return column;
    }
    return 0;
}

void PrintAttribute(std::uint8_t attribute) {
    std::fputs(Terminal.ResetSequence.Data(), stdout);
    if (attribute == PlainAttribute || Terminal.Colours == ColourMode::Monochrome) return;
    const std::uint8_t foreground = attribute & ForegroundBits;
    if (Terminal.Colours == ColourMode::EightBold && (foreground & BrightBit) != 0) {
        std::fputs(Terminal.BoldSequence.Data(), stdout);
    }
    std::fputs(Terminal.ForegroundSequences[foreground].Data(), stdout);
    std::fputs(Terminal.BackgroundSequences[(attribute >> BackgroundShift) & ColourBits].Data(), stdout);
}

// The line-drawing set is a curses matter; on the normal screen a frame is printed in look-alikes.
void PrintGlyph(std::uint8_t character) {
    const ShownCharacter& shown = Terminal.Characters[character];
    if (!shown.GlyphPrintable) {
        std::fputc(shown.LookAlike, stdout);
        return;
    }
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t state{};
    const std::size_t length =
        std::wcrtomb(bytes.data(), static_cast<wchar_t>(Cp437Glyph(character)), &state);
    if (length == static_cast<std::size_t>(-1)) {
        std::fputc('?', stdout);
    } else {
        std::fwrite(bytes.data(), 1, length, stdout);
    }
}

// As on DOS, where the text stays on the screen when a program ends.
void PrintFinalScreen() {
    int lastRow = 0;
    for (int row = ScreenRows; row >= 1 && lastRow == 0; --row) {
        if (LastColumnShown(row) > 0) lastRow = row;
    }
    for (int row = 1; row <= lastRow; ++row) {
        const int lastColumn = LastColumnShown(row);
        int attribute = -1;
        for (int column = 1; column <= lastColumn; ++column) {
            const ScreenCell& cell = CellAt(column, row);
            if (cell.Attribute != attribute) {
                PrintAttribute(cell.Attribute);
                attribute = cell.Attribute;
            }
            PrintGlyph(cell.Character);
        }
        if (attribute != -1) std::fputs(Terminal.ResetSequence.Data(), stdout);
        std::fputc('\n', stdout);
    }
}

// The report may name a path from the disk; its control bytes must not reach the terminal as commands.
void PrintReport(const Text<TextLimit>& report) {
    std::fflush(stdout);
    for (std::size_t i = 0; i < report.Length(); ++i) {
        const std::uint8_t byte = report.Byte(i);
        std::fputc(byte < ' ' || byte == 0x7F ? '?' : byte, stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void HostConsoleStart() {
    ScreenMemory.fill(ScreenCell{});
    Terminal.Ended = false;
    Terminal.KeyCount = 0;
    Terminal.ShownValid = false;
    Terminal.NoticeShown = false;
    Terminal.Dirty = true;
    Terminal.DirtySince = Now();
    Terminal.CursorColumn = 1;
    Terminal.CursorRow = 1;
    Terminal.CursorVisible = true;
    if (Terminal.Active) return;

    std::setlocale(LC_ALL, "");
    // newterm, unlike initscr, comes back when the terminal is unknown, so the run can end properly.
    Terminal.Screen = newterm(nullptr, stdout, stdin);
    if (Terminal.Screen == nullptr) throw EndOfRun{ExitNoTerminal, Text<TextLimit>(NoTerminalReport)};
    set_term(Terminal.Screen);
    Terminal.Active = true;
    raw();
    nonl();
    noecho();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(EscapeDelayMs);
    SetUpColours();
    KeepColourSequences();
    ChooseCharacters();
    const char* exitAlternate = tigetstr("rmcup");
    Terminal.HasAlternateScreen = Usable(exitAlternate) && exitAlternate[0] != '\0';
    Terminal.Codes.CtrlPgUp = RuntimeKeyCode("kPRV5", XtermCtrlPgUp, OwnCtrlPgUpCode);
    Terminal.Codes.CtrlPgDn = RuntimeKeyCode("kNXT5", XtermCtrlPgDn, OwnCtrlPgDnCode);
    for (const AlternateKey& alternate : AlternateKeys) {
        if (key_defined(alternate.Sequence) == 0) define_key(alternate.Sequence, alternate.Code);
    }
    // ncurses' own SIGINT handler would end the process with exit code 1; ours only raises the flag.
    BreakSeen = 0;
    HangupSeen = 0;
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
        delscreen(Terminal.Screen);
        Terminal.Screen = nullptr;
        Terminal.Active = false;
        RestoreSignals();
        if (!hangup && Terminal.HasAlternateScreen) PrintFinalScreen();
        std::fflush(stdout);
    }
    if (!hangup && !report.Empty()) PrintReport(report);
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
    for (;;) {
        CheckBreakFlag();
        if (Terminal.KeyCount > 0) return PopKey();
        if (Terminal.Dirty) Present();
        TerminalInput input;
        if (ReadInput(KeyPollMs, input)) HandleInput(input);
    }
}

void HostFlushKeyboard() {
    if (!Terminal.Active) return;
    // Read out what is waiting first, so that a Ctrl+C among it is not lost.
    DrainInput();
    Terminal.KeyCount = 0;
    flushinp();
}

void HostCheckBreak() {
    if (!Terminal.Active) return;
    CheckBreakFlag();
    if (Now() - Terminal.LastPoll >= RefreshIntervalNs) {
        DrainInput();
        CheckBreakFlag();
    }
}
