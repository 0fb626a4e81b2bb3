// The software-house table: two cartridge header bytes to the name of the company that published it.
#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"

namespace {

// One row of the table that turns the two header bytes read by ReadHeader into a publisher's name.
// LookupSoftwareHouse compares both codes together, since the same licensee code can stand for
// different houses: 0x8C is Vic Tokai with destination 0x00 but Nintendo with 0x01.
struct SoftwareHouseRecord {
    std::uint8_t DestinationCode = 0;  // header byte 0x14A
    std::uint8_t LicenseeCode = 0;     // header byte 0x14B, the old licensee code
    // A view of a string literal, which lives for the whole run; the lookup copies its characters
    // into the Text it returns.
    std::string_view Name;
};

// Must match the number of rows. With too few rows the array is filled up with default records,
// whose codes 0x00, 0x00 would match key 0 and give an empty name instead of UnknownHouse.
constexpr std::size_t SoftwareHouseCount = 84;
// Starts with "-", which sorts before the capital letters of the table's names, so a list by
// software house begins with the unknown ones.
constexpr std::string_view UnknownHouse = "-= Unknown =-";

// The question marks are part of the names: the makers were never certain of those codes.
constexpr std::array<SoftwareHouseRecord, SoftwareHouseCount> SoftwareHouseTable = {{
    {0x01, 0x33, "Nintendo"},
    {0x01, 0x79, "Accolade"},
    {0x00, 0xA4, "Konami"},
    {0x01, 0x67, "Ocean"},
    {0x01, 0x56, "LJN"},
    {0x00, 0x99, "ARC?"},
    {0x01, 0x01, "Nintendo"},
    {0x01, 0x08, "Capcom"},
    {0x00, 0x01, "Nintendo"},
    {0x01, 0xBB, "SunSoft"},
    {0x01, 0xA4, "Konami"},
    {0x01, 0xAF, "Namcot?"},
    {0x01, 0x49, "Irem"},
    {0x01, 0x9C, "Imagineer"},
    {0x00, 0xA6, "Kawada?"},
    {0x01, 0xB1, "Nexoft"},
    {0x01, 0x51, "Acclaim"},
    {0x01, 0x60, "Titus"},
    {0x01, 0xB6, "HAL"},
    {0x00, 0x33, "Nintendo"},
    {0x00, 0x0B, "Coconuts?"},
    {0x01, 0x54, "Gametek"},
    {0x01, 0x7F, "Kemco?"},
    {0x01, 0xC0, "Taito"},
    {0x01, 0xEB, "Atlus"},
    {0x00, 0xE8, "Asmik?"},
    {0x00, 0xDA, "Tomy"},
    {0x00, 0xB1, "ASCII?"},
    {0x00, 0xEB, "Atlus"},
    {0x00, 0xC0, "Taito"},
    {0x00, 0x9C, "Imagineer"},
    {0x01, 0xC2, "Kemco?"},
    {0x01, 0xD1, "Sofel?"},
    {0x01, 0x61, "Virgin"},
    {0x00, 0xBB, "SunSoft"},
    {0x01, 0xCE, "FCI?"},
    {0x00, 0xB4, "Enix?"},
    {0x01, 0xBD, "ImageSoft"},
    {0x01, 0x0A, "Jaleco?"},
    {0x00, 0xDF, "Altron?"},
    {0x00, 0xA7, "Takara?"},
    {0x00, 0xEE, "IGS?"},
    {0x00, 0x83, "Lozc?"},
    {0x01, 0x50, "Absolute?"},
    {0x00, 0xDD, "NCS?"},
    {0x00, 0xE5, "Epoch?"},
    {0x00, 0xCB, "VAP?"},
    {0x00, 0x8C, "Vic Tokai"},
    {0x00, 0xC2, "Kemco?"},
    {0x00, 0xBF, "Sammy?"},
    {0x00, 0xD2, "Quest?"},
    {0x00, 0x18, "Hudson Soft"},
    {0x01, 0xCA, "Palcom/Ultra"},
    {0x00, 0xCA, "Palcom/Ultra"},
    {0x00, 0xC5, "Data East"},
    {0x00, 0xA9, "Technos Japan?"},
    {0x00, 0xD9, "Danpresto?"},
    {0x01, 0x72, "First Star Software"},
    {0x01, 0x7A, "Triffix Entertainment?"},
    {0x00, 0xE1, "Towachiki?"},
    {0x00, 0x93, "Tsuburava?"},
    {0x00, 0xC6, "Tonkin House?"},
    {0x00, 0xCE, "Pony Canyon"},
    {0x01, 0x70, "Infogrames?"},
    {0x01, 0x8B, "Bullet-Proof Software"},
    {0x01, 0x55, "Park Place"},
    {0x00, 0xEA, "King Records?"},
    {0x01, 0x5D, "Tradewest?"},
    {0x01, 0x6F, "ElectroBrain?"},
    {0x01, 0xAA, "Broderbund?"},
    {0x01, 0xC3, "SquareSoft"},
    {0x01, 0x52, "Activision?"},
    {0x01, 0x5A, "Bitmap Brothers/Mindscape"},
    {0x01, 0x53, "American Sammy"},
    {0x01, 0x47, "Spectrum Holobyte"},
    {0x01, 0x18, "Hudson Soft"},
    {0x00, 0x8B, "Bullet-Proof Software"},
    {0x00, 0xEC, "ImageSoft"},
    {0x01, 0x8C, "Nintendo"},
    {0x00, 0xE3, "Varie"},
    {0x01, 0x78, "Toy Headquarters?"},
    {0x01, 0xC5, "Data East"},
    {0xFE, 0xBA, "Genetic Fantasia"},
    {0x01, 0x3E, "Gremlin Graphics"},
}};

// Must pack the bytes just as ReadHeader does, or no row matches: codes 0x01 and 0x33 give 0x3301.
constexpr std::uint16_t KeyOf(const SoftwareHouseRecord& record) {
    return static_cast<std::uint16_t>(record.DestinationCode | (record.LicenseeCode << 8));
}

// Text cuts a longer name without notice, so the lengths are checked while compiling. "Bitmap
// Brothers/Mindscape" fills all 25 characters.
constexpr bool NamesFitTheField() {
    for (const SoftwareHouseRecord& record : SoftwareHouseTable) {
        if (record.Name.size() > Text<25>::Capacity) return false;
    }
    return true;
}
static_assert(NamesFitTheField());

}  // namespace

// Searches from the top and stops at the first match, so a second row with the same two codes
// would never be reached.
Text<25> LookupSoftwareHouse(std::uint16_t licenseeKey) {
    for (const SoftwareHouseRecord& record : SoftwareHouseTable) {
        if (KeyOf(record) == licenseeKey) return Text<25>(record.Name);
    }
    return Text<25>(UnknownHouse);
}
