// The one mapping of DOS paths onto host paths: a listing of a host directory read whole with
// getdents64, the DOS names of its entries, and the names bound to their files by a search. The listing
// lives in storage taken at start, and a larger directory takes one larger block once.
#include "host/posix/name_mapper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/endable_call.h"

namespace {

// Storage of the listing, made at start for a directory of this many entries and names of this many
// bytes in all; a larger directory takes one larger block when it is listed, never one per entry.
constexpr std::size_t StartCapacity = 4096;
constexpr std::size_t StartNameBytes = StartCapacity * 64;
constexpr std::size_t StartIndexSlots = 2 * StartCapacity;  // a power of two, twice the entries: never full
constexpr std::size_t DirentBufferSize = 32768;
constexpr std::uint32_t NoPosition = 0;  // index slots hold position + 1

// Offsets in a getdents64 record (struct linux_dirent64).
constexpr std::size_t DirentInodeOffset = 0;
constexpr std::size_t DirentLengthOffset = 16;
constexpr std::size_t DirentTypeOffset = 18;
constexpr std::size_t DirentNameOffset = 19;

struct ListingSlot {
    std::uint32_t NameOffset = 0;
    std::uint8_t Length = 0;
    EntryKind Kind = EntryKind::File;
    bool NeedsAlias = false;
    DosName Dos;
    ino_t Inode = 0;  // of a regular file as the directory holds it; 0 for a link or a directory
};

// The storage is taken at the start of a run (ResetDirectoryCaches), not when the program is loaded:
// memory that runs out there ends the run with its report, which it could not before main.
struct DirectoryListing {
    std::vector<ListingSlot> Slots;
    std::vector<char> Names;
    // Slot numbers in byte order of the host names; a position is an index into this.
    std::vector<std::uint32_t> Order;
    // Position + 1 of the first entry in byte order for each host name folded to upper case, and of
    // the entry holding each DOS name; 0 is an empty slot.
    std::vector<std::uint32_t> FoldIndex;
    std::vector<std::uint32_t> DosIndex;
    std::size_t IndexSlots = 0;
    std::size_t Count = 0;
    std::size_t NameBytes = 0;
    HostPath Directory;  // "" is the current directory
    bool Valid = false;
    std::uint32_t Generation = 0;
    // The directory as it was when listed: another directory, or one changed since, is listed again.
    dev_t Device = 0;
    ino_t Inode = 0;
    timespec Modified{};
    timespec Changed{};
    // A directory changed within a clock tick of its listing could change again without a new time
    // stamp: such a listing is not reused.
    bool Settled = false;
    // When the entries had been read: a file born later is not one the listing showed.
    timespec ListedAt{};
    bool Steady = false;      // on a file system that always answers
    bool InodesKept = false;  // one that keeps a file's inode number for as long as the file lives
};

// The DOS directory part last mapped, and where it led.
using DosPathText = Text<TextLimit>;

struct DirectoryMapping {
    DosPathText DosDirectory;
    HostPath HostDirectory;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Valid = false;
};

// ---- Bindings ----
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

// ---- Typed values ----
constexpr std::size_t TypedValueCapacity = 64;
struct TypedValues {
    std::array<DosPathText, TypedValueCapacity> Values{};
    std::size_t Count = 0;
};

DirectoryListing Listing;
DirectoryMapping LastMapping;
BindingTable Bound;
TypedValues Typed;
alignas(8) std::array<unsigned char, DirentBufferSize> DirentBuffer{};

std::string_view SlotName(std::uint32_t slot) {
    const ListingSlot& entry = Listing.Slots[slot];
    return std::string_view(Listing.Names.data() + entry.NameOffset, entry.Length);
}

std::string_view PositionName(std::size_t position) {
    return SlotName(Listing.Order[position]);
}

// The listing's order, here and in every search of it: the order of CompareTexts, as char_traits<char>
// compares bytes unsigned, through memcmp (the listing is sorted anew whenever its directory changes).
bool NameBefore(std::uint32_t left, std::uint32_t right) {
    return SlotName(left) < SlotName(right);
}

// Where a key stands in an index, or where it would go: its position, or Listing.Count and the free slot
// that ends its probe, so that adding it does not hash it again.
struct IndexProbe {
    std::size_t Position = 0;
    std::size_t FreeSlot = 0;
};

template <typename KeyOf>
IndexProbe IndexProbeFor(const std::vector<std::uint32_t>& index, std::string_view key, KeyOf keyOf) {
    const std::size_t mask = Listing.IndexSlots - 1;
    for (std::size_t i = FoldedNameHash(key) & mask;; i = (i + 1) & mask) {
        if (index[i] == NoPosition) return {Listing.Count, i};
        const std::size_t position = index[i] - 1u;
        if (EqualNoCase(keyOf(position), key)) return {position, i};
    }
}

template <typename KeyOf>
std::size_t IndexFind(const std::vector<std::uint32_t>& index, std::string_view key, KeyOf keyOf) {
    return IndexProbeFor(index, key, keyOf).Position;
}

// Adds a position at the free slot a probe that did not find its key ended on.
void IndexAdd(std::vector<std::uint32_t>& index, const IndexProbe& probe, std::size_t position) {
    index[probe.FreeSlot] = static_cast<std::uint32_t>(position + 1);
}

std::string_view DosKey(std::size_t position) {
    return Listing.Slots[Listing.Order[position]].Dos.View();
}

// Values tried in a row before a name takes the next wider tail: 300 names of one prefix fill under 1 %
// of the 46656 values, so 8 taken in a row practically never happens before the values run short.
constexpr std::uint32_t AliasTriesPerTail = 8;

// Upper-cased 8.3 names first, so that an alias never takes the name a host file really has (a case
// lookup would find that file first); the later of two names that differ only in case gets an alias.
//
// How often aliases clash: 300 long names of one prefix share the 4 leading characters, so only the
// 3 base-36 hash characters (46656 values) tell them apart. The chance that two of them take one value
// is 1 - prod(1 - i/46656, i < 300), about 0.62 (measured on names of real-ish shape by
// tests/host/name_binding_test.cpp). A clash moves the later name to the next value, so its alias
// depends on its neighbours: the bindings keep every shown name on its file within a run, and the
// launch line is written with the name a fresh look gives the file, the one the runner finds.
void AssignDosNames() {
    std::fill(Listing.DosIndex.begin(),
              Listing.DosIndex.begin() + static_cast<std::ptrdiff_t>(Listing.IndexSlots), NoPosition);
    for (std::size_t position = 0; position < Listing.Count; ++position) {
        ListingSlot& entry = Listing.Slots[Listing.Order[position]];
        const std::string_view name = PositionName(position);
        entry.NeedsAlias = true;
        if (!IsShortName(name)) continue;
        const DosName upper = UpperCase(DosName(name));
        const IndexProbe probe = IndexProbeFor(Listing.DosIndex, upper.View(), DosKey);
        if (probe.Position != Listing.Count) continue;
        entry.Dos = upper;
        entry.NeedsAlias = false;
        IndexAdd(Listing.DosIndex, probe, position);
    }
    DosName crowdedStem;
    std::uint32_t crowdedDigits = AliasDigits;
    for (std::size_t position = 0; position < Listing.Count; ++position) {
        ListingSlot& entry = Listing.Slots[Listing.Order[position]];
        if (!entry.NeedsAlias) continue;
        const std::string_view name = PositionName(position);
        // A clash goes to the later name, which takes the next hash value. Where a few values in a row
        // are taken, the prefix's values are being used up (tens of thousands of names of one prefix):
        // the name takes a wider tail instead of walking through them all, which made every listing of
        // such a folder quadratic. The widest tail always has a free value.
        const std::uint32_t hash = NameHash(name);
        // Names of one prefix come one after another in byte order: once one of them has found a tail's
        // values taken, the next ones start at the wider tail it moved to.
        const DosName stem = AliasName(name, 0);
        const std::uint32_t first = stem == crowdedStem ? crowdedDigits : AliasDigits;
        for (std::uint32_t digits = first;; ++digits) {
            const bool widest = digits == AliasMostDigits;
            std::uint32_t value = hash;
            IndexProbe probe;
            for (std::uint32_t tries = 0; widest || tries < AliasTriesPerTail; ++tries, ++value) {
                entry.Dos = AliasName(name, value, digits);
                probe = IndexProbeFor(Listing.DosIndex, entry.Dos.View(), DosKey);
                if (probe.Position == Listing.Count) break;
            }
            if (probe.Position == Listing.Count) {
                IndexAdd(Listing.DosIndex, probe, position);
                break;
            }
            crowdedStem = stem;
            crowdedDigits = digits + 1;
        }
    }
}

void BuildFoldIndex() {
    std::fill(Listing.FoldIndex.begin(),
              Listing.FoldIndex.begin() + static_cast<std::ptrdiff_t>(Listing.IndexSlots), NoPosition);
    for (std::size_t position = 0; position < Listing.Count; ++position) {
        const std::string_view name = PositionName(position);
        const IndexProbe probe = IndexProbeFor(Listing.FoldIndex, name, PositionName);
        if (probe.Position == Listing.Count) IndexAdd(Listing.FoldIndex, probe, position);
    }
}

const char* SystemPath(const HostPath& path) {
    return path.Length == 0 ? "." : path.CStr();
}

bool SameTime(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

// Time stamps of files advance in clock ticks of a few milliseconds; this is well beyond one.
constexpr long SettleNanoseconds = 100'000'000;
constexpr long NanosecondsPerSecond = 1'000'000'000;

long long NanosecondsBetween(const timespec& earlier, const timespec& later) {
    return (static_cast<long long>(later.tv_sec) - earlier.tv_sec) * NanosecondsPerSecond +
           (later.tv_nsec - earlier.tv_nsec);
}

bool ChangedLongAgo(const timespec& changed, const timespec& now) {
    return NanosecondsBetween(changed, now) > SettleNanoseconds;
}

// Space for a directory of this many entries and name bytes; taken once for the listing.
void MakeRoom(std::size_t entries, std::size_t nameBytes) {
    if (entries > Listing.Slots.size()) {
        const std::size_t room = entries + entries / 8;
        Listing.Slots.resize(room);
        Listing.Order.resize(room);
    }
    if (nameBytes > Listing.Names.size()) Listing.Names.resize(nameBytes + nameBytes / 8);
    std::size_t slots = StartIndexSlots;
    while (slots < 2 * entries)
        slots *= 2;
    if (slots > Listing.FoldIndex.size()) {
        Listing.FoldIndex.resize(slots);
        Listing.DosIndex.resize(slots);
    }
    Listing.IndexSlots = slots;
}

// The storage made at start, once per process.
void ReserveListingStorage() {
    if (Listing.Slots.empty()) MakeRoom(StartCapacity, StartNameBytes);
}

// One pass over the directory. Entries that do not fit are counted, so that a second pass, after
// MakeRoom, takes them all; 0 or the errno of the failure.
int ReadEntries(int fd, std::size_t& entries, std::size_t& nameBytes) {
    Listing.Count = 0;
    Listing.NameBytes = 0;
    entries = 0;
    nameBytes = 0;
    for (;;) {
        const ssize_t length = getdents64(fd, DirentBuffer.data(), DirentBuffer.size());
        if (length < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (length == 0) return 0;
        std::size_t offset = 0;
        while (offset < static_cast<std::size_t>(length)) {
            const unsigned char* record = DirentBuffer.data() + offset;
            std::uint16_t recordLength = 0;
            std::memcpy(&recordLength, record + DirentLengthOffset, sizeof recordLength);
            const unsigned char type = record[DirentTypeOffset];
            std::uint64_t inode = 0;
            std::memcpy(&inode, record + DirentInodeOffset, sizeof inode);
            const char* rawName = reinterpret_cast<const char*>(record + DirentNameOffset);
            const std::string_view name(rawName);
            offset += recordLength;
            if (name == "." || name == ".." || !IsVisibleHostName(name)) continue;
            EntryKind kind = EntryKind::File;
            if (type == DT_REG) {
                kind = EntryKind::File;
            } else if (type == DT_DIR) {
                kind = EntryKind::Directory;
            } else if (type == DT_LNK || type == DT_UNKNOWN) {
                // Links are followed; a dangling one, like a socket or a device, is no entry for DOS.
                struct stat status = {};
                if (fstatat(fd, rawName, &status, 0) != 0) continue;
                if (S_ISREG(status.st_mode)) {
                    kind = EntryKind::File;
                } else if (S_ISDIR(status.st_mode)) {
                    kind = EntryKind::Directory;
                } else {
                    continue;
                }
            } else {
                continue;
            }
            ++entries;
            nameBytes += name.size();
            if (entries != Listing.Count + 1 || Listing.Count == Listing.Slots.size() ||
                Listing.NameBytes + name.size() > Listing.Names.size()) {
                continue;
            }
            ListingSlot& entry = Listing.Slots[Listing.Count];
            entry.NameOffset = static_cast<std::uint32_t>(Listing.NameBytes);
            entry.Length = static_cast<std::uint8_t>(name.size());
            entry.Kind = kind;
            entry.Inode = type == DT_REG ? static_cast<ino_t>(inode) : 0;
            std::memcpy(Listing.Names.data() + Listing.NameBytes, name.data(), name.size());
            Listing.NameBytes += name.size();
            Listing.Order[Listing.Count] = static_cast<std::uint32_t>(Listing.Count);
            ++Listing.Count;
        }
    }
}

// File systems on a local disk or in memory (statfs magic numbers): a call there comes back, with an
// error at worst, so it needs no ending signals of its own. A FUSE, network or unknown file system may
// leave a call unanswered for ever. Overlay stands over local folders where it is met (containers,
// live systems).
constexpr std::array<unsigned long, 12> SteadyFileSystems = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // Btrfs
    0xF2F52010,  // F2FS
    0x2FC12FC1,  // ZFS
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x794C7630,  // overlay
    0x73717368,  // SquashFS
    0x4d44,      // FAT (msdos, vfat) in the kernel
    0x2011BAB0,  // exFAT in the kernel
    0x5346544E,  // NTFS in the kernel (ntfs3)
};

template <std::size_t Count>
bool KindIn(const struct statfs& fileSystem, const std::array<unsigned long, Count>& kinds) {
    const auto kind = static_cast<unsigned long>(fileSystem.f_type) & 0xFFFFFFFFul;
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool AlwaysAnswers(const struct statfs& fileSystem) {
    return KindIn(fileSystem, SteadyFileSystems);
}

// File systems that make inode numbers up as the kernel asks for files (statfs magic numbers): FAT,
// exFAT, FUSE, SMB. After the kernel has dropped its cache a file that is still the one shown has a new
// number there, and on a card put in again a new device as well.
constexpr std::array<unsigned long, 6> MadeUpInodeFileSystems = {
    0x4d44,      // FAT (msdos, vfat)
    0x2011BAB0,  // exFAT
    0x65735546,  // FUSE (fusefat, exfat-fuse, ntfs-3g, sshfs ...)
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x517B,      // SMB
};

bool MakesInodesUp(const struct statfs& fileSystem) {
    return KindIn(fileSystem, MadeUpInodeFileSystems);
}

// Reads the directory into the listing, whole; 0 or the errno of the failure.
int ListDirectory(const HostPath& directory) {
    const EndableFileCall endable;
    ReserveListingStorage();
    Listing.Valid = false;
    ++Listing.Generation;
    const int fd = open(SystemPath(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status = {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    int error = 0;
    // A directory that grows between the passes is read again with the room it needs then.
    for (int pass = 0; pass < 4; ++pass) {
        std::size_t entries = 0;
        std::size_t nameBytes = 0;
        error = ReadEntries(fd, entries, nameBytes);
        if (error != 0 || entries == Listing.Count) break;
        MakeRoom(entries, nameBytes);
        if (lseek(fd, 0, SEEK_SET) != 0) {
            error = errno;
            break;
        }
    }
    struct statfs fileSystem = {};
    const bool known = error == 0 && fstatfs(fd, &fileSystem) == 0;
    close(fd);
    if (error != 0) return error;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    MakeRoom(Listing.Count, Listing.NameBytes);
    std::sort(Listing.Order.begin(), Listing.Order.begin() + static_cast<std::ptrdiff_t>(Listing.Count),
              NameBefore);
    AssignDosNames();
    BuildFoldIndex();
    Listing.Directory = directory;
    Listing.Device = status.st_dev;
    Listing.Inode = status.st_ino;
    Listing.Modified = status.st_mtim;
    Listing.Changed = status.st_ctim;
    Listing.Settled = ChangedLongAgo(status.st_ctim, now);
    Listing.ListedAt = now;
    Listing.Steady = known && AlwaysAnswers(fileSystem);
    Listing.InodesKept = known && !MakesInodesUp(fileSystem);
    Listing.Valid = true;
    return 0;
}

bool SameHostPath(const HostPath& left, const HostPath& right) {
    return left.Length == right.Length &&
           std::memcmp(left.Chars.data(), right.Chars.data(), left.Length) == 0;
}

// Whether the listing still shows this directory as it is: the same directory, not changed since.
bool ListingCurrent(const HostPath& directory) {
    if (!Listing.Valid || !Listing.Settled || !SameHostPath(Listing.Directory, directory)) return false;
    struct stat status = {};
    if (stat(SystemPath(directory), &status) != 0) return false;
    return status.st_dev == Listing.Device && status.st_ino == Listing.Inode &&
           SameTime(status.st_mtim, Listing.Modified) && SameTime(status.st_ctim, Listing.Changed);
}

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
// as an alias. The component is appended as spelled when it is not there; 0, 3 or 5.
std::uint8_t StepIntoDirectory(HostPath& host, std::string_view component) {
    HostPath candidate = host;
    if (!AppendHostComponent(candidate, component)) return 5;
    struct stat status = {};
    if (stat(candidate.CStr(), &status) == 0) {
        host = candidate;
        return S_ISDIR(status.st_mode) ? 0 : 3;
    }
    if (errno != ENOENT) {
        // A directory we may not search: let the service meet the real error.
        const bool notDirectory = errno == ENOTDIR;
        host = candidate;
        return notDirectory ? 3 : 0;
    }
    if (ListingCurrent(host) || ListDirectory(host) == 0) {
        const std::size_t position = ListingLookup(component);
        if (position < Listing.Count) {
            if (!AppendHostComponent(host, PositionName(position))) return 5;
            return ListingKind(position) == EntryKind::Directory ? 0 : 3;
        }
    }
    host = candidate;
    return 3;
}

std::uint8_t WalkDirectoryPart(std::string_view dosDirectory, HostPath& host) {
    host = HostPath{};
    std::size_t position = 0;
    const std::string_view home = HomeDirectory();
    if (HasDrive(dosDirectory)) {
        // The one host file system is every drive's root.
        AppendHostPath(host, "/");
        position = 2;
    } else if (StartsAtHome(dosDirectory) && !home.empty()) {
        if (!AppendHostPath(host, home)) return 5;
        position = 1;
    } else if (!dosDirectory.empty() && IsPathSeparator(dosDirectory[0])) {
        AppendHostPath(host, "/");
    }
    std::uint8_t status = 0;
    while (position < dosDirectory.size()) {
        while (position < dosDirectory.size() && IsPathSeparator(dosDirectory[position]))
            ++position;
        std::size_t end = position;
        while (end < dosDirectory.size() && !IsPathSeparator(dosDirectory[end]))
            ++end;
        const std::string_view component = dosDirectory.substr(position, end - position);
        position = end;
        if (component.empty()) continue;
        if (status != 0 || component == "." || component == "..") {
            if (!AppendHostComponent(host, component)) return 5;
            continue;
        }
        status = StepIntoDirectory(host, component);
        if (status == 5) return 5;
    }
    return status;
}

bool SameDirectory(const HostPath& host, dev_t device, ino_t inode) {
    struct stat status = {};
    return stat(SystemPath(host), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// A mapping is reused while its host directory is still the one it found; a change of the current
// directory or a folder renamed meanwhile makes it walk again.
std::uint8_t MapDirectoryPart(std::string_view dosDirectory, Freshness freshness, HostPath& host) {
    if (freshness == Freshness::Cached && LastMapping.Valid && LastMapping.DosDirectory == dosDirectory &&
        SameDirectory(LastMapping.HostDirectory, LastMapping.Device, LastMapping.Inode)) {
        host = LastMapping.HostDirectory;
        return 0;
    }
    const std::uint8_t status = WalkDirectoryPart(dosDirectory, host);
    LastMapping.Valid = false;
    struct stat found = {};
    if (status == 0 && dosDirectory.size() <= DosPathText::Capacity && stat(SystemPath(host), &found) == 0) {
        LastMapping.DosDirectory = DosPathText(dosDirectory);
        LastMapping.HostDirectory = host;
        LastMapping.Device = found.st_dev;
        LastMapping.Inode = found.st_ino;
        LastMapping.Valid = true;
    }
    return status;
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

namespace {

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

// The bound file's path, when the path's name is bound; false when it is not.
bool ResolveBound(const DosPathParts& parts, ResolvedPath& resolved, std::uint8_t& status) {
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
    status = 0;
    if (!AppendHostComponent(resolved.Host, "")) status = 5;
    resolved.NameStart = resolved.Host.Length;
    if (status == 0 && !AppendHostComponent(resolved.Host, BoundHostName(entry))) status = 5;
    if (status == 0 && entry.Gone) status = 2;
    return true;
}

}  // namespace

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

std::uint8_t ResolveDosPath(std::string_view dosPath, Freshness freshness, ResolvedPath& resolved,
                            bool followBindings) {
    DosPathText respelled;
    const DosPathParts parts = SpelledParts(dosPath, respelled);
    std::uint8_t boundStatus = 0;
    if (followBindings && ResolveBound(parts, resolved, boundStatus)) return boundStatus;
    std::string_view name = parts.Name;
    for (int attempt = freshness == Freshness::Fresh ? 1 : 0; attempt < 2; ++attempt) {
        const Freshness now = attempt == 0 ? Freshness::Cached : Freshness::Fresh;
        resolved = ResolvedPath{};
        const std::uint8_t status = MapDirectoryPart(parts.Directory, now, resolved.Host);
        if (status == 5) return status;
        if (name.empty()) {
            resolved.NameEmpty = true;
            if (resolved.Host.Length == 0) AppendHostPath(resolved.Host, ".");
            return status;
        }
        const HostPath directory = resolved.Host;
        std::uint8_t result = status;
        if (status == 0 && name != "." && name != "..") {
            int error = 0;
            if (now == Freshness::Fresh || !ListingCurrent(directory)) error = ListDirectory(directory);
            if ((error == ENOENT || error == ENOTDIR) && now == Freshness::Cached) continue;
            if (error == 0) {
                // A listing is reused only while its directory is unchanged (ListingCurrent), so a name
                // missing from it is missing from the directory.
                const std::size_t position = ListingLookup(name);
                if (position < Listing.Count) {
                    resolved.Listed = true;
                    resolved.Kind = ListingKind(position);
                    name = PositionName(position);
                }
            } else if (error == ENOENT || error == ENOTDIR) {
                result = 3;
            }
            // Any other failure to list (a directory we may not read): the name as spelled, and the
            // service meets the real error.
        }
        if (!AppendHostComponent(resolved.Host, "")) return 5;
        resolved.NameStart = resolved.Host.Length;
        if (!AppendHostComponent(resolved.Host, name)) return 5;
        return result;
    }
    return 3;
}

std::uint8_t MapDosPath(std::string_view dosPath, HostPath& hostPath) {
    ResolvedPath resolved;
    const std::uint8_t status = ResolveDosPath(dosPath, Freshness::Cached, resolved);
    hostPath = resolved.Host;
    return status;
}

std::optional<std::string> HostPathOf(std::string_view dosPath) {
    if (dosPath.empty()) return std::nullopt;
    HostPath host;
    if (MapDosPath(dosPath, host) != 0) return std::nullopt;
    struct stat status = {};
    if (stat(host.CStr(), &status) != 0) return std::nullopt;
    return std::string(host.CStr(), host.Length);
}

std::uint8_t ListSearchDirectory(std::string_view dosDirectory) {
    DosPathText respelled;
    const std::string_view spelled = TypedSpelling(dosDirectory, respelled);
    for (int attempt = 0; attempt < 2; ++attempt) {
        HostPath directory;
        const std::uint8_t status =
            MapDirectoryPart(spelled, attempt == 0 ? Freshness::Cached : Freshness::Fresh, directory);
        if (status != 0) return status;
        // A listing of the directory as it is now serves again: a folder of 100,000 names costs a tenth
        // of a second to list, and the menu searches it several times on its way to the screen.
        if (ListingCurrent(directory)) return 0;
        const int error = ListDirectory(directory);
        if (error == 0) return 0;
        if (error != ENOENT && error != ENOTDIR) return 5;
    }
    return 3;
}

void BindSearchResult(std::string_view dosDirectory, std::size_t position) {
    DosPathText respelled;
    const std::string_view spelled = TypedSpelling(dosDirectory, respelled);
    Binding* entry = Bind(spelled, Listing.Directory, ListingDosName(position), PositionName(position));
    if (entry == nullptr || entry->Known || entry->AsListed) return;
    const ListingSlot& slot = Listing.Slots[Listing.Order[position]];
    // A link may lead to any file system, and a directory may be one's mount point.
    if (slot.Inode == 0) return;
    entry->Steady = Listing.Steady;
    // Where files are numbered anew, the first service looks.
    if (!Listing.InodesKept) return;
    entry->AsListed = true;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &entry->BoundAt);
    entry->Identity.Device = Listing.Device;
    entry->Identity.Inode = slot.Inode;
    entry->Identity.Mode = S_IFREG;
    entry->ListedAt = Listing.ListedAt;
}

namespace {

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

int IdentifyFile(int directoryFd, const char* path, FileIdentity& identity) {
    identity = FileIdentity{};
    struct statx status = {};
    const int flags = path[0] == '\0' ? AT_EMPTY_PATH : 0;
    const EndableFileCall endable;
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
    std::uint8_t status = 0;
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

bool BoundOnSteadyFileSystem(const ResolvedPath& resolved) {
    return resolved.Binding != 0 && Bound.Entries[resolved.Binding - 1].Steady;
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
    if (ListSearchDirectory(parts.Directory) != 0) return;
    const std::size_t position = ListingExactPosition(parts.Name);
    if (position == Listing.Count) return;
    Binding* entry = Bind(parts.Directory, Listing.Directory, ListingDosName(position), parts.Name);
    if (entry == nullptr) return;
    entry->Known = true;
    entry->Identity = identity;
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

std::uint32_t ListingGeneration() {
    return Listing.Generation;
}
bool ListingValid() {
    return Listing.Valid;
}
std::size_t ListingCount() {
    return Listing.Valid ? Listing.Count : 0;
}
std::string_view ListingHostName(std::size_t position) {
    return PositionName(position);
}
const DosName& ListingDosName(std::size_t position) {
    return Listing.Slots[Listing.Order[position]].Dos;
}
EntryKind ListingKind(std::size_t position) {
    return Listing.Slots[Listing.Order[position]].Kind;
}

std::size_t ListingLookup(std::string_view component) {
    if (Listing.IndexSlots == 0) return Listing.Count;  // nothing listed yet
    const std::size_t exact = ListingExactPosition(component);
    if (exact != Listing.Count) return exact;
    const std::size_t folded = IndexFind(Listing.FoldIndex, component, PositionName);
    if (folded != Listing.Count) return folded;
    return IndexFind(Listing.DosIndex, component, DosKey);
}

std::size_t ListingPositionAfter(std::string_view hostName) {
    const std::uint32_t* const begin = Listing.Order.data();
    const std::uint32_t* const place =
        std::upper_bound(begin, begin + Listing.Count, hostName,
                         [](std::string_view name, std::uint32_t slot) { return name < SlotName(slot); });
    return static_cast<std::size_t>(place - begin);
}

std::size_t ListingExactPosition(std::string_view hostName) {
    const std::size_t after = ListingPositionAfter(hostName);
    return after > 0 && PositionName(after - 1) == hostName ? after - 1 : Listing.Count;
}

void ListingEntryPath(std::size_t position, HostPath& path) {
    path = Listing.Directory;
    AppendHostComponent(path, PositionName(position));
}

void InvalidateListing() {
    Listing.Valid = false;
    ++Listing.Generation;
}

void ResetDirectoryCaches() {
    ReserveListingStorage();
    InvalidateListing();
    LastMapping.Valid = false;
    Bound.DirectoryCount = 0;
    Bound.Count = 0;
    Bound.Index.fill(0);
}
