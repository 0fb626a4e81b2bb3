// The software-house lookup: the edge cases, known companies by their codes, and what every key gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace {

constexpr const char* Unknown = "-= Unknown =-";

std::uint16_t Key(unsigned destination, unsigned licensee) {
    return static_cast<std::uint16_t>(destination | (licensee << 8));
}

struct LookupCase {
    unsigned Destination;
    unsigned Licensee;
    std::string Name;
};

void ExpectNames(const std::vector<LookupCase>& cases) {
    for (const LookupCase& c : cases) {
        EXPECT_EQ(std::string(LookupSoftwareHouse(Key(c.Destination, c.Licensee)).View()), c.Name)
            << std::hex << c.Destination << " " << c.Licensee;
    }
}

TEST(SoftwareHouseTest, EdgeCases) {
    const std::vector<LookupCase> cases = {
        {0x01, 0x33, "Nintendo"},
        {0x00, 0x33, "Nintendo"},
        {0x00, 0xA4, "Konami"},
        {0x01, 0xA4, "Konami"},
        {0xFE, 0xBA, "Genetic Fantasia"},
        {0x01, 0x7F, "Kemco?"},
        {0x01, 0x5A, "Bitmap Brothers/Mindscape"},  // all 25 characters
        {0x01, 0x3E, "Gremlin Graphics"},           // the last record
        {0x02, 0x33, Unknown},
        {0x00, 0x00, Unknown},
        {0x33, 0x01, Unknown},  // the bytes the wrong way round
        {0xFF, 0xFF, Unknown},
    };
    ExpectNames(cases);
}

// Companies and their codes as cartridges carry them, by company: one with several codes answers to each,
// and a name keeps its question mark where the maker was never sure of the code.
TEST(SoftwareHouseTest, KnownCompaniesByTheirCodes) {
    const std::vector<LookupCase> cases = {
        {0x01, 0x51, "Acclaim"},
        {0x01, 0x79, "Accolade"},
        {0x01, 0x53, "American Sammy"},
        {0x00, 0x99, "ARC?"},
        {0x00, 0xEB, "Atlus"},
        {0x01, 0x8B, "Bullet-Proof Software"},
        {0x01, 0x08, "Capcom"},
        {0x00, 0x0B, "Coconuts?"},
        {0x00, 0xC5, "Data East"},
        {0x00, 0xB4, "Enix?"},
        {0x01, 0x72, "First Star Software"},
        {0x01, 0xB6, "HAL"},
        {0x00, 0x18, "Hudson Soft"},
        {0x01, 0x18, "Hudson Soft"},
        {0x00, 0xEC, "ImageSoft"},
        {0x01, 0xBD, "ImageSoft"},
        {0x01, 0x9C, "Imagineer"},
        {0x01, 0x56, "LJN"},
        {0x01, 0xAF, "Namcot?"},
        {0x00, 0x01, "Nintendo"},
        {0x01, 0x01, "Nintendo"},
        {0x01, 0x8C, "Nintendo"},
        {0x01, 0x67, "Ocean"},
        {0x01, 0xCA, "Palcom/Ultra"},
        {0x00, 0xCE, "Pony Canyon"},
        {0x01, 0x47, "Spectrum Holobyte"},
        {0x01, 0xC3, "SquareSoft"},
        {0x00, 0xBB, "SunSoft"},
        {0x01, 0xBB, "SunSoft"},
        {0x01, 0xC0, "Taito"},
        {0x00, 0xDA, "Tomy"},
        {0x01, 0x78, "Toy Headquarters?"},
        {0x01, 0x7A, "Triffix Entertainment?"},
        {0x00, 0xE3, "Varie"},
        {0x00, 0x8C, "Vic Tokai"},
        {0x01, 0x61, "Virgin"},
    };
    ExpectNames(cases);
}

// Over every key: exactly 84 name a company, so the 84 records have 84 different keys (a repeated key
// would hide a record behind the first with that key); every name fits the 25 characters of the column
// without blanks around it; and only destination codes 0x00 (Japan), 0x01 (elsewhere) and the single
// 0xFE of Genetic Fantasia occur.
TEST(SoftwareHouseTest, EightyFourDifferentKeysNameACompany) {
    int known = 0;
    for (unsigned key = 0; key <= 0xFFFF; ++key) {
        const std::string name(LookupSoftwareHouse(static_cast<std::uint16_t>(key)).View());
        if (name == Unknown) continue;
        ++known;
        SCOPED_TRACE("key 0x" + std::to_string(key));
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 25u) << name;
        EXPECT_NE(name.front(), ' ') << name;
        EXPECT_NE(name.back(), ' ') << name;
        const unsigned destination = key & 0xFF;
        EXPECT_TRUE(destination == 0x00 || destination == 0x01 || key == Key(0xFE, 0xBA)) << name;
    }
    EXPECT_EQ(known, 84);
}

}  // namespace

namespace {

struct NewLicenseeCase {
    std::string Code;  // header bytes 0x144 and 0x145
    std::string Name;
};

// The new licensee codes of the public header documentation, two ASCII characters compared exactly.
TEST(NewLicenseeTest, CodesNameTheirMakers) {
    const std::vector<NewLicenseeCase> cases = {
        {"01", "Nintendo R&D1"},
        {"08", "Capcom"},
        {"13", "Electronic Arts"},
        {"31", "Nintendo"},
        {"33", "Ocean/Acclaim"},
        {"34", "Konami"},
        {"41", "Ubi Soft"},
        {"52", "Activision"},
        {"59", "Milton Bradley Company"},
        {"69", "Electronic Arts"},
        {"71", "Interplay Entertainment"},
        {"75", "The Sales Curve Limited"},
        {"78", "THQ"},
        {"96", "Yonezawa/s'pal"},
        {"99", "Pack-In-Video"},
        {"9H", "Bottom Up"},
        {"A4", "Konami (Yu-Gi-Oh!)"},
        {"BL", "MTO"},
        {"DK", "Kodansha"},
        {"00", Unknown},  // no maker
        {"9h", Unknown},  // not case-blind
        {"bl", Unknown},
        {"02", Unknown},
        {std::string{'1', '\0'}, Unknown},
        {std::string(2, '\0'), Unknown},
        {"\xFF\xFF", Unknown},
    };
    for (const NewLicenseeCase& c : cases) {
        EXPECT_EQ(std::string(LookupNewLicensee(c.Code[0], c.Code[1]).View()), c.Name) << c.Code;
    }
}

TEST(NewLicenseeTest, EveryTwoCharacterCodeGivesANameThatFitsTheField) {
    int named = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const Text<25> name = LookupNewLicensee(static_cast<char>(first), static_cast<char>(second));
            EXPECT_FALSE(name.Empty());
            if (name != Unknown) ++named;
        }
    }
    EXPECT_EQ(named, 63);
}

// Which header bytes make a Color cartridge, and which names are those of one.
TEST(ColorCartridgeTest, FlagBytesAndNames) {
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(IsColorFlag(static_cast<std::uint8_t>(byte)), byte == 0x80 || byte == 0xC0) << byte;
    const std::vector<std::pair<std::string, bool>> names = {
        {"POKEMON.GBC", true}, {"SUPE~K7Q.GBC", true}, {"x.gbc", true},   {"TETRIS.GB", false},
        {"GBC", false},        {".GBC", false},        {"A.GBCX", false}, {"A.GBA", false},
    };
    for (const auto& [name, color] : names)
        EXPECT_EQ(IsColorCartridgeName(name), color) << name;
}

}  // namespace
