// Sorting the catalogue: byte order of the three keys, the one-entry case, stability and the Deleted mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace {

using namespace std::string_literals;

// Sorts small hand-written catalogues and compares the resulting order. Load copies plain entries
// into the global Catalogue and sets EntryCount, SortCatalogue rearranges those slots in place,
// and Filenames reads them back. File names differ within a list, so they show where each entry
// went, even among equal keys. The globals keep their contents between tests, which is why every
// test loads its own entries first.
struct Entry {
    std::string Filename;
    std::string GameTitle;
    std::string SoftwareHouse;
    bool Deleted = false;
};

// Slots behind the last entry keep their old contents; only EntryCount marks the end. The list
// must not be longer than Catalogue.
void Load(const std::vector<Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CartridgeEntry& slot = Catalogue[i];
        slot.Filename.Assign(entries[i].Filename);
        slot.GameTitle.Assign(entries[i].GameTitle);
        slot.SoftwareHouse.Assign(entries[i].SoftwareHouse);
        slot.Deleted = entries[i].Deleted;
    }
    EntryCount = static_cast<int>(entries.size());
}

std::vector<std::string> Filenames() {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(EntryCount));
    for (int i = 0; i < EntryCount; ++i)
        names.emplace_back(Catalogue[static_cast<std::size_t>(i)].Filename.View());
    return names;
}

struct SortCase {
    std::string What;
    SortKey Key;
    std::vector<Entry> Before;
    std::vector<std::string> After;  // file names in their new order
    SortKey Order;
};

// Padded to 16 characters, as the scan stores titles. Against "Tetris 2" the seventh character
// decides, zero before blank (0x20), so the padded title comes first.
const std::string PaddedTetris = "Tetris"s + std::string(10, '\0');

TEST(SortTest, OrdersByUnsignedBytesWithoutFolding) {
    const std::vector<SortCase> cases = {
        {"no entries", SortKey::Filename, {}, {}, SortKey::Nothing},
        {"one entry, file name", SortKey::Filename, {{"B.GB", "B", "X"}}, {"B.GB"}, SortKey::Nothing},
        {"one entry, title", SortKey::GameTitle, {{"B.GB", "B", "X"}}, {"B.GB"}, SortKey::Nothing},
        {"one entry, house", SortKey::SoftwareHouse, {{"B.GB", "B", "X"}}, {"B.GB"}, SortKey::Nothing},
        {"full stop before digit",
         SortKey::Filename,
         {{"TETRIS2.GB", "", ""}, {"TETRIS.GB", "", ""}},
         {"TETRIS.GB", "TETRIS2.GB"},
         SortKey::Filename},
        {"padding before blank",
         SortKey::GameTitle,
         {{"T2.GB", "Tetris 2", ""}, {"T1.GB", PaddedTetris, ""}},
         {"T1.GB", "T2.GB"},
         SortKey::GameTitle},
        {"capitals before small letters, high bytes last",
         SortKey::GameTitle,
         {{"HI.GB", "\x80gypt", ""}, {"SMALL.GB", "alleyway", ""}, {"CAP.GB", "Zelda", ""}},
         {"CAP.GB", "SMALL.GB", "HI.GB"},
         SortKey::GameTitle},
        {"a prefix is the smaller",
         SortKey::GameTitle,
         {{"LONG.GB", "Tetris", ""}, {"SHORT.GB", "Tet", ""}},
         {"SHORT.GB", "LONG.GB"},
         SortKey::GameTitle},
        {"unknown first, ASCII? before Absolute?",
         SortKey::SoftwareHouse,
         {{"N.GB", "", "Nintendo"},
          {"A.GB", "", "Absolute?"},
          {"U.GB", "", "-= Unknown =-"},
          {"S.GB", "", "ASCII?"}},
         {"U.GB", "S.GB", "A.GB", "N.GB"},
         SortKey::SoftwareHouse},
        {"reversed",
         SortKey::Filename,
         {{"E.GB", "", ""}, {"D.GB", "", ""}, {"C.GB", "", ""}, {"B.GB", "", ""}, {"A.GB", "", ""}},
         {"A.GB", "B.GB", "C.GB", "D.GB", "E.GB"},
         SortKey::Filename},
        {"already sorted",
         SortKey::Filename,
         {{"A.GB", "", ""}, {"B.GB", "", ""}, {"C.GB", "", ""}},
         {"A.GB", "B.GB", "C.GB"},
         SortKey::Filename},
        {"equal keys keep their order",
         SortKey::SoftwareHouse,
         {{"Z.GB", "", "Konami"}, {"Y.GB", "", "Capcom"}, {"X.GB", "", "Konami"}, {"W.GB", "", "Capcom"}},
         {"Y.GB", "W.GB", "Z.GB", "X.GB"},
         SortKey::SoftwareHouse},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.What);
        SortOrder = SortKey::Unsorted;
        Load(c.Before);
        SortCatalogue(c.Key);
        EXPECT_EQ(Filenames(), c.After);
        EXPECT_EQ(SortOrder, c.Order);
        EXPECT_EQ(EntryCount, static_cast<int>(c.Before.size()));
    }
}

TEST(SortTest, WholeEntriesMoveTogetherWithTheirDeletedMark) {
    Load({{"ZELDA.GB", "Zelda", "Nintendo", true},
          {"MEGAMAN.GB", "Megaman", "Capcom", false},
          {"ALLEY.GB", "Alleyway", "-= Unknown =-", true}});
    SortCatalogue(SortKey::Filename);
    ASSERT_EQ(Filenames(), (std::vector<std::string>{"ALLEY.GB", "MEGAMAN.GB", "ZELDA.GB"}));
    EXPECT_EQ(Catalogue[0].GameTitle, "Alleyway");
    EXPECT_EQ(Catalogue[0].SoftwareHouse, "-= Unknown =-");
    EXPECT_TRUE(Catalogue[0].Deleted);
    EXPECT_EQ(Catalogue[1].GameTitle, "Megaman");
    EXPECT_EQ(Catalogue[1].SoftwareHouse, "Capcom");
    EXPECT_FALSE(Catalogue[1].Deleted);
    EXPECT_EQ(Catalogue[2].GameTitle, "Zelda");
    EXPECT_EQ(Catalogue[2].SoftwareHouse, "Nintendo");
    EXPECT_TRUE(Catalogue[2].Deleted);
}

TEST(SortTest, HouseSortAfterTitleSortLeavesEachHouseInTitleOrder) {
    Load({{"A.GB", "Zelda", "Nintendo"},
          {"B.GB", "Castlevania", "Konami"},
          {"C.GB", "Alleyway", "Nintendo"},
          {"D.GB", "Tetris", "Nintendo"},
          {"E.GB", "Blades", "Konami"},
          {"F.GB", "Megaman", "Capcom"}});
    SortCatalogue(SortKey::GameTitle);
    SortCatalogue(SortKey::SoftwareHouse);
    EXPECT_EQ(Filenames(), (std::vector<std::string>{"F.GB", "E.GB", "B.GB", "C.GB", "D.GB", "A.GB"}));
    EXPECT_EQ(SortOrder, SortKey::SoftwareHouse);
}

// The two entries differ in every field, so a field left out of the exchange would show. The
// positions passed count from 0.
TEST(SortTest, SwapEntriesExchangesAllFourFields) {
    Load({{"A.GB", "Alpha", "Nintendo", true}, {"B.GB", "Beta", "Konami", false}});
    SwapEntries(0, 1);
    EXPECT_EQ(Catalogue[0].Filename, "B.GB");
    EXPECT_EQ(Catalogue[0].GameTitle, "Beta");
    EXPECT_EQ(Catalogue[0].SoftwareHouse, "Konami");
    EXPECT_FALSE(Catalogue[0].Deleted);
    EXPECT_EQ(Catalogue[1].Filename, "A.GB");
    EXPECT_EQ(Catalogue[1].GameTitle, "Alpha");
    EXPECT_EQ(Catalogue[1].SoftwareHouse, "Nintendo");
    EXPECT_TRUE(Catalogue[1].Deleted);
}

}  // namespace
