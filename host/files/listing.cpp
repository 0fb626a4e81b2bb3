// One directory's listing, read whole with getdents64: its entries in byte order of their host names,
// their DOS names, and the indexes that find an entry by name, case-blind name or alias. The listing
// lives in storage taken at start, and a larger directory takes one larger block once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/files/files.h"
#include "host/files/mapper_parts.h"
#include "host/files/name_mapper.h"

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

DirectoryListing Listing;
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
// error at worst, so it needs no ending signals of its own, and the kernel's answer is the file system's
// own, so a status call needs no fresh look. A FUSE, network or unknown file system may leave a call
// unanswered for ever, or answer it from what it was told seconds ago. Overlay stands over local folders
// where it is met (containers, live systems).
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

bool SameHostPath(const HostPath& left, const HostPath& right) {
    return left.Length == right.Length &&
           std::memcmp(left.Chars.data(), right.Chars.data(), left.Length) == 0;
}

}  // namespace

const char* SystemPath(const HostPath& path) {
    return path.Length == 0 ? "." : path.CStr();
}

bool SameTime(const timespec& left, const timespec& right) {
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

long long NanosecondsBetween(const timespec& earlier, const timespec& later) {
    return (static_cast<long long>(later.tv_sec) - earlier.tv_sec) * NanosecondsPerSecond +
           (later.tv_nsec - earlier.tv_nsec);
}

// The storage made at start, once per process.
void ReserveListingStorage() {
    if (Listing.Slots.empty()) MakeRoom(StartCapacity, StartNameBytes);
}

bool SteadyFileSystem(const struct statfs& fileSystem) {
    return KindIn(fileSystem, SteadyFileSystems);
}

bool MakesInodesUp(const struct statfs& fileSystem) {
    return KindIn(fileSystem, MadeUpInodeFileSystems);
}

// Reads the directory into the listing, whole; 0 or the errno of the failure. The mapping around it holds
// the ending signals where its directory may not answer.
int ListDirectory(const HostPath& directory) {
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
    // A file born later took the place of one listed. File times move in coarse ticks: one born within the
    // tick of the listing, under the same inode number, passes for the file listed.
    Listing.ListedAt = now;
    Listing.Steady = known && SteadyFileSystem(fileSystem);
    Listing.InodesKept = known && !MakesInodesUp(fileSystem);
    Listing.Valid = true;
    return 0;
}

// Whether the listing still shows this directory as it is: the same directory, not changed since.
bool ListingCurrent(const HostPath& directory) {
    if (!Listing.Valid || !Listing.Settled || !SameHostPath(Listing.Directory, directory)) return false;
    struct stat status = {};
    if (stat(SystemPath(directory), &status) != 0) return false;
    return status.st_dev == Listing.Device && status.st_ino == Listing.Inode &&
           SameTime(status.st_mtim, Listing.Modified) && SameTime(status.st_ctim, Listing.Changed);
}

ino_t ListingInode(std::size_t position) {
    return Listing.Slots[Listing.Order[position]].Inode;
}

const HostPath& ListingDirectory() {
    return Listing.Directory;
}

ListedFileSystem ListingFileSystem() {
    return {Listing.Device, Listing.ListedAt, Listing.Steady, Listing.InodesKept};
}

std::uint32_t ListingGeneration() {
    return Listing.Generation;
}

bool ListingValid() {
    return Listing.Valid;
}

bool ListingSteady() {
    return Listing.Valid && Listing.Steady;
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
