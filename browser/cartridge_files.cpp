// What the commands ask about the file under the bar before they act on it.
#include "browser/commands.h"

bool CartridgeStillShown(const CartridgeEntry& entry, ShownFile& file) {
    return CheckShownFile(CartridgePath(entry), file) == DosOk;
}
