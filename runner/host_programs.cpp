// Programs and batch files found by their DOS names through the host's one DOS path mapping, and
// started with fork and exec.
#include "runner/host_programs.h"
#include "common/text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "host/host_path.h"

namespace {

// The largest value an exit status can carry. It caps the statuses made from signals and is also
// what the child exits with when exec fails.
constexpr int HighestStatus = 255;
constexpr int SignalStatusBase = 128;

// A drive letter alone counts as a directory, so "C:PROG" is looked up only where it points, just
// like "BIN\PROG". Search relies on this to skip the search places.
bool HasDirectory(std::string_view dosName) {
    if (dosName.size() >= 2 && dosName[1] == ':') return true;
    return dosName.find_first_of("\\/") != std::string_view::npos;
}

// The extension of the last component, without its dot; empty when there is none.
std::string_view Extension(std::string_view dosName) {
    const std::size_t lastSeparator = dosName.find_last_of("\\/:");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    const std::size_t dot = dosName.rfind('.');
    // A dot left of the last component belongs to a directory: in "A.B\PROG" the dot is at 1 and
    // the name starts at 4, so the extension is empty. A name ending in a dot gives an empty
    // extension too.
    if (dot == std::string_view::npos || dot < nameStart) return {};
    return dosName.substr(dot + 1);
}

// Needs a last component with a dot in it, because one character is taken off for the dot:
// "PROG.EXE" keeps 8 - 3 - 1 = 4 characters. FindProgram therefore compares the extension before
// calling this.
std::string_view WithoutExtension(std::string_view dosName) {
    const std::string_view extension = Extension(dosName);
    return dosName.substr(0, dosName.size() - extension.size() - 1);
}

// MapDosPath reports success as 0. The path is copied out because the HostPath buffer ends with
// this call.
std::optional<std::string> MappedPath(std::string_view dosPath) {
    HostPath hostPath;
    if (MapDosPath(dosPath, hostPath) != 0) return std::nullopt;
    return std::string(hostPath.CStr(), hostPath.Length);
}

// The regular-file test is needed because directories usually carry the execute bit as well and
// would pass the access check alone.
bool IsExecutableFile(const std::string& hostPath) {
    struct stat status = {};
    return stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(hostPath.c_str(), X_OK) == 0;
}

// Batch files are read and not executed by the host, so read permission is enough here.
bool IsReadableFile(const std::string& hostPath) {
    struct stat status = {};
    return stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(hostPath.c_str(), R_OK) == 0;
}

// The directories to search in order; "" is the current directory.
std::vector<std::string> SearchDirectories(const SearchPlaces& places) {
    std::vector<std::string> directories{""};
    if (!places.BatchDirectory.empty()) directories.push_back(places.BatchDirectory);
    std::size_t start = 0;
    // The "<=" keeps an empty entry after a trailing colon: "/a:" gives "/a" and then "", which
    // Search takes as the current directory. An empty search path adds no entry at all.
    while (!places.SearchPath.empty() && start <= places.SearchPath.size()) {
        std::size_t end = places.SearchPath.find(':', start);
        if (end == std::string::npos) end = places.SearchPath.size();
        directories.push_back(places.SearchPath.substr(start, end - start));
        start = end + 1;
    }
    return directories;
}

// Returns the first acceptable file. All candidates are tried in one directory before the next
// directory is looked at, so an alternative spelling nearby wins over the exact name further on.
// Only the first candidate is tested for a directory, as the callers derive the others from it.
template <typename Acceptable>
std::optional<std::string> Search(const std::vector<std::string>& candidates, const SearchPlaces& places,
                                  Acceptable acceptable) {
    const bool fromDirectory = !candidates.empty() && HasDirectory(candidates.front());
    const std::vector<std::string> directories =
        fromDirectory ? std::vector<std::string>{""} : SearchDirectories(places);
    for (const std::string& directory : directories) {
        for (const std::string& candidate : candidates) {
            const std::string dosPath = directory.empty() ? candidate : directory + "/" + candidate;
            const std::optional<std::string> hostPath = MappedPath(dosPath);
            if (hostPath && acceptable(*hostPath)) return hostPath;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FindProgram(std::string_view dosName, const SearchPlaces& places) {
    if (dosName.empty()) return std::nullopt;
    std::vector<std::string> candidates{std::string(dosName)};
    const std::string_view extension = Extension(dosName);
    // "Cartsel.Exe" is tried first as written and then as "Cartsel". A bare ".EXE" gets no second
    // candidate, since nothing would be left of the name.
    if ((EqualNoCase(extension, "EXE") || EqualNoCase(extension, "COM")) &&
        WithoutExtension(dosName).size() > 0)
        candidates.emplace_back(WithoutExtension(dosName));
    return Search(candidates, places, IsExecutableFile);
}

std::optional<std::string> FindBatchFile(std::string_view dosName, const SearchPlaces& places) {
    if (dosName.empty()) return std::nullopt;
    std::vector<std::string> candidates{std::string(dosName)};
    if (Extension(dosName).empty()) candidates.push_back(std::string(dosName) + ".BAT");
    return Search(candidates, places, IsReadableFile);
}

// Unlike the two finders this searches nowhere and accepts any kind of file, directories included.
// The stat call is what turns a mapped path into an existing one.
std::optional<std::string> ExistingHostPath(std::string_view dosPath) {
    if (dosPath.empty()) return std::nullopt;
    std::optional<std::string> hostPath = MappedPath(dosPath);
    struct stat status = {};
    if (!hostPath || stat(hostPath->c_str(), &status) != 0) return std::nullopt;
    return hostPath;
}

ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // execv takes non-const pointers but leaves the strings alone. The array only borrows them
    // from hostPath and arguments, and it is built before the fork so that the child has nothing
    // to allocate.
    argv.push_back(const_cast<char*>(hostPath.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // A failed exec is told back through this pipe; a successful one closes it unseen.
    std::array<int, 2> execReport{-1, -1};
    // Close-on-exec is what makes a successful exec visible: it closes the child's write end and
    // the parent reads end of file. Failing here returns "not started" before any signal setting
    // has changed.
    if (pipe2(execReport.data(), O_CLOEXEC) != 0) return {};

    // Like system(3): Ctrl+C and Ctrl+\ are meant for the program in the foreground, not for us, but the
    // program gets them as usual.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt = {};
    struct sigaction oldQuit = {};
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

    const pid_t child = fork();
    if (child == 0) {
        // Ignored signals stay ignored across exec, so without these two calls the program could
        // not be stopped with Ctrl+C.
        sigaction(SIGINT, &oldInterrupt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        execv(hostPath.c_str(), argv.data());
        const int error = errno;
        ssize_t ignored = write(execReport[1], &error, sizeof error);
        (void)ignored;
        // _exit skips the exit handlers and the stdio buffers copied from the parent, whose
        // pending output would otherwise be written twice.
        _exit(HighestStatus);
    }
    // The parent must give up its own write end before reading, or the read below would never see
    // end of file.
    close(execReport[1]);

    ProgramOutcome outcome;
    if (child > 0) {
        int error = 0;
        ssize_t got = 0;
        // Blocks until exec has either succeeded (0 bytes) or reported its errno, and starts again
        // when a signal interrupts it.
        do {
            got = read(execReport[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        int status = 0;
        pid_t waited = 0;
        // The child is waited for even after a failed exec, so that it does not remain as a
        // zombie.
        do {
            waited = waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (got <= 0 && waited == child) {
            outcome.Started = true;
            if (WIFEXITED(status)) {
                outcome.Status = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                // A program ended by SIGINT, signal 2, gives 128 + 2 = 130, as shells report it.
                const int signalStatus = SignalStatusBase + WTERMSIG(status);
                outcome.Status = signalStatus > HighestStatus ? HighestStatus : signalStatus;
            }
        }
    }
    // A failed fork arrives here too, with the outcome still "not started", so the pipe and the
    // signal settings are put back on that path as well.
    close(execReport[0]);
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return outcome;
}
