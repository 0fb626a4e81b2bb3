// The runner's terminal strings: Cls as this terminal clears, and what undoes a program that died (the
// alternate screen it entered, the cursor it hid). Taken from terminfo with the padding the terminal asks
// for, so that "$<5>" is a delay and never text.
#include "host/terminal/runner_terminal.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "host/process.h"
#include "host/terminal/curses_api.h"

// After every other include: its capability names are macros.
#include <term.h>

namespace {

// The descriptor whose terminal entry is loaded, -1 before the first look; an unknown TERM is looked up
// once only.
int EntryDescriptor = -1;
bool EntryKnown = false;

bool LoadEntry(int descriptor) {
    if (EntryDescriptor != descriptor) {
        // With a place for the error, setupterm reports an unknown TERM instead of ending the process. It
        // reads the terminal's modes but changes none.
        int error = 0;
        EntryKnown = setupterm(nullptr, descriptor, &error) == OK;
        EntryDescriptor = descriptor;
    }
    return EntryKnown;
}

// The capability's string, or nothing when the entry lacks it or cancels it.
const char* Capability(const char* name) {
    char* value = tigetstr(name);
    return UsableCapability(value) ? value : nullptr;
}

std::string* Output = nullptr;

int Collect(int c) {
    Output->push_back(static_cast<char>(c));
    return c;
}

void AppendCapability(std::string& text, const char* name) {
    const char* value = Capability(name);
    if (value == nullptr) return;
    Output = &text;
    tputs(value, 1, Collect);
    Output = nullptr;
}

}  // namespace

std::string TerminalResetText(int descriptor) {
    if (!LoadEntry(descriptor)) return {};
    std::string text;
    AppendCapability(text, "rmcup");
    AppendCapability(text, "cnorm");
    return text;
}

void ClearTerminal() {
    if (!StandardOutputIsTerminal() || !LoadEntry(STDOUT_FILENO)) return;
    const char* clear = Capability("clear");
    if (clear == nullptr) return;
    // What putp wrote goes out before anything the runner writes next.
    std::fflush(stdout);
    putp(clear);
    std::fflush(stdout);
}
