// Names bound to their files: a DOS name that a search returned keeps leading to the host file it
// named, and the identity that tells that file from another one that took its place.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/files/files.h"
#include "host/files/mapper_parts.h"
#include "host/files/name_mapper.h"

namespace {

// The menu shows at most 300 cartridges of one folder, and a few names of start-up checks; names
// shown beyond these capacities are resolved as they are now, without a binding.
constexpr std::size_t BoundDirectoryCapacity = 8;
constexpr std::size_t BindingCapacity = 1024;
constexpr std::size_t BindingIndexSlots = 2048;  // a power of two, twice the capacity
constexpr std::size_t HostNameCapacity = 256;    // NAME_MAX and one

struct BoundDirectory {
    DosPathText Dos;
    HostPath Host;
};

struct Binding {
    DosName Dos;
    std::array<char, HostNameCapacity> Host{};
    std::uint16_t HostLength = 0;
    std::uint8_t Directory = 0;
    bool Known = false;  // Identity holds the file's identity
    bool Gone = false;   // deleted or renamed by the program itself
    FileIdentity Identity;
    // Before the first service: what the listing told of a regular file, without a call of its own
    // (its device, inode number and type, and when it was listed).
    bool AsListed = false;
    timespec ListedAt{};
    // The first read soon after the search takes the listing's word: the scan reads each file it
    // lists at once. Any later one looks.
    bool ReadOnce = false;
    timespec BoundAt{};   // CLOCK_MONOTONIC_COARSE, read without a system call
    bool Steady = false;  // its directory is on a file system that always answers
};

struct BindingTable {
    std::array<BoundDirectory, BoundDirectoryCapacity> Directories{};
    std::size_t DirectoryCount = 0;
    std::array<Binding, BindingCapacity> Entries{};
    std::size_t Count = 0;
    std::array<std::uint16_t, BindingIndexSlots> Index{};  // 1 + entry, 0 empty
};

BindingTable Bound;

// ---- Bindings ----

std::size_t BoundDirectoryOf(std::string_view dosDirectory) {
    for (std::size_t i = 0; i < Bound.DirectoryCount; ++i) {
        if (EqualNoCase(Bound.Directories[i].Dos.View(), dosDirectory)) return i;
    }
    return BoundDirectoryCapacity;
}

std::size_t BindingSlot(std::size_t directory, std::string_view dosName) {
    std::uint32_t hash = FnvOffsetBasis ^ static_cast<std::uint32_t>(directory);
    hash = FoldedNameHash(dosName, hash * FnvPrime);
    return hash & (BindingIndexSlots - 1);
}

// The binding of the name in the directory, or BindingCapacity.
std::size_t FindBinding(std::size_t directory, std::string_view dosName) {
    for (std::size_t i = BindingSlot(directory, dosName);; i = (i + 1) & (BindingIndexSlots - 1)) {
        if (Bound.Index[i] == 0) return BindingCapacity;
        const Binding& entry = Bound.Entries[Bound.Index[i] - 1u];
        if (entry.Directory == directory && EqualNoCase(entry.Dos.View(), dosName))
            return Bound.Index[i] - 1u;
    }
}

std::string_view BoundHostName(const Binding& entry) {
    return std::string_view(entry.Host.data(), entry.HostLength);
}

// Binds the name in the directory to the host name; the identity comes with the first service.
Binding* Bind(std::string_view dosDirectory, const HostPath& hostDirectory, const DosName& dosName,
              std::string_view hostName) {
    if (hostName.size() >= HostNameCapacity || dosDirectory.size() > DosPathText::Capacity) return nullptr;
    std::size_t directory = BoundDirectoryOf(dosDirectory);
    if (directory == BoundDirectoryCapacity) {
        if (Bound.DirectoryCount == BoundDirectoryCapacity) return nullptr;
        directory = Bound.DirectoryCount++;
        Bound.Directories[directory].Dos = DosPathText(dosDirectory);
        Bound.Directories[directory].Host = hostDirectory;
    }
    std::size_t found = FindBinding(directory, dosName.View());
    if (found == BindingCapacity) {
        if (Bound.Count == BindingCapacity) return nullptr;
        found = Bound.Count++;
        std::size_t i = BindingSlot(directory, dosName.View());
        while (Bound.Index[i] != 0)
            i = (i + 1) & (BindingIndexSlots - 1);
        Bound.Index[i] = static_cast<std::uint16_t>(found + 1);
    } else if (!Bound.Entries[found].Gone && BoundHostName(Bound.Entries[found]) == hostName) {
        // Shown again for the same file: it keeps the identity it has.
        return &Bound.Entries[found];
    }
    Binding& entry = Bound.Entries[found];
    entry.Dos = dosName;
    entry.Directory = static_cast<std::uint8_t>(directory);
    std::memcpy(entry.Host.data(), hostName.data(), hostName.size());
    entry.HostLength = static_cast<std::uint16_t>(hostName.size());
    entry.Known = false;
    entry.Gone = false;
    entry.AsListed = false;
    entry.ReadOnce = false;
    entry.Steady = false;
    return &entry;
}

bool InodesMadeUp(const char* hostPath) {
    struct statfs fileSystem = {};
    return statfs(hostPath, &fileSystem) == 0 && MakesInodesUp(fileSystem);
}

bool Later(const timespec& left, const timespec& right) {
    return left.tv_sec != right.tv_sec ? left.tv_sec > right.tv_sec : left.tv_nsec > right.tv_nsec;
}

// Whether the file met now is the regular file the listing showed. A file born after the listing took
// the place of the one shown, even with its inode number. Only where inode numbers are kept.
bool ListedIdentityHolds(const Binding& entry, const FileIdentity& now) {
    if (!S_ISREG(now.Mode)) return false;
    if (now.HasBirth && Later(now.Birth, entry.ListedAt)) return false;
    return entry.Identity.Device == now.Device && entry.Identity.Inode == now.Inode;
}

}  // namespace

// The bound file's path, when the path's name is bound; false when it is not.
bool ResolveBound(const DosPathParts& parts, ResolvedPath& resolved, DosError& status) {
    if (parts.Name.empty() || Bound.Count == 0) return false;
    const std::size_t directory = BoundDirectoryOf(parts.Directory);
    if (directory == BoundDirectoryCapacity) return false;
    const std::size_t found = FindBinding(directory, parts.Name);
    if (found == BindingCapacity) return false;
    const Binding& entry = Bound.Entries[found];
    // Field by field: a whole host path is 4 KiB, and this runs for every file the scan opens.
    const HostPath& boundDirectory = Bound.Directories[directory].Host;
    std::memcpy(resolved.Host.Chars.data(), boundDirectory.Chars.data(), boundDirectory.Length + 1);
    resolved.Host.Length = boundDirectory.Length;
    resolved.Listed = false;
    resolved.Kind = EntryKind::File;
    resolved.NameEmpty = false;
    resolved.Binding = static_cast<std::uint32_t>(found + 1);
    resolved.Steady = entry.Steady;
    status = DosOk;
    if (!AppendHostComponent(resolved.Host, "")) status = DosPathTooLong;
    resolved.NameStart = resolved.Host.Length;
    if (status == DosOk && !AppendHostComponent(resolved.Host, BoundHostName(entry))) status = DosPathTooLong;
    if (status == DosOk && entry.Gone) status = DosFileNotFound;
    return true;
}

void ForgetBindings() {
    Bound.DirectoryCount = 0;
    Bound.Count = 0;
    Bound.Index.fill(0);
}

void BindSearchResult(std::string_view dosDirectory, std::size_t position) {
    DosPathText respelled;
    const std::string_view spelled = TypedSpelling(dosDirectory, respelled);
    Binding* entry = Bind(spelled, ListingDirectory(), ListingDosName(position), ListingHostName(position));
    if (entry == nullptr || entry->Known || entry->AsListed) return;
    const ino_t inode = ListingInode(position);
    // A link may lead to any file system, and a directory may be one's mount point.
    if (inode == 0) return;
    const ListedFileSystem listed = ListingFileSystem();
    entry->Steady = listed.Steady;
    // Where files are numbered anew, the first service looks.
    if (!listed.InodesKept) return;
    entry->AsListed = true;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &entry->BoundAt);
    entry->Identity.Device = listed.Device;
    entry->Identity.Inode = inode;
    entry->Identity.Mode = S_IFREG;
    entry->ListedAt = listed.ListedAt;
}

int IdentifyFile(int directoryFd, const char* path, FileIdentity& identity, bool steady) {
    identity = FileIdentity{};
    struct statx status = {};
    const int flags = (path[0] == '\0' ? AT_EMPTY_PATH : 0) | (steady ? 0 : AT_STATX_FORCE_SYNC);
    const EndableFileCall endable(!steady);
    constexpr unsigned Wanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    if (statx(directoryFd, path, flags, Wanted, &status) != 0) return errno;
    identity.Device = makedev(status.stx_dev_major, status.stx_dev_minor);
    identity.Inode = static_cast<ino_t>(status.stx_ino);
    identity.Mode = status.stx_mode;
    identity.Size = status.stx_size;
    identity.Modified = {static_cast<time_t>(status.stx_mtime.tv_sec),
                         static_cast<long>(status.stx_mtime.tv_nsec)};
    identity.HasBirth = (status.stx_mask & STATX_BTIME) != 0;
    if (identity.HasBirth) {
        identity.Birth = {static_cast<time_t>(status.stx_btime.tv_sec),
                          static_cast<long>(status.stx_btime.tv_nsec)};
    }
    return 0;
}

bool SameFileIdentity(const FileIdentity& then, const FileIdentity& now, const char* hostPath) {
    if ((then.Mode & S_IFMT) != (now.Mode & S_IFMT)) return false;
    if (then.HasBirth && now.HasBirth && !SameTime(then.Birth, now.Birth)) return false;
    if (then.Device == now.Device && then.Inode == now.Inode) return true;
    // A new number for the same file, where numbers are made up: what is left to tell it by.
    return then.Size == now.Size && SameTime(then.Modified, now.Modified) && InodesMadeUp(hostPath);
}

bool BoundIdentityHolds(const ResolvedPath& resolved, const FileIdentity& identity) {
    if (resolved.Binding == 0) return true;
    Binding& entry = Bound.Entries[resolved.Binding - 1];
    if (entry.Gone) return false;
    if (!entry.Known && entry.AsListed) {
        if (!ListedIdentityHolds(entry, identity)) return false;
        entry.Known = true;
        entry.Identity = identity;
        return true;
    }
    if (!entry.Known) {
        entry.Known = true;
        entry.Identity = identity;
        return true;
    }
    return SameFileIdentity(entry.Identity, identity, resolved.Host.CStr());
}

bool BoundToAnother(std::string_view dosPath, const FileIdentity& identity) {
    DosPathText respelled;
    const DosPathParts parts = SpelledParts(dosPath, respelled);
    ResolvedPath resolved;
    DosError status = DosOk;
    if (!ResolveBound(parts, resolved, status)) return false;
    const Binding& entry = Bound.Entries[resolved.Binding - 1];
    if (entry.Gone) return false;
    if (!entry.Known && entry.AsListed) return !ListedIdentityHolds(entry, identity);
    return !entry.Known || !SameFileIdentity(entry.Identity, identity, resolved.Host.CStr());
}

bool ListingVouchesForRead(const ResolvedPath& resolved) {
    if (resolved.Binding == 0) return false;
    Binding& entry = Bound.Entries[resolved.Binding - 1];
    if (entry.Known || !entry.AsListed || entry.ReadOnce) return false;
    entry.ReadOnce = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return NanosecondsBetween(entry.BoundAt, now) <= SettleNanoseconds;
}

void BoundFileDeleted(const ResolvedPath& resolved) {
    if (resolved.Binding != 0) Bound.Entries[resolved.Binding - 1].Gone = true;
}

void BoundFileReplaced(const ResolvedPath& resolved, const FileIdentity& identity) {
    if (resolved.Binding == 0) return;
    Binding& entry = Bound.Entries[resolved.Binding - 1];
    entry.Gone = false;
    entry.Known = true;
    entry.Identity = identity;
}

void BoundFileRenamed(const ResolvedPath& from, std::string_view newDosPath, const FileIdentity& identity) {
    BoundFileDeleted(from);
    DosPathText respelled;
    const DosPathParts parts = SpelledParts(newDosPath, respelled);
    // The new name as the program spelled it is the new host name; its DOS name is what a fresh look
    // gives it, the name the program shows and the runner finds.
    if (ListSearchDirectory(parts.Directory) != DosOk) return;
    const std::size_t position = ListingExactPosition(parts.Name);
    if (position == ListingCount()) return;
    Binding* entry = Bind(parts.Directory, ListingDirectory(), ListingDosName(position), parts.Name);
    if (entry == nullptr) return;
    entry->Known = true;
    entry->Identity = identity;
}
