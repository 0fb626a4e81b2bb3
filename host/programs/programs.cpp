// Programs and batch files found by their DOS names through the host's one DOS path mapping, and batch
// files read only when they may be trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "host/files/files.h"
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

// The host path a DOS path would have, also when it does not exist: its typed spelling where the user
// typed it, for reports.
std::string SpelledPath(std::string_view dosPath) {
    if (!HasDirectory(dosPath)) return std::string(dosPath);
    HostPath host;
    if (MapDosPath(dosPath, host) == 0) return std::string(host.CStr(), host.Length);
    // A folder on the way is gone too: the typed part at least as typed.
    Text<TextLimit> respelled;
    return std::string(TypedSpelling(dosPath, respelled));
}

enum class Fit { Yes, Exists, No };

Fit ExecutableFile(const std::string& hostPath) {
    struct stat status = {};
    if (stat(hostPath.c_str(), &status) != 0) return Fit::No;
    return S_ISREG(status.st_mode) && access(hostPath.c_str(), X_OK) == 0 ? Fit::Yes : Fit::Exists;
}

// A name with the batch extension is the batch file whatever it is, so that its reader can refuse a link,
// a pipe or a directory, rather than a program of the same name being looked for.
Fit BatchFileFit(const std::string& hostPath) {
    struct stat status = {};
    if (lstat(hostPath.c_str(), &status) != 0) return Fit::No;
    if (S_ISREG(status.st_mode)) return Fit::Yes;
    return EqualNoCase(Extension(hostPath), "BAT") ? Fit::Yes : Fit::Exists;
}

void AddSearchPath(const std::string& searchPath, std::vector<std::string>& directories) {
    const std::vector<std::string> folders = SearchPathFolders(searchPath);
    directories.insert(directories.end(), folders.begin(), folders.end());
}

struct SearchResult {
    std::optional<std::string> HostPath;
    std::optional<std::string> Unfit;  // the first file of that name that was there but could not be used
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
            const std::optional<std::string> hostPath = HostPathOf(dosPath);
            if (!hostPath) continue;
            const Fit fit = acceptable(*hostPath);
            if (fit == Fit::Yes) {
                result.HostPath = hostPath;
                return result;
            }
            if (fit == Fit::Exists && !result.Unfit) result.Unfit = hostPath;
        }
    }
    return result;
}

// The absolute path of a file with the links of its directory resolved, but not a link of its own name:
// the menu and the runner name the same file by different paths ("TmpBatch.Bat", "/home/me/roms/...").
std::optional<std::string> CanonicalName(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : hostPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::array<char, PATH_MAX> resolved{};
    if (realpath(directory.c_str(), resolved.data()) == nullptr) return std::nullopt;
    std::string canonical = resolved.data();
    if (canonical.back() != '/') canonical += '/';
    canonical += name;
    return canonical;
}

// Whether the open file holds exactly the bytes, read through the descriptor that was checked.
BatchFileProblem HoldsExactly(int descriptor, const struct stat& status, std::string_view bytes,
                              std::string& reason) {
    if (static_cast<std::uint64_t>(status.st_size) != bytes.size()) return BatchFileProblem::NotAsWritten;
    std::array<char, ReadChunk> chunk{};
    std::size_t compared = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(compared));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            return BatchFileProblem::Unreadable;
        }
        const auto count = static_cast<std::size_t>(got);
        if (count == 0) break;
        if (count > bytes.size() - compared ||
            bytes.substr(compared, count) != std::string_view(chunk.data(), count))
            return BatchFileProblem::NotAsWritten;
        compared += count;
    }
    return compared == bytes.size() ? BatchFileProblem::None : BatchFileProblem::NotAsWritten;
}

}  // namespace

// Empty and relative entries stand for the current directory or lie below it, so they are left out.
std::vector<std::string> SearchPathFolders(const std::string& searchPath) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (!searchPath.empty() && start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        if (end > start && searchPath[start] == '/') folders.push_back(searchPath.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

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
    if (result.Unfit) found.Problem = std::strerror(EACCES);
    if (result.HostPath) {
        found.Shown = *result.HostPath;
    } else if (result.Unfit) {
        found.Shown = *result.Unfit;
    } else {
        found.Shown = SpelledPath(dosName);
    }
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
    return Search(candidates, directories, BatchFileFit).HostPath;
}

// The runner's DOS names meet the host's mapping here and in the program search: HostPathOf looks
// afresh every time, as the menu and the games change the directories between two statements and the
// runner never keeps a name; it also makes sure the file exists.
std::optional<std::string> ExistingHostPath(std::string_view dosPath) {
    return HostPathOf(dosPath);
}

namespace {

// A file that decides what is run must be the user's own or root's, and no one else may change it.
BatchFileProblem OwnershipProblem(const struct stat& status) {
    if (status.st_uid != geteuid() && status.st_uid != 0) return BatchFileProblem::ForeignOwner;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return BatchFileProblem::WritableByOthers;
    return BatchFileProblem::None;
}

}  // namespace

BatchFile OpenBatchFile(const std::string& hostPath, const std::vector<WrittenFile>& written) {
    // A folder on a file system that stops answering must not make the runner deaf to the user's end.
    const EndableFileCall endable;
    BatchFile file;
    if (const std::optional<std::string> name = CanonicalName(hostPath)) {
        for (std::size_t i = 0; i < written.size() && !file.Written; ++i) {
            if (CanonicalName(written[i].HostPath) == name) file.Written = i;
        }
    }
    // Never through a link, and never waiting for a writer when the name is a pipe: what is opened is
    // looked at before a byte of it is read.
    const int descriptor = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        file.Problem = errno == ELOOP ? BatchFileProblem::SymbolicLink : BatchFileProblem::Missing;
        file.Reason = std::strerror(errno);
        return file;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        file.Problem = BatchFileProblem::Unreadable;
        file.Reason = std::strerror(errno);
    } else {
        file.Owner = status.st_uid;
        file.Mode = status.st_mode & 07777;
        if (!S_ISREG(status.st_mode)) {
            file.Problem = BatchFileProblem::NotRegularFile;
        } else if (status.st_nlink > 1) {
            // As cron refuses them: a hard link keeps its target's owner and mode, so a file of root's
            // linked in by anyone would pass every other check.
            file.Problem = BatchFileProblem::SeveralLinks;
        } else if (file.Written) {
            file.Problem = HoldsExactly(descriptor, status, written[*file.Written].Bytes, file.Reason);
        } else {
            file.Problem = OwnershipProblem(status);
        }
    }
    if (file.Problem == BatchFileProblem::None) {
        file.Handle = descriptor;
    } else {
        close(descriptor);
    }
    return file;
}

std::optional<std::size_t> ReadBatchFileAt(const BatchFile& file, std::uint64_t offset, char* buffer,
                                           std::size_t size, std::string& reason) {
    const EndableFileCall endable;
    for (;;) {
        const ssize_t got = pread(file.Handle, buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        reason = std::strerror(errno);
        return std::nullopt;
    }
}

void CloseBatchFile(BatchFile& file) {
    if (file.Handle >= 0) close(file.Handle);
    file.Handle = -1;
}
