// The runner's use of its terminal's own strings: Cls clears the screen the way this terminal does it,
// through its terminfo entry, without taking the terminal over as the menu's curses does.
#include <unistd.h>

#include <cstdio>

#include "host/process.h"
#include "host/terminal/curses_api.h"

// After every other include: its capability names are macros.
#include <term.h>

namespace {

enum class TerminalEntry { NotLookedUp, Known, Unknown };
TerminalEntry Entry = TerminalEntry::NotLookedUp;

bool TerminalEntryKnown() {
    if (Entry == TerminalEntry::NotLookedUp) {
        // With a place for the error, setupterm reports an unknown TERM instead of ending the process. It
        // reads the terminal's modes but changes none.
        int error = 0;
        Entry =
            setupterm(nullptr, STDOUT_FILENO, &error) == OK ? TerminalEntry::Known : TerminalEntry::Unknown;
    }
    return Entry == TerminalEntry::Known;
}

}  // namespace

void ClearTerminal() {
    if (!StandardOutputIsTerminal() || !TerminalEntryKnown()) return;
    const char* clear = tigetstr("clear");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how tigetstr says "cancelled"
    if (clear == nullptr || clear == reinterpret_cast<char*>(-1)) return;
    // putp honours the padding the entry asks for ("$<50>" is a delay, never text); what it wrote goes out
    // before anything the runner writes next.
    std::fflush(stdout);
    putp(clear);
    std::fflush(stdout);
}
