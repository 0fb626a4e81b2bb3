// What the delete and rename commands both ask about the file under the bar: its path and attributes.
#include "browser/commands.h"
#include "common/settings.h"

DosPath CartridgePath(const CartridgeEntry& entry) {
    return RomDir + entry.Filename;
}

std::uint16_t ReadFileAttributes(const DosPath& path) {
    std::uint16_t attribute = 0;
    if (GetFileAttributes(path, attribute) != DosOk) return 0;
    return attribute;
}
