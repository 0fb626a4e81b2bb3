// The catalogue of cartridge files: the entries, the scan that reads their headers, the software-house
// table and the sort.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "screen/boxes.h"

constexpr std::size_t CatalogueCapacity = 300;

struct CartridgeEntry {
    Text<16> GameTitle;
    Text<11> Filename;
    Text<25> SoftwareHouse;
    bool Deleted = false;
};

extern std::array<CartridgeEntry, CatalogueCapacity> Catalogue;
extern int EntryCount;
// The field the catalogue is sorted on, kept as the order's letter; Nothing when there is nothing to sort,
// Unsorted before the first sort.
enum class SortKey : char {
    Unsorted = '\0',
    Filename = 'F',
    GameTitle = 'T',
    SoftwareHouse = 'C',
    Nothing = 'N'
};
extern SortKey SortOrder;
extern std::array<Text<MessageLimit>, MessageLineCount>
    StatusText;  // lines 1 and 2 are StatusText[0] and [1]

// False, with the catalogue left as it was, when RomDir holds no "*.GB" entry at all.
[[nodiscard]] bool ScanCatalogue();
// The name of the record for the key (byte 0x14A low, 0x14B high), or "-= Unknown =-".
Text<25> LookupSoftwareHouse(std::uint16_t licenseeKey);
// The field the key sorts on; empty for Nothing and Unsorted.
std::string_view SortField(const CartridgeEntry& entry, SortKey key);
void SortCatalogue(SortKey key);
void SwapEntries(int first, int second);
