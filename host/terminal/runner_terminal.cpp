// The runner's terminal strings: Cls as this terminal clears, and what undoes a program that died (the
// alternate screen it entered, the cursor it hid). Taken from terminfo with the padding the terminal asks
// for, so that "$<5>" is a delay and never text.
#include "host/terminal/runner_terminal.h"

#include "host/terminal/curses_api.h"

namespace {

// The descriptor whose terminal entry is loaded, -1 before the first look; an unknown TERM is looked up
// once only.
int EntryDescriptor = -1;
bool EntryKnown = false;

bool LoadEntry(int descriptor) {
    if (EntryDescriptor != descriptor) {
        EntryKnown = LoadTerminfoEntry(descriptor);
        EntryDescriptor = descriptor;
    }
    return EntryKnown;
}

}  // namespace

std::string TerminalResetText(int descriptor) {
    if (!LoadEntry(descriptor)) return {};
    std::string text;
    const std::string leave = PaddedCapability("rmcup");
    // Leaving the alternate screen also puts the cursor where entering it last saved it, even on the
    // normal screen (tmux, and xterm's DECRC): a program that died there would see its last lines
    // overwritten from the top. Entering first saves the cursor where it is; a terminal already in the
    // alternate screen keeps the place it saved when the program entered it.
    if (!leave.empty()) text = PaddedCapability("smcup") + leave;
    text += PaddedCapability("cnorm");
    return text;
}

std::string TerminalClearText(int descriptor) {
    if (!LoadEntry(descriptor)) return {};
    return PaddedCapability("clear");
}
