// ResolveDosPath, the mapping of name_mapper.h, in its steps: the typed spelling, the split of a path, the
// walk of its directory part and the resolution of its last component (through a binding, the listing,
// or as spelled).
#include <sys/stat.h>
#include <sys/statfs.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/files/mapper_parts.h"
#include "host/files/name_mapper.h"

namespace {

// The DOS directory part last mapped, and where it led.
struct DirectoryMapping {
    DosPathText DosDirectory;
    HostPath HostDirectory;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Steady = false;  // on a file system that always answers (SteadyFileSystem)
    bool Valid = false;
};

// ---- Typed values ----
constexpr std::size_t TypedValueCapacity = 64;
struct TypedValues {
    std::array<DosPathText, TypedValueCapacity> Values{};
    std::size_t Count = 0;
};

DirectoryMapping LastMapping;
TypedValues Typed;

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// "~" alone or in front of a separator: the user's home folder, as a shell reads it.
bool StartsAtHome(std::string_view dosPath) {
    return !dosPath.empty() && dosPath[0] == '~' && (dosPath.size() == 1 || IsPathSeparator(dosPath[1]));
}

std::string_view HomeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string_view(home) : std::string_view();
}

// Steps from the host directory into the DOS component: exactly, then without regard to case, then
// as an alias. The component is appended as spelled when it is not there.
DosError StepIntoDirectory(HostPath& host, std::string_view component) {
    HostPath candidate = host;
    if (!AppendHostComponent(candidate, component)) return DosPathTooLong;
    struct stat status = {};
    if (stat(candidate.CStr(), &status) == 0) {
        host = candidate;
        return S_ISDIR(status.st_mode) ? DosOk : DosPathNotFound;
    }
    if (errno != ENOENT) {
        // A directory we may not search: let the service meet the real error.
        const bool notDirectory = errno == ENOTDIR;
        host = candidate;
        return notDirectory ? DosPathNotFound : DosOk;
    }
    if (ListingCurrent(host) || ListDirectory(host) == 0) {
        const std::size_t position = ListingLookup(component);
        if (position < ListingCount()) {
            if (!AppendHostComponent(host, ListingHostName(position))) return DosPathTooLong;
            return ListingKind(position) == EntryKind::Directory ? DosOk : DosPathNotFound;
        }
    }
    host = candidate;
    return DosPathNotFound;
}

DosError WalkDirectoryPart(std::string_view dosDirectory, HostPath& host) {
    host = HostPath{};
    std::size_t position = 0;
    const std::string_view home = HomeDirectory();
    if (HasDrive(dosDirectory)) {
        // The one host file system is every drive's root.
        AppendHostPath(host, "/");
        position = 2;
    } else if (StartsAtHome(dosDirectory) && !home.empty()) {
        if (!AppendHostPath(host, home)) return DosPathTooLong;
        position = 1;
    } else if (!dosDirectory.empty() && IsPathSeparator(dosDirectory[0])) {
        AppendHostPath(host, "/");
    }
    DosError status = DosOk;
    while (position < dosDirectory.size()) {
        while (position < dosDirectory.size() && IsPathSeparator(dosDirectory[position]))
            ++position;
        std::size_t end = position;
        while (end < dosDirectory.size() && !IsPathSeparator(dosDirectory[end]))
            ++end;
        const std::string_view component = dosDirectory.substr(position, end - position);
        position = end;
        if (component.empty()) continue;
        if (status != DosOk || component == "." || component == "..") {
            if (!AppendHostComponent(host, component)) return DosPathTooLong;
            continue;
        }
        status = StepIntoDirectory(host, component);
        if (status == DosPathTooLong) return status;
    }
    return status;
}

bool SameDirectory(const HostPath& host, dev_t device, ino_t inode) {
    struct stat status = {};
    return stat(SystemPath(host), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// A mapping is reused while its host directory is still the one it found; a change of the current
// directory or a folder renamed meanwhile makes it walk again. Every call of the walk may wait for a
// file system that does not answer, so ending signals end it, unless the mapping reused is known to lie
// on a steady file system; steady tells which it is.
DosError MapDirectoryPart(std::string_view dosDirectory, Freshness freshness, HostPath& host, bool& steady) {
    const bool reuse =
        freshness != Freshness::Fresh && LastMapping.Valid && LastMapping.DosDirectory == dosDirectory;
    const EndableFileCall endable(!reuse || !LastMapping.Steady);
    if (reuse && SameDirectory(LastMapping.HostDirectory, LastMapping.Device, LastMapping.Inode)) {
        host = LastMapping.HostDirectory;
        steady = LastMapping.Steady;
        return DosOk;
    }
    steady = false;
    const DosError status = WalkDirectoryPart(dosDirectory, host);
    LastMapping.Valid = false;
    struct stat found = {};
    if (status == DosOk && dosDirectory.size() <= DosPathText::Capacity &&
        stat(SystemPath(host), &found) == 0) {
        struct statfs fileSystem = {};
        steady = statfs(SystemPath(host), &fileSystem) == 0 && SteadyFileSystem(fileSystem);
        LastMapping.DosDirectory = DosPathText(dosDirectory);
        LastMapping.HostDirectory = host;
        LastMapping.Device = found.st_dev;
        LastMapping.Inode = found.st_ino;
        LastMapping.Steady = steady;
        LastMapping.Valid = true;
    }
    return status;
}

// The directory part mapped and listed. A listing of the directory as it is now serves again unless
// the caller wants it fresh: a folder of 100,000 names costs a tenth of a second to list, and the menu
// searches it several times on its way to the screen. Where what the reused mapping led to has gone
// (ENOENT, ENOTDIR), the part is mapped and listed once more, fresh. Returns the mapping's status;
// listError is the listing's errno, 0 when it is listed.
DosError ListDirectoryPart(std::string_view dosDirectory, Freshness freshness, HostPath& host, int& listError,
                           bool& steady) {
    listError = 0;
    for (int attempt = freshness == Freshness::Fresh ? 1 : 0; attempt < 2; ++attempt) {
        const Freshness now = attempt == 0 ? freshness : Freshness::Fresh;
        host = HostPath{};
        const DosError status = MapDirectoryPart(dosDirectory, now, host, steady);
        listError = 0;
        if (status != DosOk) return status;
        const EndableFileCall endable(!steady);
        const bool reusable = now == Freshness::Cached || (now == Freshness::Current && steady);
        if (!reusable || !ListingCurrent(host)) listError = ListDirectory(host);
        if (listError != ENOENT && listError != ENOTDIR) break;
    }
    return DosOk;
}

// The last component after the directory part of a resolved path; false when it would not fit.
bool AppendName(ResolvedPath& resolved, std::string_view name) {
    if (!AppendHostComponent(resolved.Host, "")) return false;
    resolved.NameStart = resolved.Host.Length;
    return AppendHostComponent(resolved.Host, name);
}

}  // namespace

DosPathParts SpelledParts(std::string_view dosPath, Text<TextLimit>& storage) {
    return SplitDosPath(TypedSpelling(dosPath, storage));
}

std::string_view TypedSpelling(std::string_view dosPath, Text<TextLimit>& storage) {
    if (Typed.Count == 0) return dosPath;
    std::size_t best = 0;
    std::string_view typed;
    for (std::size_t i = 0; i < Typed.Count; ++i) {
        std::string_view value = Typed.Values[i].View();
        while (value.size() > 1 && IsPathSeparator(value.back()))
            value.remove_suffix(1);
        if (value.empty() || value.size() > dosPath.size() || value.size() <= best) continue;
        if (!EqualNoCase(dosPath.substr(0, value.size()), value)) continue;
        if (value.size() < dosPath.size() && !IsPathSeparator(dosPath[value.size()]) &&
            !IsPathSeparator(value.back())) {
            continue;
        }
        best = value.size();
        typed = value;
    }
    if (best != 0) {
        storage = DosPathText(typed);
        storage += dosPath.substr(best);
        return storage.View();
    }
    // A bare program name typed is looked for in the folders of PATH: there it is the last component.
    const std::size_t nameStart = SplitDosPath(dosPath).Directory.size();
    if (nameStart == 0) return dosPath;
    const std::string_view name = dosPath.substr(nameStart);
    for (std::size_t i = 0; i < Typed.Count; ++i) {
        const std::string_view value = Typed.Values[i].View();
        if (value.find_first_of("\\/:") != std::string_view::npos || !EqualNoCase(value, name)) continue;
        storage = DosPathText(dosPath.substr(0, nameStart));
        storage += value;
        return storage.View();
    }
    return dosPath;
}

bool AppendHostPath(HostPath& path, std::string_view text) {
    if (path.Length + text.size() + 1 > HostPathCapacity) return false;
    std::memcpy(path.Chars.data() + path.Length, text.data(), text.size());
    path.Length += text.size();
    path.Chars[path.Length] = '\0';
    return true;
}

bool AppendHostComponent(HostPath& path, std::string_view name) {
    if (path.Length > 0 && path.Chars[path.Length - 1] != '/' && !AppendHostPath(path, "/")) return false;
    return AppendHostPath(path, name);
}

DosPathParts SplitDosPath(std::string_view dosPath) {
    DosPathParts parts;
    parts.Drive = HasDrive(dosPath);
    std::size_t nameStart = parts.Drive ? 2 : 0;
    // Searched by hand from the end: find_last_of asks memchr once per character.
    for (std::size_t i = dosPath.size(); i > nameStart; --i) {
        if (dosPath[i - 1] == '\\' || dosPath[i - 1] == '/') {
            nameStart = i;
            break;
        }
    }
    parts.Directory = dosPath.substr(0, nameStart);
    parts.Name = dosPath.substr(nameStart);
    return parts;
}

DosError ResolveDosPath(std::string_view dosPath, Freshness freshness, ResolvedPath& resolved,
                        bool followBindings) {
    DosPathText respelled;
    const DosPathParts parts = SpelledParts(dosPath, respelled);
    DosError boundStatus = DosOk;
    if (followBindings && ResolveBound(parts, resolved, boundStatus)) return boundStatus;
    std::string_view name = parts.Name;
    resolved = ResolvedPath{};
    if (name.empty() || name == "." || name == "..") {
        const DosError status = MapDirectoryPart(parts.Directory, freshness, resolved.Host, resolved.Steady);
        if (status == DosPathTooLong) return status;
        if (name.empty()) {
            resolved.NameEmpty = true;
            if (resolved.Host.Length == 0) AppendHostPath(resolved.Host, ".");
            return status;
        }
        return AppendName(resolved, name) ? status : DosPathTooLong;
    }
    int error = 0;
    DosError result = ListDirectoryPart(parts.Directory, freshness, resolved.Host, error, resolved.Steady);
    if (result == DosPathTooLong) return result;
    if (result == DosOk && error == 0) {
        // A listing is reused only while its directory is unchanged (ListingCurrent), so a name missing
        // from it is missing from the directory.
        const std::size_t position = ListingLookup(name);
        if (position < ListingCount()) {
            resolved.Listed = true;
            resolved.Kind = ListingKind(position);
            name = ListingHostName(position);
        }
    } else if (result == DosOk && (error == ENOENT || error == ENOTDIR)) {
        result = DosPathNotFound;
    }
    // Any other failure to list (a directory we may not read): the name as spelled, and the service
    // meets the real error.
    return AppendName(resolved, name) ? result : DosPathTooLong;
}

std::uint8_t MapDosPath(std::string_view dosPath, HostPath& hostPath) {
    ResolvedPath resolved;
    const DosError status = ResolveDosPath(dosPath, Freshness::Cached, resolved);
    hostPath = resolved.Host;
    return status;
}

std::optional<std::string> HostPathOf(std::string_view dosPath) {
    if (dosPath.empty()) return std::nullopt;
    ResolvedPath resolved;
    if (ResolveDosPath(dosPath, Freshness::Cached, resolved) != DosOk) return std::nullopt;
    struct stat status = {};
    const EndableFileCall endable(!resolved.Steady);
    if (stat(resolved.Host.CStr(), &status) != 0) return std::nullopt;
    return std::string(resolved.Host.CStr(), resolved.Host.Length);
}

DosError ListSearchDirectory(std::string_view dosDirectory, Freshness freshness) {
    DosPathText respelled;
    const std::string_view spelled = TypedSpelling(dosDirectory, respelled);
    HostPath directory;
    int error = 0;
    bool steady = false;
    const DosError status = ListDirectoryPart(spelled, freshness, directory, error, steady);
    if (status != DosOk) return status;
    if (error == 0) return DosOk;
    return error == ENOENT || error == ENOTDIR ? DosPathNotFound : DosAccessDenied;
}

void RememberTypedValues(int wordCount, const char* const* words) {
    Typed.Count = 0;
    for (int i = 0; i < wordCount && Typed.Count < TypedValueCapacity; ++i) {
        const std::string_view word(words[i]);
        const std::size_t mark = word.find(':');
        if (word.empty() || (word[0] != '-' && word[0] != '/') || mark == std::string_view::npos) continue;
        const std::string_view value = word.substr(mark + 1);
        if (value.empty() || value.size() > DosPathText::Capacity) continue;
        Typed.Values[Typed.Count++] = DosPathText(value);
    }
}

void ResetDirectoryCaches() {
    ReserveListingStorage();
    InvalidateListing();
    LastMapping.Valid = false;
    ForgetBindings();
}
