// The one check that a shown name still leads to the file it was shown for, made by every service that
// acts on a file before it acts, and the questions the menu asks of it for the file under the bar.
#include <sys/stat.h>

#include "host/dos.h"
#include "host/files/dos_host.h"
#include "host/files/name_mapper.h"

namespace {

DosError AfterLook(int error, const ResolvedPath& resolved, const FileIdentity& identity) {
    if (error != 0) return static_cast<DosError>(DosErrorOf(error, IoDirection::Other));
    return BoundIdentityHolds(resolved, identity) ? DosOk : DosFileNotFound;
}

// The DOS name that a look at the directory gives the host file the path leads to now, the name another
// process finds it by. The listing is read anew where the file system may answer from a cache; on a
// steady one a listing of the directory unchanged since is as good.
DosError NameInItsDirectory(const DosPath& path, const ResolvedPath& resolved, Text<12>& name) {
    DosPath respelled;
    const std::string_view directory = SpelledParts(path.View(), respelled).Directory;
    if (ListSearchDirectory(directory, Freshness::Current) != DosOk) return DosFileNotFound;
    const std::string_view hostName(resolved.Host.CStr() + resolved.NameStart,
                                    resolved.Host.Length - resolved.NameStart);
    const std::size_t position = ListingExactPosition(hostName);
    if (position == ListingCount()) return DosFileNotFound;
    name = ListingDosName(position);
    return DosOk;
}

}  // namespace

DosError CheckResolvedFile(const ResolvedPath& resolved, FileIdentity& identity) {
    return AfterLook(IdentifyFile(resolved.Host.CStr(), identity, resolved.Steady), resolved, identity);
}

DosError CheckOpenedFile(int fd, const ResolvedPath& resolved, FileIdentity& identity) {
    return AfterLook(IdentifyFile(fd, "", identity, resolved.Steady), resolved, identity);
}

DosError ResolveShownFile(std::string_view dosPath, ResolvedPath& resolved, FileIdentity& identity,
                          Freshness first) {
    int lookError = 0;
    const DosError mapped = ResolveForService(
        dosPath, resolved, lookError,
        [&](const ResolvedPath& found) { return IdentifyFile(found.Host.CStr(), identity, found.Steady); },
        first);
    if (mapped != DosOk) return mapped;
    return AfterLook(lookError, resolved, identity);
}

std::uint8_t CheckShownFile(const DosPath& path, ShownFile& file) {
    file = ShownFile{};
    ResolvedPath resolved;
    FileIdentity identity;
    const DosError found = ResolveShownFile(path.View(), resolved, identity);
    if (found != DosOk) return found;
    if (resolved.NameEmpty || !S_ISREG(identity.Mode)) return DosFileNotFound;
    file.Attribute = AttributeWord(resolved, identity);
    return NameInItsDirectory(path, resolved, file.CurrentName);
}

std::uint8_t CurrentDosName(const DosPath& path, Text<12>& name) {
    name.Clear();
    ResolvedPath resolved;
    FileIdentity identity;
    DosError result = ResolveShownFile(path.View(), resolved, identity);
    if (result == DosOk && !S_ISREG(identity.Mode) && !S_ISDIR(identity.Mode)) result = DosFileNotFound;
    if (result != DosOk && resolved.Binding == 0) {
        // No file, and none was shown by the name: another process will meet the same, by the same name.
        name = Text<12>(SplitDosPath(path.View()).Name);
        return DosOk;
    }
    if (result != DosOk) return result;
    if (resolved.NameEmpty) return DosFileNotFound;
    return NameInItsDirectory(path, resolved, name);
}
