// The new licensee table: the two-character maker code at header bytes 0x144-0x145, which every
// cartridge whose old licensee byte is 0x33 names its maker by.
#include <array>
#include <string_view>

#include "catalogue/catalogue.h"

namespace {

struct NewLicenseeRecord {
    std::string_view Code;  // header bytes 0x144 and 0x145, as ASCII characters
    std::string_view Name;
};

constexpr std::string_view UnknownHouse = "-= Unknown =-";

// Code "00" stands for no maker at all, so it is left to the unknown name. Names are shortened to the
// field's 25 characters where the makers' full names would not fit.
constexpr std::array<NewLicenseeRecord, 63> NewLicenseeTable = {{
    {"01", "Nintendo R&D1"},
    {"08", "Capcom"},
    {"13", "Electronic Arts"},
    {"18", "Hudson Soft"},
    {"19", "B-AI"},
    {"20", "KSS"},
    {"22", "Planning Office WADA"},
    {"24", "PCM Complete"},
    {"25", "San-X"},
    {"28", "Kemco"},
    {"29", "SETA Corporation"},
    {"30", "Viacom"},
    {"31", "Nintendo"},
    {"32", "Bandai"},
    {"33", "Ocean/Acclaim"},
    {"34", "Konami"},
    {"35", "HectorSoft"},
    {"37", "Taito"},
    {"38", "Hudson Soft"},
    {"39", "Banpresto"},
    {"41", "Ubi Soft"},
    {"42", "Atlus"},
    {"44", "Malibu Interactive"},
    {"46", "Angel"},
    {"47", "Bullet-Proof Software"},
    {"49", "Irem"},
    {"50", "Absolute"},
    {"51", "Acclaim Entertainment"},
    {"52", "Activision"},
    {"53", "Sammy USA Corporation"},
    {"54", "Konami"},
    {"55", "Hi Tech Expressions"},
    {"56", "LJN"},
    {"57", "Matchbox"},
    {"58", "Mattel"},
    {"59", "Milton Bradley Company"},
    {"60", "Titus Interactive"},
    {"61", "Virgin Games Ltd."},
    {"64", "Lucasfilm Games"},
    {"67", "Ocean Software"},
    {"69", "Electronic Arts"},
    {"70", "Infogrames"},
    {"71", "Interplay Entertainment"},
    {"72", "Broderbund"},
    {"73", "Sculptured Software"},
    {"75", "The Sales Curve Limited"},
    {"78", "THQ"},
    {"79", "Accolade"},
    {"80", "Misawa Entertainment"},
    {"83", "lozc"},
    {"86", "Tokuma Shoten"},
    {"87", "Tsukuda Original"},
    {"91", "Chunsoft Co."},
    {"92", "Video System"},
    {"93", "Ocean/Acclaim"},
    {"95", "Varie"},
    {"96", "Yonezawa/s'pal"},
    {"97", "Kaneko"},
    {"99", "Pack-In-Video"},
    {"9H", "Bottom Up"},
    {"A4", "Konami (Yu-Gi-Oh!)"},
    {"BL", "MTO"},
    {"DK", "Kodansha"},
}};

constexpr bool NamesFitTheField() {
    for (const NewLicenseeRecord& record : NewLicenseeTable) {
        if (record.Code.size() != 2 || record.Name.size() > Text<25>::Capacity) return false;
    }
    return true;
}
static_assert(NamesFitTheField());

}  // namespace

// The codes are compared exactly: "9h" is no code of the table.
Text<25> LookupNewLicensee(char first, char second) {
    for (const NewLicenseeRecord& record : NewLicenseeTable) {
        if (record.Code[0] == first && record.Code[1] == second) return Text<25>(record.Name);
    }
    return Text<25>(UnknownHouse);
}
