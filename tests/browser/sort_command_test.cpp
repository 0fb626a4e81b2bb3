// Ctrl+S in the browser: the cycle of orders, its messages, and the bar staying on its row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/browser/browser_fixture.h"
#include "tests/support/browser_seam.h"

namespace {

using namespace browser_test;

// Chosen so that the three orders give three different lists. The house "-= Unknown =-" sorts
// before the others because '-' comes before the letters.
const std::vector<Entry> Cartridges = {
    {"ALLEY.GB", "Zoo Keeper", "Nintendo"},
    {"BOXING.GB", "Boxing", "Capcom"},
    {"MARIO.GB", "Super Mario", "-= Unknown =-"},
    {"TETRIS.GB", "Tetris", "Bandai"},
};

std::vector<std::string> Filenames() {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(EntryCount));
    for (int i = 0; i < EntryCount; ++i)
        names.emplace_back(Catalogue[static_cast<std::size_t>(i)].Filename.View());
    return names;
}

// Reads one row per entry from the first list row on, so it fits lists of up to 12 entries shown
// from the top.
std::vector<std::string> ShownFilenames() {
    std::vector<std::string> names;
    for (int row = FirstListRow; row < FirstListRow + EntryCount; ++row)
        names.push_back(ShownFilename(row));
    return names;
}

TEST(SortCommand, ThreeSortsCycleBackToFileNameOrder) {
    SetUpCatalogue(Cartridges, SortKey::Filename);
    struct Step {
        SortKey Order;
        std::string Message;
        std::vector<std::string> Names;
    };
    const std::vector<Step> steps = {
        {SortKey::GameTitle, "Sorted on Title", {"BOXING.GB", "MARIO.GB", "TETRIS.GB", "ALLEY.GB"}},
        {SortKey::SoftwareHouse,
         "Sorted on SoftwareHouse",
         {"MARIO.GB", "TETRIS.GB", "BOXING.GB", "ALLEY.GB"}},
        {SortKey::Filename, "Sorted on Filename", {"ALLEY.GB", "BOXING.GB", "MARIO.GB", "TETRIS.GB"}},
    };
    // The catalogue and its order outlive a call of the browser, so one call per Ctrl+S shows each step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Message);
        RunKeys(Keys({KeyCtrlS, KeyEsc}));
        EXPECT_EQ(SortOrder, step.Order);
        EXPECT_EQ(Filenames(), step.Names);
        EXPECT_EQ(ShownFilenames(), step.Names);
        EXPECT_EQ(ShownMessage(MessageRow1), step.Message);
        EXPECT_EQ(ShownMessage(MessageRow2), "");
        EXPECT_TRUE(StatusText[0].Empty());
    }
}

TEST(SortCommand, ThreeSortsInOneVisit) {
    SetUpCatalogue(Cartridges, SortKey::Filename);
    RunKeys(Keys({KeyCtrlS, KeyCtrlS, KeyCtrlS, KeyEsc}));
    EXPECT_EQ(SortOrder, SortKey::Filename);
    EXPECT_EQ(ShownMessage(MessageRow1), "Sorted on Filename");
    EXPECT_EQ(ShownFilenames(), (std::vector<std::string>{"ALLEY.GB", "BOXING.GB", "MARIO.GB", "TETRIS.GB"}));
}

TEST(SortCommand, OneEntryIsNotWorthSorting) {
    SetUpCatalogue({{"TETRIS.GB", "Tetris", "Nintendo"}}, SortKey::Nothing);
    RunKeys(Keys({KeyCtrlS, KeyEsc}));
    EXPECT_EQ(SortOrder, SortKey::Nothing);
    EXPECT_EQ(ShownMessage(MessageRow1), "Pretty useless with just one item, ain't it?!!");
    EXPECT_EQ(ShownFilename(6), "TETRIS.GB");
    RunKeys(Keys({KeyCtrlS, KeyDown, KeyCtrlS, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "Pretty useless with just one item, ain't it?!!");
}

TEST(SortCommand, DeletedEntriesComeFirstByTitle) {
    std::vector<Entry> entries = Cartridges;
    entries[3].GameTitle = "  -{ Deleted }- ";
    entries[3].Deleted = true;
    SetUpCatalogue(entries, SortKey::Filename);
    RunKeys(Keys({KeyCtrlS, KeyEsc}));
    EXPECT_EQ(Filenames(), (std::vector<std::string>{"TETRIS.GB", "BOXING.GB", "MARIO.GB", "ALLEY.GB"}));
    EXPECT_TRUE(Catalogue[0].Deleted);
    EXPECT_EQ(ScreenRowBytes(6).substr(layout::GameTitleColumn - 1, layout::GameTitleWidth),
              "  -{ Deleted }- ");
}

TEST(SortCommand, BarStaysOnItsRow) {
    SetUpCatalogue(NumberedEntries(30), SortKey::Filename);
    // Titles in reverse order of the file names, so the sort turns the list round.
    for (int i = 0; i < 30; ++i) {
        Catalogue[static_cast<std::size_t>(i)].GameTitle.Assign("Title" + std::to_string(99 - i));
    }
    RunKeys(Keys({KeyPgDn, KeyDown, KeyDown, KeyDown, KeyCtrlS, KeyEsc}));
    const BrowserState& state = LastBrowserState();
    EXPECT_EQ(state.TopEntry, 12);
    EXPECT_EQ(state.BarRow, 9);
    EXPECT_FALSE(state.AtFirstEntry);
    EXPECT_FALSE(state.AtLastEntry);
    // Row 9 now shows entry 15 of the new order, which the reversal makes E014.
    EXPECT_EQ(ShownFilename(9), "E014.GB");
    EXPECT_EQ(ScreenAttribute(11, 9), BarAttribute);
}

TEST(SortCommand, MessageReplacesARefusalAndGoesAtTheNextRedraw) {
    std::vector<Entry> entries = Cartridges;
    entries[0].Deleted = true;
    SetUpCatalogue(entries, SortKey::Filename);
    RunKeys(Keys({KeyCtrlD, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1),
              "Error: Can't Delete the file 'cause it allready has been deleted !");

    SetUpCatalogue(entries, SortKey::Filename);
    RunKeys(Keys({KeyCtrlD, KeyCtrlS, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "Sorted on Title");

    SetUpCatalogue(Cartridges, SortKey::Filename);
    RunKeys(Keys({KeyCtrlS, KeyDown, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "");
}

}  // namespace
