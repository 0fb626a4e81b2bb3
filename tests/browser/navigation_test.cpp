// The browser's list, bar movement, type-to-find, the help-bar switch and how a call ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/browser/browser_fixture.h"
#include "tests/support/browser_seam.h"

namespace {

using namespace browser_test;

// Numbered entries whose last one alone begins with Z, so 'Z' finds the last entry.
std::vector<Entry> NavigationEntries(int count) {
    // The count must be at least 1, because back() on an empty vector is undefined. The numbered
    // names begin with E, so the renamed last entry keeps the list in file name order.
    std::vector<Entry> entries = NumberedEntries(count);
    entries.back().Filename = "ZZ.GB";
    return entries;
}

// Rows 6 to VisibleRows + 5 show the entries from top on (blank below the last one) with the bar on its
// row; the rows below VisibleRows + 5 keep the empty list box.
void ExpectList(const std::vector<Entry>& entries, int top, int bar) {
    const int count = static_cast<int>(entries.size());
    // The list box has 12 rows, 6 to 17. Five entries use rows 6 to 10; from twelve entries on,
    // every row is in use.
    const int visibleRows = std::min(count, ListRowCapacity);
    for (int row = FirstListRow; row < FirstListRow + ListRowCapacity; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // The entry that belongs on this row: with top 12, row 9 shows entry 15.
        const int index = top + row - FirstListRow;
        // Tested before the index, because these rows are not part of the list at all and keep the
        // attribute of the empty box, where a blank row inside the list has the ordinary one.
        if (row >= FirstListRow + visibleRows) {
            EXPECT_EQ(ShownFilename(row), "");
            EXPECT_EQ(ScreenAttribute(11, row), EmptyListAttribute);
        } else if (index < count) {
            EXPECT_EQ(ShownFilename(row), entries[static_cast<std::size_t>(index)].Filename);
            EXPECT_EQ(ScreenAttribute(11, row), row == bar ? BarAttribute : OrdinaryRowAttribute);
        } else {
            // Reached when a search has put a late entry on the first row. With 30 entries and top
            // 29, row 7 would be entry 30, so rows 7 to 17 must be blank.
            EXPECT_EQ(ShownFilename(row), "");
            EXPECT_EQ(ShownTitle(row), "");
            EXPECT_EQ(ScreenAttribute(11, row), OrdinaryRowAttribute);
        }
    }
}

struct NavigationCase {
    const char* Name;
    int Entries;
    std::vector<RawKey> Keys;  // Esc follows
    // Index from 0 of the entry on row 6. The entry under the bar is TopEntry + BarRow - 6, so 18
    // and 17 mean entry 29.
    int TopEntry;
    int BarRow;
};

// Test lists show the case by its name, not by the bytes of the record.
void PrintTo(const NavigationCase& navigationCase, std::ostream* out) {
    *out << navigationCase.Name;
}

// These lists must stay above the table of cases, which joins them with +. Objects in one source
// file are initialised in the order of their definitions, so a table placed earlier would read
// them before they exist.
const std::vector<RawKey> Up = Keys({KeyUp});
const std::vector<RawKey> Down = Keys({KeyDown});
const std::vector<RawKey> PgUp = Keys({KeyPgUp});
const std::vector<RawKey> PgDn = Keys({KeyPgDn});
const std::vector<RawKey> Home = Keys({KeyHome});
const std::vector<RawKey> End = Keys({KeyEnd});

// Zero times gives an empty script.
std::vector<RawKey> Repeated(const std::vector<RawKey>& keys, int times) {
    std::vector<RawKey> all;
    for (int i = 0; i < times; ++i)
        all = all + keys;
    return all;
}

// Left, Right, Space, F1, Ins, Del, Ctrl+PgDn and a character above 127 have no meaning in the list.
const std::vector<RawKey> Meaningless =
    Keys({KeyLeft, KeyRight, ' ', 187, 210, 211, 246}) + std::vector<RawKey>{ScriptChar(130)};

// Paging, with 30 entries: PgDn takes the top from 0 to 12. Another 12 would pass the last full
// page, which begins at 30 - 12 = 18, so the second PgDn acts as End and gives 18 and row 17. With
// 24 entries the first step would land exactly on the last page, top 12, and already counts as
// End. PgUp from 18 goes to 6 with the bar on its row; from 12 it would reach 0 and acts as Home,
// bar on row 6.
const std::vector<NavigationCase> NavigationCases = {
    {"OneEntryAtStart", 1, {}, 0, 6},
    {"OneEntryUpAndDownDoNothing", 1, Up + Down + Down, 0, 6},
    {"OneEntryEndAndPageKeysStayOnTheRow", 1, End + PgDn + PgUp + Home + End, 0, 6},
    {"OneEntryLetterFindsNothing", 1, Typed("Z") + Home, 0, 6},
    {"FiveEntriesEndPutsTheBarOnRow10", 5, End, 0, 10},
    {"FiveEntriesPgDnActsAsEnd", 5, PgDn, 0, 10},
    {"FiveEntriesPgUpActsAsHome", 5, PgDn + PgUp, 0, 6},
    {"FiveEntriesBarNeverLeavesRows6To10", 5, Repeated(Down, 7), 0, 10},
    {"FiveEntriesDownDownUp", 5, Down + Down + Up, 0, 7},
    {"FiveEntriesHomeAfterEnd", 5, End + Up + Home, 0, 6},
    {"ThirteenEntriesPgDnReachesTheLastEntry", 13, PgDn, 1, 17},
    {"ThirteenEntriesSecondPgDnDoesNothing", 13, PgDn + PgDn, 1, 17},
    {"ThirteenEntriesPgUpBackToTheTop", 13, PgDn + PgUp, 0, 6},
    {"ThirteenEntriesDownScrollsAtTheLastRow", 13, Repeated(Down, 14), 1, 17},
    {"ThirtyEntriesPgDnByAWholePage", 30, PgDn, 12, 6},
    {"ThirtyEntriesSecondPgDnToTheLastPage", 30, PgDn + PgDn, 18, 17},
    {"ThirtyEntriesPgUpByAWholePage", 30, PgDn + PgDn + PgUp, 6, 17},
    {"ThirtyEntriesSecondPgUpToTheTop", 30, PgDn + PgDn + PgUp + PgUp, 0, 6},
    {"ThirtyEntriesPgUpFromTopEntry12GoesToTheTop", 30, PgDn + Down + PgUp, 0, 6},
    {"TwentyFourEntriesPgDnStepsOnlyStrictlyInside", 24, PgDn, 12, 17},
    {"ThirtyEntriesUpOnRow6Scrolls", 30, PgDn + Up, 11, 6},
    {"ThirtyEntriesDownOnRow17Scrolls", 30, Repeated(Down, 12), 1, 17},
    {"ThirtyEntriesEnd", 30, End, 18, 17},
    {"ThirtyEntriesDownAtTheEndDoesNothing", 30, End + Down, 18, 17},
    {"ThirtyEntriesHomeAfterEnd", 30, End + Home, 0, 6},
    {"ThirtyEntriesFindLastEntryShowsItAlone", 30, Typed("Z"), 29, 6},
    {"ThirtyEntriesLowerCaseFindsAsCapital", 30, Typed("z"), 29, 6},
    {"ThirtyEntriesEndAndPgDnIdleOnTheFoundLastEntry", 30, Typed("Z") + End + PgDn, 29, 6},
    {"ThirtyEntriesDownIdlesOnTheFoundLastEntry", 30, Typed("Z") + Down, 29, 6},
    {"ThirtyEntriesUpAfterFindScrollsBackOne", 30, Typed("Z") + Up, 28, 6},
    {"ThirtyEntriesEndAfterUpShowsAFullLastPage", 30, Typed("Z") + Up + End, 18, 17},
    {"ThirtyEntriesFindSearchesFromTheFirstEntry", 30, End + Typed("E"), 0, 6},
    {"ThirtyEntriesSameKeyFindsTheSameEntryAgain", 30, Typed("E") + Down + Typed("E"), 0, 6},
    {"ThirtyEntriesNoMatchLeavesTheBar", 30, PgDn + Down + Typed("Q"), 12, 7},
    {"ThirtyEntriesNoMatchClearsTheLastEntryFlag", 30, Typed("Z") + Typed("Q") + End, 18, 17},
    {"ThirtyEntriesMeaninglessKeysChangeNothing", 30, PgDn + Down + Meaningless, 12, 7},
};

class Navigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, MovesTheBarAndTheList) {
    const NavigationCase& test = GetParam();
    const std::vector<Entry> entries = NavigationEntries(test.Entries);
    SetUpCatalogue(entries, test.Entries == 1 ? SortKey::Nothing : SortKey::Filename);
    const BrowserRun run = RunKeys(test.Keys + Keys({KeyEsc}));
    ASSERT_FALSE(run.ExitCode.has_value()) << "the script ran out";
    const BrowserState& state = LastBrowserState();
    EXPECT_EQ(state.TopEntry, test.TopEntry);
    EXPECT_EQ(state.BarRow, test.BarRow);
    EXPECT_TRUE(Aborted);
    ExpectList(entries, test.TopEntry, test.BarRow);
}

INSTANTIATE_TEST_SUITE_P(Browser, Navigation, testing::ValuesIn(NavigationCases),
                         [](const testing::TestParamInfo<NavigationCase>& instance) {
                             return instance.param.Name;
                         });

BrowserRun RunKeysFrom(int startEntry, const std::vector<RawKey>& keys) {
    SetKeyScript(keys.data(), keys.size());
    BrowserRun run;
    run.ExitCode = RunToEnd([&] {
                       if (const auto choice = RunBrowser(startEntry)) run.Result = choice->Entry;
                   }).ExitCode;
    return run;
}

// A start on an entry is what type-to-find gives when it finds that entry: the same list, bar and flags,
// and so the same answer to every key after it. Each entry here has a first character of its own.
// With a full page from it to the end, the start entry is shown as type-to-find shows the entry it found;
// closer to the end the full last page is shown instead (below).
TEST(Browser, AStartEntryWithAFullPageFromItIsShownAsTypeToFindShowsTheEntryItFound) {
    const std::string firsts = "0123456789ABCDEFGHIJKLMNOPQRST";
    std::vector<Entry> entries;
    for (char first : firsts)
        entries.push_back(Entry{std::string(1, first) + ".GB"});
    const std::vector<std::vector<RawKey>> after = {{}, End, PgDn, PgUp, Home, Up, Down, PgDn + PgUp};
    const int lastFullPageStart = static_cast<int>(entries.size()) - ListRowCapacity;
    for (int start = 1; start <= lastFullPageStart; ++start) {
        for (std::size_t keys = 0; keys < after.size(); ++keys) {
            SCOPED_TRACE("entry " + std::to_string(start) + ", keys " + std::to_string(keys));
            SetUpCatalogue(entries, SortKey::Filename);
            ASSERT_FALSE(RunKeys(Typed(std::string(1, firsts[static_cast<std::size_t>(start)])) +
                                 after[keys] + Keys({KeyEsc}))
                             .ExitCode.has_value());
            const BrowserState found = LastBrowserState();
            SetUpCatalogue(entries, SortKey::Filename);
            ASSERT_FALSE(RunKeysFrom(start, after[keys] + Keys({KeyEsc})).ExitCode.has_value());
            const BrowserState& started = LastBrowserState();
            EXPECT_EQ(started.TopEntry, found.TopEntry);
            EXPECT_EQ(started.BarRow, found.BarRow);
            EXPECT_EQ(started.AtFirstEntry, found.AtFirstEntry);
            EXPECT_EQ(started.AtLastEntry, found.AtLastEntry);
            ExpectList(entries, found.TopEntry, found.BarRow);
        }
    }
}

struct StartCase {
    const char* Name;
    int Entries;
    int StartEntry;
    std::vector<RawKey> Keys;  // Esc follows
    int TopEntry;
    int BarRow;
    bool MessageShown;  // the count message is still there: no key caused a redraw
};

// Each case's list, started on its entry, then its keys and Esc: where the bar and the list stand.
void ExpectStarts(const std::vector<StartCase>& cases) {
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<Entry> entries = NumberedEntries(c.Entries);
        SetUpCatalogue(entries, c.Entries == 1 ? SortKey::Nothing : SortKey::Filename);
        StatusText[0] = "n cartridge-files read.";
        ASSERT_FALSE(RunKeysFrom(c.StartEntry, c.Keys + Keys({KeyEsc})).ExitCode.has_value());
        EXPECT_EQ(LastBrowserState().TopEntry, c.TopEntry);
        EXPECT_EQ(LastBrowserState().BarRow, c.BarRow);
        EXPECT_EQ(ShownMessage(MessageRow1), c.MessageShown ? "n cartridge-files read." : "");
        ExpectList(entries, c.TopEntry, c.BarRow);
    }
}

// On the first entry, or on none, the start is the one every call has: even with a single entry End
// redraws, since the bar was not put on the last entry.
TEST(Browser, AStartOnTheFirstEntryOrOnNoneIsTheUsualStart) {
    const std::vector<StartCase> cases = {
        {"first of thirty", 30, 0, {}, 0, 6, true},
        {"first of thirty, Home idles", 30, 0, Home + PgUp, 0, 6, true},
        {"the only entry, End redraws", 1, 0, End, 0, 6, false},
        {"past the end", 30, 30, {}, 0, 6, true},
        {"none", 30, -1, Home, 0, 6, true},
    };
    ExpectStarts(cases);
}

// A start entry near the end is shown on its row of the full last page, so no row stays empty while entries
// above are hidden; a list that fits shows from its first entry. A start on the last entry counts as a
// bar put there: End and PgDn idle.
TEST(Browser, AStartEntryNearTheEndShowsTheFullLastPage) {
    const std::vector<StartCase> cases = {
        {"third of five", 5, 2, {}, 0, 8, true},
        {"last of five, End idles", 5, 4, End + PgDn, 0, 10, true},
        {"last of five, Home", 5, 4, Home, 0, 6, false},
        {"second of twelve", 12, 1, {}, 0, 7, true},
        {"last of twelve", 12, 11, {}, 0, 17, true},
        {"second of thirteen: a full page from it", 13, 1, {}, 1, 6, true},
        {"sixth of thirteen", 13, 5, {}, 1, 10, true},
        {"last of thirteen, PgDn idles", 13, 12, PgDn, 1, 17, true},
        {"last of thirteen, Up", 13, 12, Up, 1, 16, false},
        {"entry 18 of thirty: a full page from it", 30, 18, {}, 18, 6, true},
        {"entry 19 of thirty", 30, 19, {}, 18, 7, true},
        {"entry 19 of thirty, PgUp keeps the row", 30, 19, PgUp, 6, 7, false},
        {"entry 25 of thirty, End", 30, 25, End, 18, 17, false},
        {"last of thirty, End idles", 30, 29, End + PgDn, 18, 17, true},
        {"last of thirty, Up", 30, 29, Up, 18, 16, false},
    };
    ExpectStarts(cases);
}

TEST(Browser, RowShowsThreeFieldsAndKeepsTheSeparators) {
    SetUpCatalogue({{"TETRIS.GB", "Tetris", "Nintendo"}, {"ZELDA.GB", "Zelda", "Capcom"}}, SortKey::Filename);
    RunKeys(Keys({KeyEsc}));
    EXPECT_EQ(ShownFilename(6), "TETRIS.GB");
    EXPECT_EQ(ShownTitle(6), "Tetris");
    EXPECT_EQ(ShownSoftwareHouse(6), "Nintendo");
    EXPECT_EQ(ShownSoftwareHouse(7), "Capcom");
    // The bar is three stretches: columns 11-21, 26-41 and 46-70; the rest keeps the list box.
    for (int column : {11, 21, 26, 41, 46, 70})
        EXPECT_EQ(ScreenAttribute(column, 6), BarAttribute) << column;
    for (int column : {10, 22, 25, 42, 45, 71})
        EXPECT_EQ(ScreenAttribute(column, 6), EmptyListAttribute) << column;
    EXPECT_EQ(static_cast<std::uint8_t>(ScreenCharacter(24, 6)), 179);
    EXPECT_EQ(static_cast<std::uint8_t>(ScreenCharacter(44, 6)), 179);
    EXPECT_EQ(ScreenAttribute(11, 7), OrdinaryRowAttribute);
}

TEST(Browser, ShorterValueWipesTheLongerOneDrawnBefore) {
    // A title keeps its padding bytes and control bytes as glyphs, and a short name leaves no tail.
    SetUpCatalogue({{"ABCDEFGH.GB", std::string("Tetris\0\0\0\0\0\0\0\0\0\0", 16)}, {"B.GB", "Bo"}},
                   SortKey::Filename);
    RunKeys(Keys({KeyDown, KeyEsc}));
    EXPECT_EQ(ShownFilename(7), "B.GB");
    EXPECT_EQ(ScreenRowBytes(6).substr(layout::GameTitleColumn - 1, layout::GameTitleWidth),
              std::string("Tetris\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(ScreenRowBytes(7).substr(layout::FilenameColumn - 1, layout::FilenameWidth), "B.GB       ");
}

TEST(Browser, TwentyFiveEntriesSortedByTitleFindM) {
    // 25 entries by title; the first title beginning with M (or m) is entry 19.
    std::vector<Entry> entries;
    for (int i = 0; i < 25; ++i) {
        Entry entry{NumberedEntries(25)[static_cast<std::size_t>(i)].Filename};
        entry.GameTitle =
            i < 19 ? std::string(1, static_cast<char>('A' + i / 2)) + "Game" : "mGame" + std::to_string(i);
        entries.push_back(entry);
    }
    SetUpCatalogue(entries, SortKey::GameTitle);

    RunKeys(Typed("M") + Keys({KeyEsc}));
    EXPECT_EQ(LastBrowserState().TopEntry, 19);
    EXPECT_EQ(LastBrowserState().BarRow, 6);
    ExpectList(entries, 19, 6);

    RunKeys(Typed("M") + Keys({KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyEsc}));
    EXPECT_EQ(LastBrowserState().TopEntry, 19);
    EXPECT_EQ(LastBrowserState().BarRow, 11);

    RunKeys(Typed("M") + Keys({KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyPgDn, KeyEsc}));
    EXPECT_EQ(LastBrowserState().TopEntry, 13);
    EXPECT_EQ(LastBrowserState().BarRow, 17);
    ExpectList(entries, 13, 17);
}

TEST(Browser, TypeToFindFollowsTheSortOrder) {
    const std::vector<Entry> entries = {
        {"1943.GB", "Zoo", ""},
        {"ALPHA.GB", "  -{ Deleted }- ", "Capcom", true},
        {"BETA.GB", "tennis", "Unknown"},
        {"_SPACE.GB", "Alpha", "Bandai"},
    };
    struct Case {
        SortKey Order;
        std::string Key;
        int Found;  // -1 when nothing is found
    };
    const std::vector<Case> cases = {
        {SortKey::Filename, "1", 0},      {SortKey::Filename, "_", 3},      {SortKey::Filename, "A", 1},
        {SortKey::Filename, "Z", -1},     {SortKey::GameTitle, "Z", 0},     {SortKey::GameTitle, "t", 2},
        {SortKey::GameTitle, "T", 2},     {SortKey::GameTitle, "A", 3},     {SortKey::GameTitle, "-", -1},
        {SortKey::SoftwareHouse, "U", 2}, {SortKey::SoftwareHouse, "C", 1}, {SortKey::SoftwareHouse, "b", 3},
        {SortKey::Nothing, "A", -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string("order ") + static_cast<char>(test.Order) + " key " + test.Key);
        SetUpCatalogue(entries, test.Order);
        RunKeys(Keys({KeyDown}) + Typed(test.Key) + Keys({KeyEsc}));
        const BrowserState& state = LastBrowserState();
        EXPECT_EQ(state.TopEntry, test.Found < 0 ? 0 : test.Found);
        EXPECT_EQ(state.BarRow, test.Found < 0 ? 7 : 6);
        EXPECT_EQ(state.AtFirstEntry, test.Found == 0);
        EXPECT_EQ(state.AtLastEntry, test.Found == 3);
    }
}

TEST(Browser, EnterChoosesTheEntryUnderTheBar) {
    SetUpCatalogue(NumberedEntries(30), SortKey::Filename);
    const CatalogueFiles files;
    const BrowserRun run = RunKeys(Keys({KeyPgDn, KeyDown, KeyDown, KeyEnter}));
    ASSERT_FALSE(run.ExitCode.has_value());
    EXPECT_EQ(run.Result, 14);
    EXPECT_FALSE(Aborted);
    EXPECT_TRUE(LastBrowserState().EntryChosen);
}

TEST(Browser, EnterOnADeletedEntryDoesNothing) {
    std::vector<Entry> entries = NumberedEntries(3);
    entries[1].Deleted = true;
    entries[1].GameTitle = "  -{ Deleted }- ";
    SetUpCatalogue(entries, SortKey::Filename);
    const CatalogueFiles files;
    StatusText[0] = "3 cartridge-files read.";
    const BrowserRun run = RunKeys(Keys({KeyDown, KeyEnter, KeyEsc}));
    ASSERT_FALSE(run.ExitCode.has_value());
    EXPECT_TRUE(Aborted);
    EXPECT_FALSE(LastBrowserState().EntryChosen);
    EXPECT_EQ(LastBrowserState().CurrentEntry, 1);

    const BrowserRun chosen = RunKeys(Keys({KeyDown, KeyEnter, KeyDown, KeyEnter}));
    EXPECT_EQ(chosen.Result, 2);
}

TEST(Browser, EscF10AndAltXLeave) {
    for (KeyCode key : {KeyEsc, KeyF10, KeyAltX}) {
        SetUpCatalogue(NumberedEntries(3), SortKey::Filename);
        const BrowserRun run = RunKeys(Keys({KeyDown, key}));
        ASSERT_FALSE(run.ExitCode.has_value()) << int(key);
        EXPECT_TRUE(Aborted) << int(key);
        EXPECT_EQ(KeysLeft(), 0u);
    }
    // Alt+X as the terminal sends it: Esc then x is one key, not Esc.
    SetUpCatalogue(NumberedEntries(3), SortKey::Filename);
    EXPECT_FALSE(RunKeys({RawKey{0, 45}}).ExitCode.has_value());
    EXPECT_TRUE(Aborted);
}

TEST(Browser, CountMessageStaysUntilTheFirstRedraw) {
    SetUpCatalogue(NumberedEntries(5), SortKey::Filename);
    StatusText[0] = "5 cartridge-files read.";
    RunKeys(Meaningless + Typed("Q") + Keys({KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "5 cartridge-files read.");
    // Centred two columns left of the middle of columns 6-76: a text of 23 characters starts at 28.
    EXPECT_EQ(ScreenRowBytes(MessageRow1).substr(27, 23), "5 cartridge-files read.");
    EXPECT_TRUE(StatusText[0].Empty());

    SetUpCatalogue(NumberedEntries(5), SortKey::Filename);
    StatusText[0] = "Non-Critical Error: The number of cartridge-files exceeded the maximum";
    StatusText[1] = "possible. The first 300 are shown!";
    RunKeys(Keys({KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow2), "possible. The first 300 are shown!");

    SetUpCatalogue(NumberedEntries(5), SortKey::Filename);
    StatusText[0] = "Non-Critical Error: The number of cartridge-files exceeded the maximum";
    StatusText[1] = "possible. The first 300 are shown!";
    RunKeys(Keys({KeyDown, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "");
    EXPECT_EQ(ShownMessage(MessageRow2), "");
    // The 70-character line started on the frame, left of the blanked columns, and leaves its start there.
    EXPECT_EQ(ScreenRowBytes(MessageRow1).substr(3, 2), "No");
}

TEST(Browser, TabSwitchesTheHelpBar) {
    SetUpCatalogue(NumberedEntries(5), SortKey::Filename);
    EXPECT_EQ(ShownHelpBar(), HelpSet1);
    RunKeys(Keys({KeyTab, KeyEsc}));
    EXPECT_EQ(ShownHelpBar(), HelpSet2);
    EXPECT_EQ(LastBrowserState().HelpSet, 2);
    RunKeys(Keys({KeyTab, KeyTab, KeyEsc}));
    EXPECT_EQ(ShownHelpBar(), HelpSet1);
    EXPECT_EQ(LastBrowserState().HelpSet, 1);
}

TEST(Browser, ThreeHundredEntriesReachTheEnd) {
    SetUpCatalogue(NumberedEntries(300), SortKey::Filename);
    const CatalogueFiles files;
    RunKeys(Keys({KeyEnd, KeyUp, KeyPgUp, KeyPgUp, KeyEsc}));
    EXPECT_EQ(LastBrowserState().TopEntry, 264);
    EXPECT_EQ(LastBrowserState().BarRow, 16);
    const BrowserRun run = RunKeys(Keys({KeyEnd, KeyEnter}));
    EXPECT_EQ(run.Result, 299);
}

}  // namespace
