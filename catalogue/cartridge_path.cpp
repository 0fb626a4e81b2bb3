// The path of an entry's file, built here alone: the scan, the commands and the launch all name the file
// by it.
#include "catalogue/catalogue.h"
#include "common/settings.h"

DosPath CartridgePath(const CartridgeEntry& entry) {
    return RomDir + entry.Filename;
}
