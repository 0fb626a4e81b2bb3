// The browser under a long stream of random keys: after every key its state and the screen stay sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "screen/main_screen.h"
#include "tests/proof/proof_support.h"
#include "tests/support/browser_seam.h"
#include "tests/support/screen_layout.h"
#include "tests/support/test_support.h"

namespace {

// The sanitizer build runs the same soak on fewer keys (CARTAVO_SOAK_KEYS), as each key costs it
// several times as much; the normal build gives every catalogue size the full count.
#ifdef CARTAVO_SOAK_KEYS
constexpr int KeysPerCatalogue = CARTAVO_SOAK_KEYS;
#else
constexpr int KeysPerCatalogue = 100000;
#endif
constexpr std::uint64_t Seed = 0x5EED0CA27A40ull;

using layout::FilenameColumn;
using layout::FilenameWidth;
using layout::GameTitleColumn;
using layout::GameTitleWidth;
using layout::HelpBarRow;
using layout::HelpSet1;
using layout::HelpSet2;
using layout::SoftwareHouseColumn;
using layout::SoftwareHouseWidth;
constexpr std::array<std::array<int, 2>, 3> ListFields = {{{FilenameColumn, FilenameWidth},
                                                           {GameTitleColumn, GameTitleWidth},
                                                           {SoftwareHouseColumn, SoftwareHouseWidth}}};
constexpr std::array<int, 2> MessageRows = {layout::MessageRow1, layout::MessageRow2};
constexpr int MessageFirstColumn = 4;  // a message of 70 or 71 characters starts on the box's frame
constexpr int MessageLastColumn = 76;
constexpr std::uint8_t OrdinaryAttribute = 0x1F;  // white on blue
constexpr std::uint8_t BarAttribute = 0x7E;       // yellow on light grey

// The beginnings of help-bar sets 3 and 4 tell which dialogue is open.
constexpr std::string_view DeleteQuestionBar = layout::HelpSet3.substr(0, 17);
constexpr std::string_view RenameInputBar = layout::HelpSet4.substr(0, 31);

constexpr KeyCode CtrlPgUp = 132;  // arrives as Ctrl+D's code

// The rename input field: the eight X of "into :  XXXXXXXX.GB" on message line 2.
constexpr int RenameFieldColumn = 38;
constexpr int RenameFieldRow = 22;
constexpr int RenameFieldWidth = 8;

using proof::SplitMix;

enum class Dialogue { Browsing, DeleteQuestion, RenameInput };

struct Soak {
    SplitMix Random{Seed};
    int KeysGiven = 0;
    int Limit = KeysPerCatalogue;
    ScreenBuffer Frame{};  // the main screen as drawn before the browser started
    // Runs of cells (first index, count) that nothing may change.
    std::vector<std::pair<std::size_t, std::size_t>> FixedRuns;
    std::string Failure;
    int FailureKey = -1;
    std::array<int, 3> DialogueKeys{};
    // Each catalogue loses at most a quarter of its files, so the commands keep entries to work on.
    int DeletionsAllowed = 0;
    int Deletions = 0;
    int Renames = 0;
};

Soak* Current = nullptr;

// Whether the screen shows the text from the column on; read in place, since it runs at every key.
bool ShowsAt(int column, int row, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (CellAt(column + static_cast<int>(i), row).Character != static_cast<std::uint8_t>(text[i]))
            return false;
    }
    return true;
}

// The row holds exactly the text, then blanks.
bool RowIs(int row, std::string_view text) {
    if (!ShowsAt(1, row, text)) return false;
    for (int column = static_cast<int>(text.size()) + 1; column <= ScreenColumns; ++column) {
        if (CellAt(column, row).Character != ' ') return false;
    }
    return true;
}

Dialogue DialogueShown() {
    if (ShowsAt(1, HelpBarRow, DeleteQuestionBar)) return Dialogue::DeleteQuestion;
    if (ShowsAt(1, HelpBarRow, RenameInputBar)) return Dialogue::RenameInput;
    return Dialogue::Browsing;
}

std::size_t CellIndex(int column, int row) {
    return static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1);
}

// Cells the browser and its commands may write: the fields of the list rows in use, the message lines and
// the help bar. Everything else must stay as the main screen drew it.
void MarkChangeable(Soak& soak, int visibleRows) {
    std::array<bool, std::size_t{ScreenColumns} * ScreenRows> changeable{};
    for (int row = FirstListRow; row < FirstListRow + visibleRows; ++row) {
        for (const auto& field : ListFields) {
            for (int column = field[0]; column < field[0] + field[1]; ++column)
                changeable[CellIndex(column, row)] = true;
        }
    }
    for (int row : MessageRows) {
        for (int column = MessageFirstColumn; column <= MessageLastColumn; ++column) {
            changeable[CellIndex(column, row)] = true;
        }
    }
    for (int column = 1; column <= ScreenColumns; ++column)
        changeable[CellIndex(column, HelpBarRow)] = true;

    soak.FixedRuns.clear();
    for (std::size_t i = 0; i < changeable.size();) {
        if (changeable[i]) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < changeable.size() && !changeable[i])
            ++i;
        soak.FixedRuns.emplace_back(first, i - first);
    }
}

bool FieldShows(int column, int row, int width, std::string_view value) {
    const std::string_view shown = value.substr(0, static_cast<std::size_t>(width));
    if (!ShowsAt(column, row, shown)) return false;
    for (int c = column + static_cast<int>(shown.size()); c < column + width; ++c) {
        if (CellAt(c, row).Character != ' ') return false;
    }
    return true;
}

// The first broken rule, or empty.
std::string CheckBrowser(const Soak& soak, Dialogue dialogue) {
    const BrowserState& state = LastBrowserState();
    const int visibleRows = EntryCount < ListRowCapacity ? EntryCount : ListRowCapacity;
    if (state.VisibleRows != visibleRows) return "VisibleRows";
    if (state.TopEntry < 0 || state.TopEntry >= EntryCount) return "TopEntry out of range";
    if (state.LastShownRow < FirstListRow || state.LastShownRow > FirstListRow + visibleRows - 1) {
        return "LastShownRow out of the list";
    }
    if (state.BarRow < FirstListRow || state.BarRow > state.LastShownRow)
        return "BarRow outside 6..LastShownRow";
    if (state.TopEntry + state.BarRow - FirstListRow >= EntryCount) return "no entry under the bar";
    const int lastShown = std::min(state.TopEntry + visibleRows - 1, EntryCount - 1);
    if (state.LastShownEntry != lastShown) return "LastShownEntry";
    if (state.LastShownRow != lastShown - state.TopEntry + FirstListRow) return "LastShownRow";

    // The list shows the entries from TopEntry on, the bar on BarRow only, blank rows below the last.
    for (int row = FirstListRow; row < FirstListRow + visibleRows; ++row) {
        const bool shown = row <= state.LastShownRow;
        const std::uint8_t attribute = shown && row == state.BarRow ? BarAttribute : OrdinaryAttribute;
        const CartridgeEntry* entry =
            shown ? &Catalogue[static_cast<std::size_t>(state.TopEntry + row - FirstListRow)] : nullptr;
        if (!FieldShows(FilenameColumn, row, FilenameWidth, entry ? entry->Filename.View() : "") ||
            !FieldShows(GameTitleColumn, row, GameTitleWidth, entry ? entry->GameTitle.View() : "") ||
            !FieldShows(SoftwareHouseColumn, row, SoftwareHouseWidth,
                        entry ? entry->SoftwareHouse.View() : "")) {
            return "row " + std::to_string(row) + " does not show its entry";
        }
        for (const auto& field : ListFields) {
            for (int column = field[0]; column < field[0] + field[1]; ++column) {
                if (CellAt(column, row).Attribute != attribute)
                    return "row " + std::to_string(row) + " colours";
            }
        }
    }

    // The catalogue stands in the order SortOrder names (texts compare by unsigned bytes). A deletion
    // gives its entry a new title without sorting, so by title only the other entries are in order.
    if ((EntryCount <= 1) != (SortOrder == SortKey::Nothing))
        return "SortOrder " + std::string(1, static_cast<char>(SortOrder));
    const CartridgeEntry* previous = nullptr;
    for (int i = 0; i < EntryCount && SortOrder != SortKey::Nothing; ++i) {
        const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(i)];
        if (SortOrder == SortKey::GameTitle && entry.Deleted) continue;
        const bool ordered =
            previous == nullptr ||
            (SortOrder == SortKey::Filename ? previous->Filename.View() <= entry.Filename.View()
             : SortOrder == SortKey::GameTitle
                 ? previous->GameTitle.View() <= entry.GameTitle.View()
                 : previous->SoftwareHouse.View() <= entry.SoftwareHouse.View());
        if (!ordered)
            return "entry " + std::to_string(i) + " out of order " +
                   std::string(1, static_cast<char>(SortOrder));
        previous = &entry;
    }

    for (const auto& [first, count] : soak.FixedRuns) {
        if (std::memcmp(&ScreenMemory[first], &soak.Frame[first], count * sizeof(ScreenCell)) == 0) continue;
        for (std::size_t i = first; i < first + count; ++i) {
            if (ScreenMemory[i].Character != soak.Frame[i].Character ||
                ScreenMemory[i].Attribute != soak.Frame[i].Attribute) {
                return "screen changed at column " + std::to_string(i % ScreenColumns + 1) + ", row " +
                       std::to_string(i / ScreenColumns + 1);
            }
        }
    }

    const ScriptedCursor cursor = CursorState();
    if (dialogue == Dialogue::Browsing) {
        if (cursor.Visible) return "cursor visible while browsing";
        if (!RowIs(HelpBarRow, state.HelpSet == 1 ? HelpSet1 : HelpSet2))
            return "help bar is not the set of HelpSet";
    } else if (!cursor.Visible) {
        return "cursor hidden while a dialogue waits";
    }
    return "";
}

KeyCode AnyKeyBut(SplitMix& random, std::initializer_list<KeyCode> excluded) {
    for (;;) {
        const auto key = static_cast<KeyCode>(random.Below(256));
        bool allowed = true;
        for (KeyCode no : excluded)
            allowed = allowed && key != no;
        if (allowed) return key;
    }
}

// Keys of all kinds, but none that ends the browser: it runs until the soak is over.
KeyCode BrowsingKey(SplitMix& random) {
    static constexpr std::array<KeyCode, 6> Navigation = {KeyHome, KeyEnd, KeyUp, KeyDown, KeyPgUp, KeyPgDn};
    const int pick = random.Below(100);
    if (pick < 50) return Navigation[static_cast<std::size_t>(random.Below(Navigation.size()))];
    if (pick < 60) return KeyTab;
    // Rare enough that a debug build sorting 300 entries keeps the soak within its time.
    if (pick < 62) return KeyCtrlS;
    if (pick < 66) return KeyCtrlD;
    if (pick < 67) return CtrlPgUp;
    if (pick < 72) return KeyCtrlR;
    if (pick < 88) return static_cast<KeyCode>(33 + random.Below(94));  // type-to-find, lower case included
    return AnyKeyBut(random, {KeyEnter, KeyEsc, KeyF10, KeyAltX});
}

// Mostly No; Yes only while the catalogue may still lose a file.
KeyCode DeleteAnswer(Soak& soak) {
    SplitMix& random = soak.Random;
    const int pick = random.Below(100);
    if (pick < 5 && soak.Deletions < soak.DeletionsAllowed) return 'Y';
    if (pick < 40) return KeyEsc;
    if (pick < 55) return 'N';
    if (pick < 65) return KeyEnter;
    return AnyKeyBut(random, {'Y', 'y'});
}

// The name typed so far, as the input field shows it.
std::string TypedName() {
    std::string name;
    for (int column = RenameFieldColumn; column < RenameFieldColumn + RenameFieldWidth; ++column) {
        const std::uint8_t c = CellAt(column, RenameFieldRow).Character;
        if (c == ' ') break;
        name += static_cast<char>(c);
    }
    return name;
}

// Enter gives the file the typed name: only a name that no cartridge file has yet (a rename never
// replaces a file) and that stays its own DOS name ("%" names get aliases on this host).
bool MayConfirmName(const std::string& name) {
    if (name.find('%') != std::string::npos) return false;
    const std::string filename = name + ".GB";
    for (int i = 0; i < EntryCount; ++i) {
        if (Catalogue[static_cast<std::size_t>(i)].Filename.View() == filename) return false;
    }
    return true;
}

// Typing; Enter only with a name the rename can take.
KeyCode RenameKey(Soak& soak) {
    SplitMix& random = soak.Random;
    const int pick = random.Below(100);
    if (pick < 10) {
        const std::string name = TypedName();
        if (MayConfirmName(name)) {
            if (!name.empty()) ++soak.Renames;
            return KeyEnter;
        }
        return KeyBackspace;
    }
    if (pick < 25) return KeyEsc;
    if (pick < 40) return KeyBackspace;
    if (pick < 80) return static_cast<KeyCode>(33 + random.Below(94));
    return AnyKeyBut(random, {KeyEnter});
}

void NextKey() {
    Soak& soak = *Current;
    const Dialogue dialogue = DialogueShown();
    soak.Deletions = 0;
    for (int i = 0; i < EntryCount; ++i)
        soak.Deletions += Catalogue[static_cast<std::size_t>(i)].Deleted ? 1 : 0;
    if (soak.Failure.empty()) {
        soak.Failure = CheckBrowser(soak, dialogue);
        if (!soak.Failure.empty()) soak.FailureKey = soak.KeysGiven;
    }
    // After the last key, or at the first fault, Esc leaves every dialogue and then the browser.
    if (soak.KeysGiven >= soak.Limit || !soak.Failure.empty()) {
        AppendKeys({ScriptKey(KeyEsc)});
        return;
    }
    KeyCode key = 0;
    switch (dialogue) {
        case Dialogue::Browsing:
            key = BrowsingKey(soak.Random);
            break;
        case Dialogue::DeleteQuestion:
            key = DeleteAnswer(soak);
            break;
        case Dialogue::RenameInput:
            key = RenameKey(soak);
            break;
    }
    ++soak.DialogueKeys[static_cast<std::size_t>(dialogue)];
    ++soak.KeysGiven;
    AppendKeys({ScriptKey(key)});
}

// The DOS names of the entries whose files are still there.
std::multiset<std::string> Filenames() {
    std::multiset<std::string> names;
    for (int i = 0; i < EntryCount; ++i) {
        const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(i)];
        if (!entry.Deleted) names.insert(std::string(entry.Filename.View()));
    }
    return names;
}

// The DOS names of the cartridge files in the current directory.
std::multiset<std::string> FilesOnDisk() {
    std::multiset<std::string> names;
    SearchRec search;
    for (std::uint8_t status = FindFirst(DosPath("*.GB"), AttrReadOnly | AttrArchive, search); status == 0;
         status = FindNext(search))
        names.insert(std::string(search.Name.View()));
    return names;
}

class BrowserSoak : public ::testing::TestWithParam<int> {
   protected:
    void TearDown() override {
        SetKeyReadHook(nullptr);
        Current = nullptr;
    }
};

TEST_P(BrowserSoak, InvariantsHoldAfterEveryRandomKey) {
    const int count = GetParam();
    TempDir roms;
    proof::WriteCartridges(roms.Path(), count);
    // Some files read-only, so the commands' refusals are part of the soak.
    int index = 0;
    for (const auto& file : std::filesystem::directory_iterator(roms.Path())) {
        if (index++ % 7 == 3) {
            std::filesystem::permissions(file.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
    }
    InDirectory inRoms(roms.Path());

    proof::PrepareScan();
    ASSERT_TRUE(ScanCatalogue());
    SortCatalogue(SortKey::Filename);
    ASSERT_EQ(EntryCount, count);
    ASSERT_EQ(Filenames(), FilesOnDisk());
    DrawMainScreen();

    Soak soak;
    soak.Random = SplitMix{Seed + static_cast<std::uint64_t>(count)};
    soak.Frame = ScreenMemory;
    soak.DeletionsAllowed = count / 4;
    MarkChangeable(soak, count < ListRowCapacity ? count : ListRowCapacity);
    Current = &soak;
    SetKeyScript(nullptr, 0);
    SetKeyReadHook(NextKey);

    const RunEnd end = RunToEnd([] { RunBrowser(); });
    if (end.ExitCode) {
        FAIL() << "the run ended with " << *end.ExitCode << " after " << soak.KeysGiven
               << " keys: " << end.Report;
    }
    SetKeyReadHook(nullptr);

    EXPECT_EQ(soak.Failure, "") << "after key " << soak.FailureKey;
    EXPECT_EQ(soak.KeysGiven, KeysPerCatalogue);
    EXPECT_TRUE(Aborted);
    // The catalogue tells the directory as it now is: the deleted files gone, the renamed ones under
    // their new names, and no other file touched.
    EXPECT_EQ(Filenames(), FilesOnDisk());
    EXPECT_EQ(static_cast<int>(std::distance(std::filesystem::directory_iterator(roms.Path()),
                                             std::filesystem::directory_iterator())),
              count - soak.Deletions);
    EXPECT_LE(soak.Deletions, soak.DeletionsAllowed);
    if (soak.DeletionsAllowed > 0) {
        EXPECT_GT(soak.Deletions, 0);
    }
    EXPECT_GT(soak.Renames, 0);
    EXPECT_GT(soak.DialogueKeys[static_cast<std::size_t>(Dialogue::DeleteQuestion)], 0);
    EXPECT_GT(soak.DialogueKeys[static_cast<std::size_t>(Dialogue::RenameInput)], 0);
    std::cout << count << " entries: " << soak.DialogueKeys[0] << " keys browsing, " << soak.DialogueKeys[1]
              << " at the delete question, " << soak.DialogueKeys[2] << " in the rename input; "
              << soak.Deletions << " files deleted, " << soak.Renames << " renamed\n";
}

INSTANTIATE_TEST_SUITE_P(CatalogueSizes, BrowserSoak, ::testing::Values(1, 12, 13, 300),
                         [](const ::testing::TestParamInfo<int>& instance) {
                             return std::to_string(instance.param) + "Entries";
                         });

}  // namespace
