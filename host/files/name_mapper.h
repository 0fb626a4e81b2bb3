// The one mapping of DOS path texts onto host paths, ResolveDosPath, and what it is made of: one split of
// a path into drive, folders and name, one listing of a host directory with the DOS names of its entries
// (reused while the directory is unchanged, read anew otherwise), and the names bound to their files once
// a search has shown them (paths.cpp, listing.cpp and bindings.cpp, which share host/files/mapper_parts.h).
// On it stand the one resolution of a service and the one check that a shown name still leads to the
// file it was shown for (shown_file.cpp). Used by the file services only: everything outside the host
// layer goes through its doors (host/dos.h, host/process.h, host/console_host.h).
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <ctime>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/dos.h"
#include "host/files/dos_names.h"
#include "host/files/files.h"

enum class EntryKind : std::uint8_t { File, Directory };

// A host path that would not fit: DOS has no number of its own for it, and refuses it as access denied.
constexpr DosError DosPathTooLong = DosAccessDenied;

// A DOS path taken apart: the directory part with its drive and its last separator ("C:\ROMS\", "",
// "X:"), and the last component ("TETRIS.GB", "*.GB", "" for a path that ends in a separator). Only a
// letter and ":" at the very start are a drive: a folder named "1:" is a folder like any other.
struct DosPathParts {
    std::string_view Directory;
    std::string_view Name;
    bool Drive = false;
};
DosPathParts SplitDosPath(std::string_view dosPath);

// Where a DOS path leads on the host.
struct ResolvedPath {
    HostPath Host;              // the whole host path ("" never: the current directory is ".")
    std::size_t NameStart = 0;  // where the last component begins in Host
    bool Listed = false;        // the last component is an entry of the listing: Kind is known
    EntryKind Kind = EntryKind::File;
    bool NameEmpty = false;     // the path ends with a separator or a drive: it names a directory
    std::uint32_t Binding = 0;  // 1 + the binding the name follows, 0 when it follows none
    // Its directory lies on a file system that always answers, and from the disk or memory itself, never
    // from a cache of what a server said (ext4, XFS, Btrfs, tmpfs, FAT in the kernel ...): its calls need
    // no ending signals and its status calls no fresh look.
    bool Steady = false;
};

// Whether a mapping may reuse what was listed before. Fresh is for the services that change a
// directory or must see every entry of it as it is now; Current takes a listing that shows the
// directory as it is now, which on a steady file system is one of the directory unchanged since, so
// that a launch lists its folder once.
enum class Freshness : std::uint8_t { Cached, Current, Fresh };

// Maps the path: DosOk; DosFileNotFound when the name is bound to a file that has gone; DosPathNotFound
// when a directory on the way does not exist; DosPathTooLong. A last component that is no entry of its
// directory is taken as spelled.
// Without bindings, the name as the directory holds it now (for creating a file anew).
DosError ResolveDosPath(std::string_view dosPath, Freshness freshness, ResolvedPath& resolved,
                        bool followBindings = true);

enum class Bindings : std::uint8_t { Follow, Ignore };

// The one resolution of a service: the path mapped, then `look` (0, or the errno it met) called on where
// it leads. A name that a reused listing still had but that has gone meanwhile (ENOENT) is resolved once
// more against a fresh look at its directory. Returns the mapping's status; lookError is what `look` met
// last, 0 when it was not called. A service that changes a directory starts with a fresh listing.
template <typename Look>
DosError ResolveForService(std::string_view dosPath, ResolvedPath& resolved, int& lookError, Look look,
                           Freshness first = Freshness::Cached, Bindings bindings = Bindings::Follow) {
    lookError = 0;
    for (int attempt = first == Freshness::Fresh ? 1 : 0; attempt < 2; ++attempt) {
        const DosError mapped = ResolveDosPath(dosPath, attempt == 0 ? first : Freshness::Fresh, resolved,
                                               bindings == Bindings::Follow);
        if (mapped != DosOk) return mapped;
        lookError = look(resolved);
        if (lookError != ENOENT || attempt != 0 || !resolved.Listed) break;
    }
    return DosOk;
}

// Lists the directory of a search pattern (its directory part, "" for the current one), reusing a
// listing of it only while the directory is unchanged unless Fresh is asked; DosOk, DosPathNotFound when
// it does not exist, DosAccessDenied when it cannot be read.
DosError ListSearchDirectory(std::string_view dosDirectory, Freshness freshness = Freshness::Cached);

// The listing: entries in byte order of their host names.
std::uint32_t ListingGeneration();  // changes with every new listing
bool ListingValid();
// Whether the listed directory lies on a steady file system (ResolvedPath::Steady).
bool ListingSteady();
std::size_t ListingCount();
std::string_view ListingHostName(std::size_t position);
const DosName& ListingDosName(std::size_t position);
EntryKind ListingKind(std::size_t position);
// The position of the entry a DOS name component reaches (exactly, without regard to case, as an
// alias), or ListingCount() when none does.
std::size_t ListingLookup(std::string_view component);
// The first position whose host name is greater than the given one.
std::size_t ListingPositionAfter(std::string_view hostName);
// The position of the entry with exactly this host name, or ListingCount() when there is none.
std::size_t ListingExactPosition(std::string_view hostName);
// The host path of a listed entry.
void ListingEntryPath(std::size_t position, HostPath& path);

// ---- File identity ------------------------------------------------------------------------------------
// What tells a file from another that took its place. An inode number alone does not: ext4 gives a freed
// number to the next file or directory at once, so the type and the birth time (where the file system
// keeps one) count too. FAT, exFAT and many FUSE and network file systems make inode numbers up and
// number a file anew when the kernel forgets it; there a file keeps its identity by type, size and
// modification time.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    mode_t Mode = 0;  // type and permission bits
    bool HasBirth = false;
    timespec Birth{};
    std::uint64_t Size = 0;
    timespec Modified{};
};
// The identity of the file the path leads to (links followed), relative to the directory descriptor;
// with an empty path, of the open descriptor itself. 0 or the errno of the failure. Unless the file lies
// on a steady file system, the status is asked of the file system itself (AT_STATX_FORCE_SYNC), not of
// what the kernel keeps of it: a FUSE or network mount may answer from a cache for many seconds, and a
// name there may lead to another file than the cache says.
int IdentifyFile(int directoryFd, const char* path, FileIdentity& identity, bool steady = false);
inline int IdentifyFile(const char* path, FileIdentity& identity, bool steady = false) {
    return IdentifyFile(AT_FDCWD, path, identity, steady);
}
// Whether the file now met as `now` at this host path is the file `then` was.
bool SameFileIdentity(const FileIdentity& then, const FileIdentity& now, const char* hostPath);

// ---- Name binding -------------------------------------------------------------------------------------
// A DOS name that a search returned keeps leading to the host file it named then (its identity, above),
// whatever the directory holds later.
void BindSearchResult(std::string_view dosDirectory, std::size_t position);
// Whether the file the services met is the one the name is bound to. A search takes no system call of
// its own: it keeps what the listing told of a regular file (device, inode number, type, and when it
// was listed: a file born later took its place), and the first service that looks at the file fixes
// its whole identity.
bool BoundIdentityHolds(const ResolvedPath& resolved, const FileIdentity& identity);
// Whether a read may take the listing's word for the bound file (its inode number and type, given by
// the directory without a call per file): for the first read right after the search, which the scan
// makes. It takes that word once; any later service looks at the file and compares.
bool ListingVouchesForRead(const ResolvedPath& resolved);
// Our own changes: the bound file was deleted; renamed (the new path's DOS name, as a fresh listing
// gives it, now leads to it); replaced by a new file of ours under the same name.
void BoundFileDeleted(const ResolvedPath& resolved);
void BoundFileRenamed(const ResolvedPath& from, std::string_view newDosPath, const FileIdentity& identity);
void BoundFileReplaced(const ResolvedPath& resolved, const FileIdentity& identity);
// ---- The file a shown name leads to (shown_file.cpp) -------------------------------------------------
// The one check before a service acts on a file, made once per service: what the resolved path leads to
// now (IdentifyFile, so a fresh look wherever the file system may cache), and whether a shown name still
// leads to the file it was shown for. DosOk with the identity; DosFileNotFound when there is no file, or
// when the name was shown for a file that has gone or that another has replaced (the identity is then
// what is there now); the DOS error of a look that failed otherwise.
DosError CheckResolvedFile(const ResolvedPath& resolved, FileIdentity& identity);
// The same for the file a service has opened there, by its descriptor.
DosError CheckOpenedFile(int fd, const ResolvedPath& resolved, FileIdentity& identity);
// The one resolution and check of a service that acts on an existing file: ResolveForService, then
// CheckResolvedFile. A failure of the mapping comes first; then the check's answer.
DosError ResolveShownFile(std::string_view dosPath, ResolvedPath& resolved, FileIdentity& identity,
                          Freshness first = Freshness::Cached);

// Whether the path's name was shown for a file other than this one, which has not been deleted or
// renamed by the program: that name may not be given to another file.
bool BoundToAnother(std::string_view dosPath, const FileIdentity& identity);

// The command line's own words: a path that begins with a value the user typed (after "-Name:") is
// looked for in the typed spelling first.
void RememberTypedValues(int wordCount, const char* const* words);
// The path in its typed spelling, taken apart: the parts lie in the path or in the storage.
DosPathParts SpelledParts(std::string_view dosPath, Text<TextLimit>& storage);

// Our own changes to a directory make the listing stale.
void InvalidateListing();
// Forgets every listing, mapping and binding: a new run may stand in another current directory.
void ResetDirectoryCaches();

// Host path texts.
bool AppendHostPath(HostPath& path, std::string_view text);
bool AppendHostComponent(HostPath& path, std::string_view name);
