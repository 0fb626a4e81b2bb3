// The software-house lookup: the edge cases, and every one of the 65536 keys against the table's listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace {

// The table as published: record, destination code (0x14A), licensee code (0x14B), name.
constexpr const char* PublishedTable = R"(
1 01 33 Nintendo
2 01 79 Accolade
3 00 A4 Konami
4 01 67 Ocean
5 01 56 LJN
6 00 99 ARC?
7 01 01 Nintendo
8 01 08 Capcom
9 00 01 Nintendo
10 01 BB SunSoft
11 01 A4 Konami
12 01 AF Namcot?
13 01 49 Irem
14 01 9C Imagineer
15 00 A6 Kawada?
16 01 B1 Nexoft
17 01 51 Acclaim
18 01 60 Titus
19 01 B6 HAL
20 00 33 Nintendo
21 00 0B Coconuts?
22 01 54 Gametek
23 01 7F Kemco?
24 01 C0 Taito
25 01 EB Atlus
26 00 E8 Asmik?
27 00 DA Tomy
28 00 B1 ASCII?
29 00 EB Atlus
30 00 C0 Taito
31 00 9C Imagineer
32 01 C2 Kemco?
33 01 D1 Sofel?
34 01 61 Virgin
35 00 BB SunSoft
36 01 CE FCI?
37 00 B4 Enix?
38 01 BD ImageSoft
39 01 0A Jaleco?
40 00 DF Altron?
41 00 A7 Takara?
42 00 EE IGS?
43 00 83 Lozc?
44 01 50 Absolute?
45 00 DD NCS?
46 00 E5 Epoch?
47 00 CB VAP?
48 00 8C Vic Tokai
49 00 C2 Kemco?
50 00 BF Sammy?
51 00 D2 Quest?
52 00 18 Hudson Soft
53 01 CA Palcom/Ultra
54 00 CA Palcom/Ultra
55 00 C5 Data East
56 00 A9 Technos Japan?
57 00 D9 Danpresto?
58 01 72 First Star Software
59 01 7A Triffix Entertainment?
60 00 E1 Towachiki?
61 00 93 Tsuburava?
62 00 C6 Tonkin House?
63 00 CE Pony Canyon
64 01 70 Infogrames?
65 01 8B Bullet-Proof Software
66 01 55 Park Place
67 00 EA King Records?
68 01 5D Tradewest?
69 01 6F ElectroBrain?
70 01 AA Broderbund?
71 01 C3 SquareSoft
72 01 52 Activision?
73 01 5A Bitmap Brothers/Mindscape
74 01 53 American Sammy
75 01 47 Spectrum Holobyte
76 01 18 Hudson Soft
77 00 8B Bullet-Proof Software
78 00 EC ImageSoft
79 01 8C Nintendo
80 00 E3 Varie
81 01 78 Toy Headquarters?
82 01 C5 Data East
83 FE BA Genetic Fantasia
84 01 3E Gremlin Graphics
)";

constexpr const char* Unknown = "-= Unknown =-";

std::uint16_t Key(unsigned destination, unsigned licensee) {
    return static_cast<std::uint16_t>(destination | (licensee << 8));
}

struct LookupCase {
    unsigned Destination;
    unsigned Licensee;
    std::string Name;
};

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
    for (const LookupCase& c : cases) {
        EXPECT_EQ(std::string(LookupSoftwareHouse(Key(c.Destination, c.Licensee)).View()), c.Name)
            << std::hex << c.Destination << " " << c.Licensee;
    }
}

TEST(SoftwareHouseTest, EveryKeyGivesItsPublishedNameOrUnknown) {
    std::map<std::uint16_t, std::string> published;
    std::istringstream lines(PublishedTable);
    std::string line;
    int records = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        int record = 0;
        unsigned destination = 0;
        unsigned licensee = 0;
        std::string name;
        fields >> record >> std::hex >> destination >> licensee >> std::ws;
        std::getline(fields, name);
        ASSERT_EQ(record, ++records);
        ASSERT_LE(name.size(), 25u) << name;
        ASSERT_TRUE(published.emplace(Key(destination, licensee), name).second)
            << "key repeated in " << record;
    }
    ASSERT_EQ(records, 84);

    for (unsigned key = 0; key <= 0xFFFF; ++key) {
        const auto found = published.find(static_cast<std::uint16_t>(key));
        const std::string expected = found == published.end() ? Unknown : found->second;
        ASSERT_EQ(std::string(LookupSoftwareHouse(static_cast<std::uint16_t>(key)).View()), expected)
            << "key 0x" << std::hex << key;
    }
}

}  // namespace
