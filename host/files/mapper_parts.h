// What the three parts of the mapping of name_mapper.h (listing.cpp, bindings.cpp, paths.cpp) share among
// themselves and nobody else: the listing's own reading, its clock and file system, and the bindings' lookup.
#pragma once

#include <sys/statfs.h>
#include <sys/types.h>

#include <ctime>

#include <cstddef>
#include <cstdint>

#include "host/files/name_mapper.h"

using DosPathText = Text<TextLimit>;

// ---- listing.cpp ----
// Time stamps of files advance in clock ticks of a few milliseconds; this is well beyond one.
constexpr long SettleNanoseconds = 100'000'000;
constexpr long NanosecondsPerSecond = 1'000'000'000;
long long NanosecondsBetween(const timespec& earlier, const timespec& later);
bool SameTime(const timespec& left, const timespec& right);
// The path for a system call: "." for the current directory.
const char* SystemPath(const HostPath& path);
// File systems that make inode numbers up as the kernel asks for files.
bool MakesInodesUp(const struct statfs& fileSystem);
// File systems on a local disk or in memory: every call answers, and from the file system itself.
bool SteadyFileSystem(const struct statfs& fileSystem);

// The storage made at start, once per process.
void ReserveListingStorage();
// Reads the directory into the listing, whole; 0 or the errno of the failure.
int ListDirectory(const HostPath& directory);
// Whether the listing still shows this directory as it is: the same directory, not changed since.
bool ListingCurrent(const HostPath& directory);
const HostPath& ListingDirectory();
// The inode number the directory gave a regular file, 0 for a link or a directory.
ino_t ListingInode(std::size_t position);
// What the listing knows of its directory's file system, and when it was read.
struct ListedFileSystem {
    dev_t Device = 0;
    timespec ListedAt{};
    bool Steady = false;      // it always answers a call
    bool InodesKept = false;  // it keeps a file's inode number for as long as the file lives
};
ListedFileSystem ListingFileSystem();

// ---- bindings.cpp ----
// The bound file's path, when the path's name is bound; false when it is not.
bool ResolveBound(const DosPathParts& parts, ResolvedPath& resolved, DosError& status);
void ForgetBindings();
