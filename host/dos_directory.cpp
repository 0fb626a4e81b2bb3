// One cached listing of a host directory with the DOS names of its entries, and the mapping of DOS
// paths onto host paths through it. No heap: the listing is a static table read with getdents64.
#include "host/dos_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// A directory holds at most this many entries for DOS. Beyond it the entries that come first in byte
// order of their host names are kept; the others are not found by a search, nor without regard to
// case, nor by alias, and their DOS names are not reserved. A name spelled exactly still reaches its
// file, because a name that is no listed entry is taken as spelled.
constexpr std::size_t ListingCapacity = 4096;
constexpr std::size_t NameSlotSize = 256;  // NAME_MAX and its terminating NUL
constexpr std::size_t IndexSlots = 8192;   // a power of two, twice the capacity: never full
constexpr std::size_t DirentBufferSize = 32768;
constexpr std::uint32_t AliasValues = 36 * 36 * 36;
constexpr std::uint32_t FnvOffsetBasis = 2166136261u;
constexpr std::uint32_t FnvPrime = 16777619u;

// Offsets in a getdents64 record (struct linux_dirent64).
constexpr std::size_t DirentLengthOffset = 16;
constexpr std::size_t DirentTypeOffset = 18;
constexpr std::size_t DirentNameOffset = 19;

struct ListingSlot {
    std::array<char, NameSlotSize> Name{};
    std::uint8_t Length = 0;
    EntryKind Kind = EntryKind::File;
    bool NeedsAlias = false;
    DosName Dos;
};

struct DirectoryListing {
    std::array<ListingSlot, ListingCapacity> Slots{};
    // Slot numbers in byte order of the host names; a position is an index into this.
    std::array<std::uint16_t, ListingCapacity> Order{};
    std::size_t Count = 0;
    bool Sorted = false;
    // Position + 1 of the first entry in byte order for each host name folded to upper case, and of
    // the entry holding each DOS name; 0 is an empty slot.
    std::array<std::uint16_t, IndexSlots> FoldIndex{};
    std::array<std::uint16_t, IndexSlots> DosIndex{};
    HostPath Directory;  // "" is the current directory
    bool Valid = false;
    std::uint32_t Generation = 0;
};

// The DOS directory part last mapped, and where it led.
using DosPathText = Text<TextLimit>;

struct DirectoryMapping {
    DosPathText DosDirectory;
    HostPath HostDirectory;
    bool Valid = false;
};

DirectoryListing Listing;
DirectoryMapping LastMapping;
alignas(8) std::array<unsigned char, DirentBufferSize> DirentBuffer{};

std::string_view SlotName(std::uint16_t slot) {
    return std::string_view(Listing.Slots[slot].Name.data(), Listing.Slots[slot].Length);
}

std::string_view PositionName(std::size_t position) {
    return SlotName(Listing.Order[position]);
}

bool NameBefore(std::uint16_t left, std::uint16_t right) {
    return CompareTexts(SlotName(left), SlotName(right)) < 0;
}

std::size_t IndexStart(std::string_view key) {
    std::uint32_t hash = FnvOffsetBasis;
    for (char c : key) {
        hash ^= static_cast<std::uint8_t>(UpperCase(c));
        hash *= FnvPrime;
    }
    return hash & (IndexSlots - 1);
}

template <typename KeyOf>
std::size_t IndexFind(const std::array<std::uint16_t, IndexSlots>& index, std::string_view key, KeyOf keyOf) {
    for (std::size_t i = IndexStart(key);; i = (i + 1) & (IndexSlots - 1)) {
        if (index[i] == 0) return Listing.Count;
        const std::size_t position = index[i] - 1u;
        if (EqualNoCase(keyOf(position), key)) return position;
    }
}

void IndexInsert(std::array<std::uint16_t, IndexSlots>& index, std::string_view key, std::size_t position) {
    std::size_t i = IndexStart(key);
    while (index[i] != 0)
        i = (i + 1) & (IndexSlots - 1);
    index[i] = static_cast<std::uint16_t>(position + 1);
}

std::string_view DosKey(std::size_t position) {
    return Listing.Slots[Listing.Order[position]].Dos.View();
}

void WriteSlot(std::uint16_t slot, std::string_view name, EntryKind kind) {
    ListingSlot& entry = Listing.Slots[slot];
    std::memcpy(entry.Name.data(), name.data(), name.size());
    entry.Name[name.size()] = '\0';
    entry.Length = static_cast<std::uint8_t>(name.size());
    entry.Kind = kind;
}

void KeepEntry(std::string_view name, EntryKind kind) {
    if (Listing.Count < ListingCapacity) {
        const auto slot = static_cast<std::uint16_t>(Listing.Count);
        WriteSlot(slot, name, kind);
        Listing.Order[Listing.Count++] = slot;
        return;
    }
    if (!Listing.Sorted) {
        std::sort(Listing.Order.begin(), Listing.Order.begin() + Listing.Count, NameBefore);
        Listing.Sorted = true;
    }
    const std::uint16_t last = Listing.Order[Listing.Count - 1];
    if (CompareTexts(name, SlotName(last)) >= 0) return;
    WriteSlot(last, name, kind);
    std::uint16_t* const begin = Listing.Order.data();
    std::uint16_t* const end = begin + (Listing.Count - 1);
    auto* const place = std::upper_bound(begin, end, last, NameBefore);
    std::memmove(place + 1, place, static_cast<std::size_t>(end - place) * sizeof(std::uint16_t));
    *place = last;
}

// Upper-cased 8.3 names first, so that an alias never takes the name a host file really has (a case
// lookup would find that file first); the later of two names that differ only in case gets an alias.
void AssignDosNames() {
    Listing.DosIndex.fill(0);
    for (std::size_t position = 0; position < Listing.Count; ++position) {
        ListingSlot& entry = Listing.Slots[Listing.Order[position]];
        const std::string_view name = PositionName(position);
        entry.NeedsAlias = true;
        if (!IsShortName(name)) continue;
        const DosName upper = UpperCase(DosName(name));
        if (IndexFind(Listing.DosIndex, upper.View(), DosKey) != Listing.Count) continue;
        entry.Dos = upper;
        entry.NeedsAlias = false;
        IndexInsert(Listing.DosIndex, upper.View(), position);
    }
    for (std::size_t position = 0; position < Listing.Count; ++position) {
        ListingSlot& entry = Listing.Slots[Listing.Order[position]];
        if (!entry.NeedsAlias) continue;
        const std::string_view name = PositionName(position);
        std::uint32_t hash = NameHash(name);
        // A clash goes to the later name, which takes the next hash value.
        for (std::uint32_t tries = 0; tries < AliasValues; ++tries, ++hash) {
            entry.Dos = AliasName(name, hash);
            if (IndexFind(Listing.DosIndex, entry.Dos.View(), DosKey) == Listing.Count) break;
        }
        IndexInsert(Listing.DosIndex, entry.Dos.View(), position);
    }
}

void BuildFoldIndex() {
    Listing.FoldIndex.fill(0);
    for (std::size_t position = 0; position < Listing.Count; ++position) {
        const std::string_view name = PositionName(position);
        if (IndexFind(Listing.FoldIndex, name, PositionName) == Listing.Count) {
            IndexInsert(Listing.FoldIndex, name, position);
        }
    }
}

const char* SystemPath(const HostPath& path) {
    return path.Length == 0 ? "." : path.CStr();
}

// Reads the directory into the listing; 0 or the errno of the failure.
int ListDirectory(const HostPath& directory) {
    Listing.Valid = false;
    ++Listing.Generation;
    const int fd = open(SystemPath(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    Listing.Count = 0;
    Listing.Sorted = false;
    for (;;) {
        const ssize_t length = getdents64(fd, DirentBuffer.data(), DirentBuffer.size());
        if (length < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            return error;
        }
        if (length == 0) break;
        std::size_t offset = 0;
        while (offset < static_cast<std::size_t>(length)) {
            const unsigned char* record = DirentBuffer.data() + offset;
            std::uint16_t recordLength = 0;
            std::memcpy(&recordLength, record + DirentLengthOffset, sizeof recordLength);
            const unsigned char type = record[DirentTypeOffset];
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
            KeepEntry(name, kind);
        }
    }
    close(fd);
    if (!Listing.Sorted) std::sort(Listing.Order.begin(), Listing.Order.begin() + Listing.Count, NameBefore);
    Listing.Sorted = true;
    AssignDosNames();
    BuildFoldIndex();
    Listing.Directory = directory;
    Listing.Valid = true;
    return 0;
}

bool SameHostPath(const HostPath& left, const HostPath& right) {
    return left.Length == right.Length &&
           std::memcmp(left.Chars.data(), right.Chars.data(), left.Length) == 0;
}

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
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
    if (ListDirectory(host) == 0) {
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
    if (HasDrive(dosDirectory)) {
        // The one host file system is every drive's root.
        AppendHostPath(host, "/");
        position = 2;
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

std::uint8_t MapDirectoryPart(std::string_view dosDirectory, Freshness freshness, HostPath& host) {
    if (freshness == Freshness::Cached && LastMapping.Valid && LastMapping.DosDirectory == dosDirectory) {
        host = LastMapping.HostDirectory;
        return 0;
    }
    const std::uint8_t status = WalkDirectoryPart(dosDirectory, host);
    LastMapping.Valid = status == 0 && dosDirectory.size() <= DosPathText::Capacity;
    if (LastMapping.Valid) {
        LastMapping.DosDirectory = DosPathText(dosDirectory);
        LastMapping.HostDirectory = host;
    }
    return status;
}

void SplitDosPath(std::string_view dosPath, std::string_view& directory, std::string_view& name) {
    const std::size_t separator = dosPath.find_last_of("\\/");
    std::size_t nameStart = 0;
    if (separator != std::string_view::npos) {
        nameStart = separator + 1;
    } else if (HasDrive(dosPath)) {
        nameStart = 2;
    }
    directory = dosPath.substr(0, nameStart);
    name = dosPath.substr(nameStart);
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

std::uint8_t ResolveDosPath(std::string_view dosPath, Freshness freshness, ResolvedPath& resolved) {
    std::string_view dosDirectory;
    std::string_view name;
    SplitDosPath(dosPath, dosDirectory, name);
    for (int attempt = freshness == Freshness::Fresh ? 1 : 0; attempt < 2; ++attempt) {
        const Freshness now = attempt == 0 ? Freshness::Cached : Freshness::Fresh;
        resolved = ResolvedPath{};
        const std::uint8_t status = MapDirectoryPart(dosDirectory, now, resolved.Host);
        if (status == 5) return status;
        if (name.empty()) {
            resolved.NameEmpty = true;
            if (resolved.Host.Length == 0) AppendHostPath(resolved.Host, ".");
            return status;
        }
        const HostPath directory = resolved.Host;
        std::uint8_t result = status;
        if (status == 0 && name != "." && name != "..") {
            bool listedNow = false;
            int error = 0;
            if (now == Freshness::Fresh || !Listing.Valid || !SameHostPath(Listing.Directory, directory)) {
                error = ListDirectory(directory);
                listedNow = true;
            }
            if ((error == ENOENT || error == ENOTDIR) && now == Freshness::Cached) continue;
            if (error == 0) {
                std::size_t position = ListingLookup(name);
                // A name missing from an older listing may have come since.
                if (position == Listing.Count && !listedNow && ListDirectory(directory) == 0) {
                    position = ListingLookup(name);
                }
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

std::uint8_t ListSearchDirectory(std::string_view dosDirectory) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        HostPath directory;
        const std::uint8_t status =
            MapDirectoryPart(dosDirectory, attempt == 0 ? Freshness::Cached : Freshness::Fresh, directory);
        if (status != 0) return status;
        const int error = ListDirectory(directory);
        if (error == 0) return 0;
        if (error != ENOENT && error != ENOTDIR) return 5;
    }
    return 3;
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
    const std::size_t exact = ListingPositionAfter(component);
    if (exact > 0 && PositionName(exact - 1) == component) return exact - 1;
    const std::size_t folded = IndexFind(Listing.FoldIndex, component, PositionName);
    if (folded != Listing.Count) return folded;
    return IndexFind(Listing.DosIndex, component, DosKey);
}

std::size_t ListingPositionAfter(std::string_view hostName) {
    const std::uint16_t* const begin = Listing.Order.data();
    const std::uint16_t* const place = std::upper_bound(
        begin, begin + Listing.Count, hostName,
        [](std::string_view name, std::uint16_t slot) { return CompareTexts(name, SlotName(slot)) < 0; });
    return static_cast<std::size_t>(place - begin);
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
    InvalidateListing();
    LastMapping.Valid = false;
}
