// The terminal's own strings that undo what a program that died left behind: the alternate screen it
// entered and the cursor it hid. Taken from terminfo, with the padding the terminal asks for.
#include "host/posix/terminal_reset.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdint>

namespace {

std::string* Output = nullptr;

int Collect(int c) {
    Output->push_back(static_cast<char>(c));
    return c;
}

void Append(std::string& text, const char* capability) {
    char* value = tigetstr(capability);
    // Absent (0) or cancelled (-1) in the entry.
    if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return;
    Output = &text;
    tputs(value, 1, Collect);
    Output = nullptr;
}

}  // namespace

std::string TerminalResetText(int descriptor) {
    int error = 0;
    if (setupterm(nullptr, descriptor, &error) != OK) return {};
    std::string text;
    Append(text, "rmcup");
    Append(text, "cnorm");
    del_curterm(cur_term);
    cur_term = nullptr;
    return text;
}
