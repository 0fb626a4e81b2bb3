// Directory search with DOS patterns and attribute masks, and the attribute word of a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "host/dos.h"
#include "host/files/dos_host.h"
#include "host/files/files.h"
#include "host/files/name_mapper.h"

namespace {

constexpr const char* DosAttributeName = "user.DOSATTRIB";
constexpr std::size_t AttributeTextCapacity = 32;
constexpr std::uint32_t SearchDone = 0xFFFFFFFFu;
constexpr std::uint8_t ExcludingBits = AttrHidden | AttrSystem | AttrVolume | AttrDirectory;
constexpr std::uint8_t ExtendedBits = AttrHidden | AttrSystem;
constexpr mode_t AllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A search in progress: what the program is shown, and how the host goes on, found by the handle of the
// program's record.
struct HostSearch {
    std::uint32_t Handle = 0;
    Text<12> Name;
    std::uint8_t Attribute = 0;
    std::uint32_t NextIndex = 0;
    std::uint8_t Mask = 0;
    std::uint32_t Generation = 0;
    Text<12> PatternName;          // the pattern's last component, as 11 name and extension characters
    DosPath Directory;             // the pattern's directory part, as given
    Text<TextLimit> LastHostName;  // where to go on when the directory had to be listed again
};
// The program keeps a search or two going at once; the oldest of more gives way to the newest.
constexpr std::size_t SearchCapacity = 16;
std::array<HostSearch, SearchCapacity> Searches{};
std::uint32_t LastSearchHandle = 0;

HostSearch& NewSearch(SearchRec& record) {
    if (++LastSearchHandle == 0) ++LastSearchHandle;  // 0 is no search
    HostSearch& search = Searches[LastSearchHandle % SearchCapacity];
    search = HostSearch{};
    search.Handle = LastSearchHandle;
    record.Handle = LastSearchHandle;
    return search;
}

HostSearch* SearchOf(const SearchRec& record) {
    HostSearch& search = Searches[record.Handle % SearchCapacity];
    return record.Handle != 0 && search.Handle == record.Handle ? &search : nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hidden, system, volume and directory bits must each be allowed by the mask; read-only and archive
// never keep an entry out.
bool MaskAdmits(std::uint8_t mask, std::uint8_t attribute) {
    return (attribute & ExcludingBits & ~mask) == 0;
}

// A host name with a leading dot is hidden, as Samba and Wine show it; "." and ".." are no names.
bool IsDotName(std::string_view name) {
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// Whether the entry at this position of the listing passes the mask, and its attribute: the bits the
// directory itself tells, and those of the extended attribute only when the mask has to look at them,
// so that a search for every kind of entry costs no system call per entry.
bool AdmitEntry(std::size_t position, std::uint8_t mask, std::uint8_t& attribute) {
    const bool directory = ListingKind(position) == EntryKind::Directory;
    attribute = directory ? AttrDirectory : AttrArchive;
    if (IsDotName(ListingHostName(position))) attribute |= AttrHidden;
    if (!MaskAdmits(mask, attribute)) return false;
    if ((mask & ExtendedBits) != ExtendedBits) {
        HostPath path;
        ListingEntryPath(position, path);
        attribute |= ExtendedAttributeBits(path.CStr());
    }
    return MaskAdmits(mask, attribute);
}

void TakeEntry(HostSearch& search, std::size_t position, std::uint8_t attribute) {
    search.Name = ListingDosName(position);
    search.Attribute = attribute;
    search.LastHostName = Text<TextLimit>(ListingHostName(position));
    search.NextIndex = static_cast<std::uint32_t>(position + 1);
    // What the program has been shown keeps leading to this file.
    BindSearchResult(search.Directory.View(), position);
}

std::uint8_t ContinueSearch(HostSearch& search) {
    FieldForm pattern;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = search.PatternName[i];
    for (std::size_t position = search.NextIndex; position < ListingCount(); ++position) {
        if (!FieldsMatch(pattern, NameFields(ListingDosName(position).View()))) continue;
        std::uint8_t attribute = 0;
        if (!AdmitEntry(position, search.Mask, attribute)) continue;
        TakeEntry(search, position, attribute);
        return DosOk;
    }
    search.NextIndex = SearchDone;
    return DosNoMoreFiles;
}

// Resolves the path and looks at the host file, which must be a file or a directory.
std::uint8_t StatusOfDosFile(const DosPath& path, ResolvedPath& resolved, FileIdentity& status) {
    const DosError found = ResolveShownFile(path.View(), resolved, status);
    if (found != DosOk) return found;
    if (!S_ISREG(status.Mode) && !S_ISDIR(status.Mode)) return DosFileNotFound;
    return DosOk;
}

// The descriptor's file, which is no link, through its name in /proc: a descriptor opened for no
// access (O_PATH) changes mode and extended attributes only that way.
std::uint8_t SetAttributesOfOpenFile(int fd, const FileIdentity& expected, const ResolvedPath& resolved,
                                     std::uint16_t attribute) {
    FileIdentity opened;
    if (const int error = IdentifyFile(fd, "", opened, resolved.Steady); error != 0)
        return DosErrorOf(error, IoDirection::Other);
    if (S_ISLNK(opened.Mode)) return DosAccessDenied;
    if (!SameFileIdentity(expected, opened, resolved.Host.CStr())) return DosFileNotFound;
    char file[32] = {};
    std::snprintf(file, sizeof file, "/proc/self/fd/%d", fd);
    const mode_t mode = opened.Mode & 07777;
    const mode_t wanted = (attribute & AttrReadOnly) != 0 ? mode & ~AllWriteBits : mode | S_IWUSR;
    if (wanted != mode && chmod(file, wanted) != 0) return DosErrorOf(errno, IoDirection::Other);
    const unsigned extended = attribute & ExtendedBits;
    if (extended != 0) {
        char text[AttributeTextCapacity] = {};
        const int length = std::snprintf(text, sizeof text, "0x%X", extended);
        if (setxattr(file, DosAttributeName, text, static_cast<std::size_t>(length), 0) != 0)
            return DosAccessDenied;
    } else if (removexattr(file, DosAttributeName) != 0) {
        // Nothing to remove, or a file system without extended attributes: the file is plain already.
        if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) return DosAccessDenied;
    }
    return DosOk;
}

}  // namespace

std::uint8_t ExtendedAttributeBits(const char* hostPath) {
    char text[AttributeTextCapacity] = {};
    const ssize_t length = getxattr(hostPath, DosAttributeName, text, sizeof text - 1);
    if (length <= 0) return 0;
    std::size_t i = 0;
    if (length >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    unsigned value = 0;
    for (; i < static_cast<std::size_t>(length) && HexDigit(text[i]) >= 0; ++i) {
        value = (value << 4 | static_cast<unsigned>(HexDigit(text[i]))) & 0xFFFFu;
    }
    return static_cast<std::uint8_t>(value & ExtendedBits);
}

static std::uint8_t StartSearch(const DosPath& pattern, std::uint8_t mask, HostSearch& search) {
    // The listing holds the ending signals for itself; looks at the extended attributes of its entries
    // need them where the listing's file system may not answer.
    search.Mask = mask;
    search.NextIndex = SearchDone;
    DosPath respelled;
    const DosPathParts parts = SpelledParts(pattern.View(), respelled);
    const std::string_view directory = parts.Directory;
    const std::string_view name = parts.Name;
    search.Directory = DosPath(directory);
    // The whole pattern counts, not only its first 79 characters as on DOS: a host path can be longer.
    const std::uint8_t listed = ListSearchDirectory(directory);
    if (listed != DosOk) return listed;
    search.Generation = ListingGeneration();
    if (name.empty()) return DosNoMoreFiles;
    const EndableFileCall endable(!ListingSteady());
    if (!HasWildcards(name)) {
        // A plain name reaches its entry as every path does (exactly, without regard to case, by
        // alias), so a long host name typed in full is found too.
        const std::size_t position = ListingLookup(name);
        std::uint8_t attribute = 0;
        if (position >= ListingCount() || !AdmitEntry(position, mask, attribute)) return DosNoMoreFiles;
        TakeEntry(search, position, attribute);
        search.NextIndex = SearchDone;
        return DosOk;
    }
    const FieldForm fields = PatternFields(name);
    search.PatternName.Assign(std::string_view(fields.data(), fields.size()));
    search.NextIndex = 0;
    return ContinueSearch(search);
}

static std::uint8_t GoOnWithSearch(HostSearch& search) {
    if (search.NextIndex == SearchDone) return DosNoMoreFiles;
    if (!ListingValid() || ListingGeneration() != search.Generation) {
        // Another directory was listed meanwhile: list ours again and go on after the last entry found.
        if (ListSearchDirectory(search.Directory.View()) != DosOk) {
            search.NextIndex = SearchDone;
            return DosNoMoreFiles;
        }
        search.Generation = ListingGeneration();
        search.NextIndex = static_cast<std::uint32_t>(ListingPositionAfter(search.LastHostName.View()));
    }
    const EndableFileCall endable(!ListingSteady());
    return ContinueSearch(search);
}

std::uint8_t FindFirst(const DosPath& pattern, std::uint8_t mask, SearchRec& record) {
    HostSearch& search = NewSearch(record);
    const std::uint8_t status = StartSearch(pattern, mask, search);
    record.Name = search.Name;
    record.Attribute = search.Attribute;
    return status;
}

std::uint8_t FindNext(SearchRec& record) {
    HostSearch* search = SearchOf(record);
    if (search == nullptr) return DosNoMoreFiles;
    const std::uint8_t status = GoOnWithSearch(*search);
    record.Name = search->Name;
    record.Attribute = search->Attribute;
    return status;
}

std::string_view SearchHostName(const SearchRec& record) {
    const HostSearch* search = SearchOf(record);
    return search != nullptr ? search->LastHostName.View() : std::string_view();
}

std::uint16_t AttributeWord(const ResolvedPath& resolved, const FileIdentity& status) {
    std::uint16_t attribute = S_ISDIR(status.Mode) ? AttrDirectory : AttrArchive;
    // DOS keeps a read-only file from being written, deleted or renamed, even by root.
    if ((status.Mode & S_IWUSR) == 0) attribute |= AttrReadOnly;
    const std::string_view name(resolved.Host.CStr() + resolved.NameStart,
                                resolved.Host.Length - resolved.NameStart);
    if (!resolved.NameEmpty && IsDotName(name)) attribute |= AttrHidden;
    const EndableFileCall endable(!resolved.Steady);
    attribute |= ExtendedAttributeBits(resolved.Host.CStr());
    return attribute;
}

std::uint8_t GetFileAttributes(const DosPath& path, std::uint16_t& attribute) {
    attribute = 0;
    ResolvedPath resolved;
    FileIdentity status;
    const std::uint8_t result = StatusOfDosFile(path, resolved, status);
    if (result != DosOk) return result;
    attribute = AttributeWord(resolved, status);
    return DosOk;
}

std::uint8_t SetFileAttributes(const DosPath& path, std::uint16_t attribute) {
    ResolvedPath resolved;
    FileIdentity status;
    const std::uint8_t result = StatusOfDosFile(path, resolved, status);
    if (result != DosOk) return result;
    // Never through a link: in a folder that others may write to, a link named like a batch file would
    // otherwise take the protection off whatever file it points to. The name itself is opened, without
    // following it, and what was opened is what is changed; a link is left as it is (the text output
    // that follows replaces it).
    const EndableFileCall endable(!resolved.Steady);
    const int fd = open(resolved.Host.CStr(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return DosErrorOf(errno, IoDirection::Other);
    const std::uint8_t changed = SetAttributesOfOpenFile(fd, status, resolved, attribute);
    close(fd);
    return changed;
}
