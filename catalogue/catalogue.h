// The catalogue of cartridge files: the entries, the scan that reads their headers, the software-house
// table and the sort.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "host/dos.h"

constexpr std::size_t CatalogueCapacity = 300;
constexpr std::size_t StatusTextLength = 71;

struct CartridgeEntry {
    Text<16> GameTitle;
    Text<11> Filename;
    Text<25> SoftwareHouse;
    bool Deleted = false;
};

extern std::array<CartridgeEntry, CatalogueCapacity> Catalogue;

// The file an entry stands for: RomDir followed by its Filename.
DosPath CartridgePath(const CartridgeEntry& entry);

// What the browser hands the driver when the user chose an entry: its catalogue position, and what the
// host found when it checked that the entry's file is still the one the scan read (among it the name
// the file goes by now, which the launch line names).
struct CartridgeChoice {
    int Entry = 0;
    ShownFile File;
};
extern int EntryCount;
// 'F' file name, 'T' title, 'C' software house, 'N' nothing to sort; no letter before the first sort.
extern char SortOrder;
extern std::array<Text<StatusTextLength>, 2> StatusText;  // lines 1 and 2 are StatusText[0] and [1]

// False, with the catalogue left as it was, when RomDir holds no "*.GB" entry at all.
[[nodiscard]] bool ScanCatalogue();
// The name of the record for the key (byte 0x14A low, 0x14B high), or "-= Unknown =-".
Text<25> LookupSoftwareHouse(std::uint16_t licenseeKey);
// The field an order letter sorts on ('F', 'T', 'C'); empty for any other letter.
std::string_view SortField(const CartridgeEntry& entry, char keyLetter);
void SortCatalogue(char keyLetter);
void SwapEntries(int first, int second);
