// Where the host's two halves meet: both programs start from the running executable, the menu accepts
// only the programs the runner's launch will find, and the runner maps the typed words as the menu does.
// The only file behind both doors; the menu's services and the runner's know nothing of each other.
#include <cstdlib>
#include <string>

#include "host/dos.h"
#include "host/process.h"

void SetCommandLineFromMain(int argc, const char* const* argv) {
    SetCommandLine(RunningExecutable(argc > 0 ? argv[0] : nullptr), argc - 1, argv + 1);
}

bool ProgramOnSearchPath(std::string_view name) {
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return false;
    const char* searchPath = std::getenv("PATH");
    // The runner's own search, so that the menu accepts exactly the programs the launch will find.
    const SearchPlaces places{"", searchPath != nullptr ? searchPath : ""};
    return FindProgram(name, places).HostPath.has_value();
}

void SetTypedWords(int wordCount, const char* const* words) {
    // The menu's own start of a run, which also forgets every listing and binding of the one before; the
    // runner has no use for the words as parameters.
    SetCommandLine("", wordCount, words);
}
