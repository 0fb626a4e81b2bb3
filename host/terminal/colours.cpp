// The PC's sixteen colours on the terminal: colour pairs for ncurses, colour sequences for after the run.
#include <array>

#include "host/terminal/terminal.h"

namespace {

// Curses numbers red 1 and blue 4, the PC blue 1 and red 4.
constexpr std::array<short, 8> CursesColourOfPc = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short CursesColour(std::uint8_t pcColour) {
    const short base = CursesColourOfPc[pcColour & ColourBits];
    return static_cast<short>((pcColour & BrightBit) != 0 ? base + BrightBit : base);
}

Sequence ColourSequence(const char* name, int colour) {
    const char* format = tigetstr(name);
    if (!UsableCapability(format)) return Sequence();
    return KeptSequence(tiparm(format, colour));
}

}  // namespace

// Pair numbers start at 1: pair 0 means the terminal's own default colours, and every cell is painted.
int PairNumber(int foreground, int background) {
    if (Terminal.Colours == ColourMode::Sixteen) return 1 + background * PcColours + foreground;
    return 1 + background * PcBackgrounds + (foreground & ColourBits);
}

void SetUpColours() {
    Terminal.Colours = ColourMode::Monochrome;
    // Eight colours need a pair for each foreground colour on each background; a terminal with far fewer
    // pairs (hpterm-color, qnx, wy350 have 8) would draw most cells black, and is a monochrome screen
    // instead. One pair too few (pair numbers stop at 63) costs only white on light grey. Such a terminal's
    // colours are never started: where its "original pair" string resets every attribute (xterm-color),
    // ncurses would send it after the reverse and bold of each cell.
    constexpr int EightColourPairs = PcBackgrounds * PcBackgrounds;
    if (!has_colors() || tigetnum("colors") < PcBackgrounds || tigetnum("pairs") < EightColourPairs) return;
    if (start_color() == ERR) return;
    if (COLORS >= PcColours && COLOR_PAIRS > PcColours * PcBackgrounds) {
        Terminal.Colours = ColourMode::Sixteen;
    } else if (COLORS >= PcBackgrounds && COLOR_PAIRS >= EightColourPairs) {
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
    Terminal.ReverseSequence = Capability("rev");
    Terminal.UnderlineSequence = Capability("smul");
    for (int colour = 0; colour < PcColours; ++colour) {
        const auto pc = static_cast<std::uint8_t>(colour);
        const int terminalColour =
            Terminal.Colours == ColourMode::Sixteen ? CursesColour(pc) : CursesColour(pc & ColourBits);
        const auto index = static_cast<std::size_t>(colour);
        Terminal.ForegroundSequences[index] =
            Terminal.Colours == ColourMode::Monochrome ? Sequence() : ColourSequence("setaf", terminalColour);
        if (colour < PcBackgrounds) {
            Terminal.BackgroundSequences[index] = Terminal.Colours == ColourMode::Monochrome
                                                      ? Sequence()
                                                      : ColourSequence("setab", terminalColour);
        }
    }
}
