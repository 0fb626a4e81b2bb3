// Programs and batch files found by their DOS names through the host's one DOS path mapping, and batch
// files read only when they may be trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "common/text.h"
#include "host/posix/endable_call.h"
#include "host/posix/host_path.h"
#include "host/process.h"

namespace {

constexpr std::size_t ReadChunk = 4096;

bool HasDirectory(std::string_view dosName) {
    if (dosName.size() >= 2 && dosName[1] == ':') return true;
    return dosName.find_first_of("\\/") != std::string_view::npos;
}

// The extension of the last component, without its dot; empty when there is none.
std::string_view Extension(std::string_view dosName) {
    const std::size_t lastSeparator = dosName.find_last_of("\\/:");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    const std::size_t dot = dosName.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart) return {};
    return dosName.substr(dot + 1);
}

std::string_view WithoutExtension(std::string_view dosName) {
    const std::string_view extension = Extension(dosName);
    return dosName.substr(0, dosName.size() - extension.size() - 1);
}

// The one place where the runner's DOS names meet the host's mapping. It looks afresh every time: the
// menu and the games change the directories between two statements, and the runner never keeps a name.
std::optional<std::string> MappedPath(std::string_view dosPath) {
    return HostPathOf(dosPath);
}

enum class Fit { Yes, Exists, No };

Fit ExecutableFile(const std::string& hostPath) {
    struct stat status = {};
    if (stat(hostPath.c_str(), &status) != 0) return Fit::No;
    return S_ISREG(status.st_mode) && access(hostPath.c_str(), X_OK) == 0 ? Fit::Yes : Fit::Exists;
}

// A name with the batch extension is the batch file whatever it is, so that its reader can refuse a link,
// a pipe or a directory, rather than a program of the same name being looked for.
Fit BatchFile(const std::string& hostPath) {
    struct stat status = {};
    if (lstat(hostPath.c_str(), &status) != 0) return Fit::No;
    if (S_ISREG(status.st_mode)) return Fit::Yes;
    return EqualNoCase(Extension(hostPath), "BAT") ? Fit::Yes : Fit::Exists;
}

// The directories of PATH. Empty and relative ones stand for the current directory or lie below it, so
// they are left out.
void AddSearchPath(const std::string& searchPath, std::vector<std::string>& directories) {
    std::size_t start = 0;
    while (!searchPath.empty() && start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        if (end > start && searchPath[start] == '/')
            directories.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
}

struct SearchResult {
    std::optional<std::string> HostPath;
    bool SawUnfit = false;  // a file of that name was there but could not be used
};

// "" among the directories means the name as it is, relative to the current directory.
template <typename Acceptable>
SearchResult Search(const std::vector<std::string>& candidates, const std::vector<std::string>& directories,
                    Acceptable acceptable) {
    SearchResult result;
    for (const std::string& directory : directories) {
        for (const std::string& candidate : candidates) {
            std::string dosPath = directory;
            if (!dosPath.empty()) dosPath += '/';
            dosPath += candidate;
            const std::optional<std::string> hostPath = MappedPath(dosPath);
            if (!hostPath) continue;
            const Fit fit = acceptable(*hostPath);
            if (fit == Fit::Yes) {
                result.HostPath = hostPath;
                return result;
            }
            if (fit == Fit::Exists) result.SawUnfit = true;
        }
    }
    return result;
}

}  // namespace

FoundProgram FindProgram(std::string_view dosName, const SearchPlaces& places) {
    FoundProgram found;
    found.Problem = std::strerror(ENOENT);
    if (dosName.empty()) return found;
    std::vector<std::string> candidates{std::string(dosName)};
    const std::string_view extension = Extension(dosName);
    if ((EqualNoCase(extension, "EXE") || EqualNoCase(extension, "COM")) &&
        !WithoutExtension(dosName).empty())
        candidates.emplace_back(WithoutExtension(dosName));
    std::vector<std::string> directories;
    if (HasDirectory(dosName)) {
        directories.emplace_back();
    } else {
        // The current directory as a batch file's own is the name as it is.
        if (!places.BatchDirectory.empty())
            directories.push_back(places.BatchDirectory == "." ? "" : places.BatchDirectory);
        AddSearchPath(places.SearchPath, directories);
    }
    const SearchResult result = Search(candidates, directories, ExecutableFile);
    found.HostPath = result.HostPath;
    if (result.SawUnfit) found.Problem = std::strerror(EACCES);
    return found;
}

std::optional<std::string> FindBatchFile(std::string_view dosName, const SearchPlaces& places) {
    if (dosName.empty()) return std::nullopt;
    std::vector<std::string> candidates{std::string(dosName)};
    if (Extension(dosName).empty()) candidates.push_back(std::string(dosName) + ".BAT");
    std::vector<std::string> directories{""};
    if (!HasDirectory(dosName)) {
        if (!places.BatchDirectory.empty() && places.BatchDirectory != ".")
            directories.push_back(places.BatchDirectory);
        AddSearchPath(places.SearchPath, directories);
    }
    return Search(candidates, directories, BatchFile).HostPath;
}

std::optional<std::string> ExistingHostPath(std::string_view dosPath) {
    if (dosPath.empty()) return std::nullopt;
    std::optional<std::string> hostPath = MappedPath(dosPath);
    struct stat status = {};
    if (!hostPath || stat(hostPath->c_str(), &status) != 0) return std::nullopt;
    return hostPath;
}

BatchFileText ReadBatchFile(const std::string& hostPath) {
    // A folder on a file system that stops answering must not make the runner deaf to the user's end.
    const EndableFileCall endable;
    BatchFileText text;
    // Never through a link, and never waiting for a writer when the name is a pipe: what is opened is
    // looked at before a byte of it is read.
    const int descriptor = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        text.Problem = errno == ELOOP ? BatchFileProblem::SymbolicLink : BatchFileProblem::Missing;
        text.Reason = std::strerror(errno);
        return text;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        text.Problem = BatchFileProblem::Unreadable;
        text.Reason = std::strerror(errno);
    } else {
        text.Owner = status.st_uid;
        text.Mode = status.st_mode & 07777;
        if (!S_ISREG(status.st_mode)) {
            text.Problem = BatchFileProblem::NotRegularFile;
        } else if (status.st_uid != geteuid() && status.st_uid != 0) {
            text.Problem = BatchFileProblem::ForeignOwner;
        } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            text.Problem = BatchFileProblem::WritableByOthers;
        }
    }
    if (text.Problem == BatchFileProblem::None) {
        std::array<char, ReadChunk> chunk{};
        for (;;) {
            const ssize_t got = read(descriptor, chunk.data(), chunk.size());
            if (got > 0) {
                text.Bytes.append(chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                text.Problem = BatchFileProblem::Unreadable;
                text.Reason = std::strerror(errno);
                text.Bytes.clear();
                break;
            }
        }
    }
    close(descriptor);
    return text;
}
