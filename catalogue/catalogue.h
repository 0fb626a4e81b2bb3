// The catalogue of cartridge files: the entries, the scan that reads their headers, the software-house
// table and the sort.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "host/dos.h"
#include "screen/boxes.h"

constexpr std::size_t CatalogueCapacity = 300;

// A Color cartridge's name ("TETRISDX.GBC") takes one character more than an 8.3 name ending in ".GB".
constexpr std::size_t FilenameCapacity = 12;

struct CartridgeEntry {
    Text<16> GameTitle;
    Text<FilenameCapacity> Filename;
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

// What a cartridge header says of itself, for a listing of the catalogue: whether its checksum (over
// bytes 0x134-0x14C, in byte 0x14D) and its boot logo (bytes 0x104-0x133) are the ones a console accepts,
// and how the file's size stands to the ROM size of byte 0x148.
enum class RomSizeCheck : std::uint8_t { Matches, Short, Long, UnknownCode };
struct HeaderChecks {
    bool ChecksumHolds = false;
    bool LogoHolds = false;
    RomSizeCheck RomSize = RomSizeCheck::UnknownCode;
};
// The first 0x150 bytes of a cartridge file, or as many as it has.
constexpr std::size_t HeaderBlockLength = 0x150;
HeaderChecks CheckHeader(const std::uint8_t* bytes, std::size_t length, std::uint64_t fileSize);
// The bitmap the boot program compares with bytes 0x104-0x133; a console refuses a cartridge whose copy
// differs, and so do emulators that check it.
constexpr std::size_t BootLogoOffset = 0x104;
constexpr std::size_t BootLogoLength = 48;
extern const std::array<std::uint8_t, BootLogoLength> BootLogo;
// The byte a console expects at 0x14D, made from bytes 0x134-0x14C of the header block.
std::uint8_t HeaderChecksum(const std::uint8_t* bytes);

// What a listing for scripts learns of each file in the scan's own open of it, at its entry's position.
struct ListedFile {
    std::uint64_t Size = 0;
    HeaderChecks Checks;
};
extern std::array<ListedFile, CatalogueCapacity> ListedFiles;

// False, with the catalogue left as it was, when RomDir holds no "*.GB" entry at all (nor "*.GBC" with
// ColorCartridges). For a listing it fills ListedFiles as well.
[[nodiscard]] bool ScanCatalogue(bool forListing = false);
// The name of the record for the key (byte 0x14A low, 0x14B high), or "-= Unknown =-".
Text<25> LookupSoftwareHouse(std::uint16_t licenseeKey);
// The old licensee code that hands the naming over to the new licensee code at 0x144-0x145.
constexpr std::uint8_t NewLicenseeMark = 0x33;
// The maker the two ASCII characters of the new licensee code name, or "-= Unknown =-".
Text<25> LookupNewLicensee(char first, char second);
// The Color flag (header byte 0x143) of a cartridge made for the Game Boy Color, or for both models.
constexpr bool IsColorFlag(std::uint8_t byte) {
    return byte == 0x80 || byte == 0xC0;
}
// The extensions of the two kinds of cartridge file.
constexpr std::string_view CartridgeExtension = ".GB";
constexpr std::string_view ColorExtension = ".GBC";
// Whether a DOS name is that of a Color cartridge: its extension is ColorExtension.
bool IsColorCartridgeName(std::string_view filename);

// The field the key sorts on; empty for Nothing and Unsorted.
std::string_view SortField(const CartridgeEntry& entry, SortKey key);
void SortCatalogue(SortKey key);
void SwapEntries(int first, int second);
