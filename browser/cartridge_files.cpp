// What the commands ask about the file under the bar: its path, its attributes, whether it is still there.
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

bool CartridgeStillShown(const CartridgeEntry& entry) {
    const DosPath path = CartridgePath(entry);
    Text<12> current;
    std::uint16_t attribute = 0;
    return CurrentDosName(path, current) == DosOk && GetFileAttributes(path, attribute) == DosOk &&
           (attribute & AttrDirectory) == 0;
}
