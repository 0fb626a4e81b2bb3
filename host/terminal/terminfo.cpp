// The terminfo calls that need term.h, kept in this one file: its capability names are macros that would
// take the place of ordinary words (lines, columns) in any file that included it.
#include <string>

#include "host/terminal/curses_api.h"

// After every other include, for the reason above.
#include <term.h>

namespace {

std::string* Collected = nullptr;

int Collect(int c) {
    Collected->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

bool LoadTerminfoEntry(int descriptor) {
    // With a place for the error, setupterm reports an unknown TERM instead of ending the process.
    int error = 0;
    return setupterm(nullptr, descriptor, &error) == OK;
}

std::string PaddedCapability(const char* name) {
    const char* value = TerminfoString(name);
    std::string text;
    if (value == nullptr) return text;
    Collected = &text;
    tputs(value, 1, Collect);
    Collected = nullptr;
    return text;
}
