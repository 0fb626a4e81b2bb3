// The host side of the batch runner: finding programs and batch files by DOS name, and starting them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a program or a batch file is looked for when its name has no directory in it.
struct SearchPlaces {
    std::string BatchDirectory;  // host directory of the batch file being run
    std::string SearchPath;      // host directories separated by ":", as in PATH
};

// The host path of the executable a DOS command name stands for, searched as DOS does: the current
// directory, the batch file's own directory, then every directory of the search path; a name with a
// directory in it is taken from there only. "Cartsel.Exe" also finds "cartsel": on this host a program
// carries no extension.
std::optional<std::string> FindProgram(std::string_view dosName, const SearchPlaces& places);
// The same for a batch file that is called: "TMPBATCH" finds "TmpBatch.Bat" too.
std::optional<std::string> FindBatchFile(std::string_view dosName, const SearchPlaces& places);

// The host path of an existing file or directory the word names as a DOS path, or nothing.
std::optional<std::string> ExistingHostPath(std::string_view dosPath);

struct ProgramOutcome {
    bool Started = false;  // false when the host could not start it at all
    int Status = 0;        // exit code, or 128 + n after signal n, at most 255
};
// Starts the program directly (no shell) with these arguments, waits for it, and gives its exit status.
// The terminal is left as it is: the program owns it while it runs.
ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments);
