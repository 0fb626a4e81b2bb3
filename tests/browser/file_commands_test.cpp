// Ctrl+D and Ctrl+R in the browser, on real cartridge files in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/commands.h"
#include "common/exit_codes.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/browser_seam.h"

namespace {

using namespace browser_test;
namespace fs = std::filesystem;

// The prompt test expects this on columns 38 to 45 and something else on 37 and 46, which pins the
// input field to eight columns.
constexpr std::uint8_t FieldAttribute = 0x70;  // black on light grey
// Ctrl+PgUp as the BIOS gives it: scan code 132, which the key reader turns into 4.
constexpr RawKey CtrlPgUp{0, 132};

// In order of file name and of title alike, so entry i stands on screen row 6 + i and one Down
// puts the bar on TETRIS.GB. The software houses run differently: sorted by them the entries would
// come as 1, 2, 0.
const std::vector<Entry> Cartridges = {
    {"ALPHA.GB", "Alpha", "Nintendo"},
    {"TETRIS.GB", "Tetris", "Bandai"},
    {"ZELDA.GB", "Zelda", "Capcom"},
};

// The content carries the name a file had at the start, so after a rename a test can tell which
// cartridge it reads: PUZZLE2.GB must still hold "cartridge TETRIS.GB".
std::string ContentOf(const std::string& name) {
    return "cartridge " + name;
}

// Takes away the write bits and leaves the read bits, so the content can still be compared after a
// refusal.
void MakeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// A set, because directory iteration gives the names in no fixed order. Comparing whole sets also
// catches a stray extra file. A subdirectory is listed by its name and not entered.
std::set<std::string> FilesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// The names come in catalogue order, so one comparison checks both the names and the sort. Slots
// from EntryCount on are not read.
std::vector<std::string> Filenames() {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(EntryCount));
    for (int i = 0; i < EntryCount; ++i)
        names.emplace_back(Catalogue[static_cast<std::size_t>(i)].Filename.View());
    return names;
}

// The three cartridges as files in the current directory (or in roms/ when RomDir is used).
class FileCommand : public testing::Test {
   protected:
    void SetUp() override {
        for (const Entry& entry : Cartridges)
            dir_.Write(entry.Filename, ContentOf(entry.Filename));
        SetUpCatalogue(Cartridges, SortKey::Filename);
    }

    // Puts the cartridges into roms/ as well and points RomDir there, in DOS form.
    fs::path UseRomDir() {
        // These copies begin with "rom dir " and those in the current directory with "cartridge ",
        // so the content tells which of two files of the same name was touched.
        fs::path roms = dir_.Path() / "roms";
        for (const Entry& entry : Cartridges)
            dir_.Write("roms/" + entry.Filename, "rom dir " + entry.Filename);
        // The closing backslash belongs to RomDir: the path of an entry is expected to be the
        // directory, one backslash and the file name.
        RomDir.Assign(roms.string() + "\\");
        return roms;
    }

    // Must stay above inDir_, whose initializer calls dir_.Path(). Members are built in order of
    // declaration and destroyed in reverse, so inDir_ also goes first at the end.
    TempDir dir_;
    InDirectory inDir_{dir_.Path()};
};

// ---- Delete -------------------------------------------------------------------------------------------

TEST_F(FileCommand, DeleteQuestionAsksWithNoAsTheAnswer) {
    const BrowserRun run = RunKeys(Keys({KeyDown, KeyCtrlD}));  // the script ends while the question waits
    EXPECT_EQ(run.ExitCode, ExitBreak);
    EXPECT_EQ(ShownMessage(MessageRow1), "This will permanently lose the file 'TETRIS.GB' in binary space!");
    EXPECT_EQ(ShownMessage(MessageRow2), "Are you (very) sure? : N");
    // The 23 characters before the answer start at column 28, which puts the answer itself in
    // column 51.
    EXPECT_EQ(ScreenCharacter(51, MessageRow2), 'N');
    EXPECT_EQ(ShownHelpBar(), HelpSet3);
    EXPECT_TRUE(dir_.Exists("TETRIS.GB"));
}

// Answer holds the keys from the question up to its end. The Esc that then leaves the browser is
// added by the test, so a case must not include it.
struct KeptCase {
    const char* Name;
    std::vector<RawKey> Answer;
};

// Enter at once takes the N already shown, a later letter replaces an earlier one, and Esc aborts
// even after a Y.
const std::vector<KeptCase> KeptCases = {
    {"EnterAtOnce", Keys({KeyEnter})},
    {"Esc", Keys({KeyEsc})},
    {"YThenNThenEnter", Typed("YN") + Keys({KeyEnter})},
    {"YThenEsc", Typed("y") + Keys({KeyEsc})},
};

TEST_F(FileCommand, DeleteAnsweredNoKeepsTheFile) {
    for (const KeptCase& test : KeptCases) {
        SCOPED_TRACE(test.Name);
        for (bool fileKeys : {false, true}) {
            SetUpCatalogue(Cartridges, SortKey::Filename);
            StatusText[1] = "second line";
            const std::vector<RawKey> tab = fileKeys ? Keys({KeyTab}) : std::vector<RawKey>{};
            const BrowserRun run = RunKeys(tab + Keys({KeyDown, KeyCtrlD}) + test.Answer + Keys({KeyEsc}));
            ASSERT_FALSE(run.ExitCode.has_value());
            EXPECT_EQ(KeysLeft(), 0u);
            EXPECT_EQ(dir_.Read("TETRIS.GB"), ContentOf("TETRIS.GB"));
            EXPECT_FALSE(Catalogue[1].Deleted);
            EXPECT_EQ(Catalogue[1].GameTitle, "Tetris");
            EXPECT_EQ(ShownMessage(MessageRow1), "Deletion of file Aborted");
            EXPECT_EQ(ShownMessage(MessageRow2), "");
            EXPECT_EQ(ShownHelpBar(), fileKeys ? HelpSet2 : HelpSet1);
            EXPECT_EQ(LastBrowserState().CurrentEntry, 1);
        }
    }
}

TEST_F(FileCommand, DeleteAnsweredYesDeletesTheFileAndMarksTheEntry) {
    const BrowserRun run = RunKeys(Keys({KeyTab, KeyDown, KeyCtrlD}) + Typed("Y") + Keys({KeyEnter, KeyEsc}));
    ASSERT_FALSE(run.ExitCode.has_value());
    EXPECT_FALSE(dir_.Exists("TETRIS.GB"));
    EXPECT_EQ(FilesIn(dir_.Path()), (std::set<std::string>{"ALPHA.GB", "ZELDA.GB"}));
    // The entry keeps its slot, file name and software house. Deletion shows only in the Deleted
    // mark and the replaced title, so the indexes of the other entries do not move.
    EXPECT_EQ(EntryCount, 3);
    EXPECT_TRUE(Catalogue[1].Deleted);
    EXPECT_EQ(Catalogue[1].GameTitle, "  -{ Deleted }- ");
    EXPECT_EQ(Catalogue[1].Filename, "TETRIS.GB");
    EXPECT_EQ(Catalogue[1].SoftwareHouse, "Bandai");
    // Columns count from 1 and string positions from 0, hence the - 1. The replacement title has
    // exactly 16 characters, blanks included, and so fills the title column. Row 7 is entry 1.
    EXPECT_EQ(ScreenRowBytes(7).substr(layout::GameTitleColumn - 1, layout::GameTitleWidth),
              "  -{ Deleted }- ");
    EXPECT_EQ(ShownFilename(7), "TETRIS.GB");
    EXPECT_EQ(ShownMessage(MessageRow1), "File 'TETRIS.GB' deleted");
    EXPECT_EQ(ShownMessage(MessageRow2), "");
    EXPECT_EQ(ShownHelpBar(), HelpSet2);

    // The result message goes at the next redraw; the deleted entry cannot be chosen.
    RunKeys(Keys({KeyDown, KeyEnter, KeyEsc}));
    // Choosing an entry would have ended the call at Enter with Aborted false. True means that
    // Enter was passed over and Esc ended it.
    EXPECT_TRUE(Aborted);
    EXPECT_EQ(ShownMessage(MessageRow1), "");
}

TEST_F(FileCommand, CtrlPgUpStartsTheDeleteQuestion) {
    const BrowserRun run = RunKeys(std::vector<RawKey>{CtrlPgUp});
    EXPECT_EQ(run.ExitCode, ExitBreak);
    EXPECT_EQ(ShownMessage(MessageRow1), "This will permanently lose the file 'ALPHA.GB' in binary space!");
    EXPECT_EQ(ShownHelpBar(), HelpSet3);

    SetUpCatalogue(Cartridges, SortKey::Filename);
    RunKeys(std::vector<RawKey>{CtrlPgUp} + Typed("Y") + Keys({KeyEnter, KeyEsc}));
    EXPECT_FALSE(dir_.Exists("ALPHA.GB"));
}

TEST_F(FileCommand, DeleteActsInRomDir) {
    const fs::path roms = UseRomDir();
    EXPECT_EQ(CartridgePath(Catalogue[1]), roms.string() + "\\TETRIS.GB");
    RunKeys(Keys({KeyDown, KeyCtrlD}) + Typed("Y") + Keys({KeyEnter, KeyEsc}));
    EXPECT_FALSE(fs::exists(roms / "TETRIS.GB"));
    EXPECT_EQ(dir_.Read("TETRIS.GB"), ContentOf("TETRIS.GB"));

    // The read-only test reads the file in RomDir too.
    SetUpCatalogue(Cartridges, SortKey::Filename);
    UseRomDir();
    MakeReadOnly(roms / "ZELDA.GB");
    RunKeys(Keys({KeyEnd, KeyCtrlD, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "Error: Can't Delete the file 'ZELDA.GB' 'cause it's Read-Only!");
}

// A file gone since the scan, or a directory in its place, is refused at the key as Enter refuses it:
// no question is asked and nothing changes.
TEST_F(FileCommand, AFileGoneOrChangedSinceTheScanIsRefusedBeforeAnyQuestion) {
    struct GoneCase {
        const char* Name;
        bool Directory;
    };
    for (const GoneCase& c : {GoneCase{"gone", false}, GoneCase{"a directory in its place", true}}) {
        SCOPED_TRACE(c.Name);
        fs::remove(dir_ / "TETRIS.GB");
        if (c.Directory) fs::create_directory(dir_ / "TETRIS.GB");
        for (const auto& [key, command] : {std::pair{KeyCtrlD, "Delete"}, std::pair{KeyCtrlR, "Rename"}}) {
            SCOPED_TRACE(command);
            SetUpCatalogue(Cartridges, SortKey::Filename);
            const BrowserRun run = RunKeys(Keys({KeyTab, KeyDown, key, KeyEsc}));
            ASSERT_FALSE(run.ExitCode.has_value());
            // Longer than the box's inside, so it starts on the frame, as the read-only refusal can.
            EXPECT_NE(ScreenRowBytes(MessageRow1)
                          .find(std::string("Error: Can't ") + command +
                                " the file 'TETRIS.GB' 'cause it's gone or changed!"),
                      std::string::npos)
                << ScreenRowBytes(MessageRow1);
            EXPECT_EQ(ShownHelpBar(), HelpSet2);
            EXPECT_FALSE(Catalogue[1].Deleted);
            EXPECT_EQ(Catalogue[1].GameTitle, "Tetris");
            EXPECT_EQ(Catalogue[1].Filename, "TETRIS.GB");
        }
        std::set<std::string> left{"ALPHA.GB", "ZELDA.GB"};
        if (c.Directory) left.insert("TETRIS.GB");
        EXPECT_EQ(FilesIn(dir_.Path()), left);
        fs::remove_all(dir_ / "TETRIS.GB");
        dir_.Write("TETRIS.GB", ContentOf("TETRIS.GB"));
    }
}

// The delete and the rename look at the file once more before they act: one that went while the
// question or the name field waited ends the run with its error, and nothing changes.
TEST_F(FileCommand, AFileThatGoesWhileTheCommandWaitsEndsTheRunWithItsErrorAndNoChange) {
    // The third key read is the answer to the question, or the first letter of the new name.
    static int keysRead = 0;
    static fs::path goes;
    goes = dir_ / "TETRIS.GB";
    SetKeyReadHook([] {
        if (++keysRead == 3) fs::remove(goes);
    });
    keysRead = 0;
    const BrowserRun deleted = RunKeys(Keys({KeyDown, KeyCtrlD}) + Typed("Y") + Keys({KeyEnter, KeyEsc}));
    EXPECT_EQ(deleted.ExitCode, DosFileNotFound);
    EXPECT_FALSE(Catalogue[1].Deleted);
    EXPECT_EQ(Catalogue[1].GameTitle, "Tetris");

    dir_.Write("TETRIS.GB", ContentOf("TETRIS.GB"));
    SetUpCatalogue(Cartridges, SortKey::Filename);
    keysRead = 0;
    const BrowserRun renamed = RunKeys(Keys({KeyDown, KeyCtrlR}) + Typed("new") + Keys({KeyEnter, KeyEsc}));
    SetKeyReadHook(nullptr);
    EXPECT_EQ(renamed.ExitCode, DosFileNotFound);
    EXPECT_EQ(Catalogue[1].Filename, "TETRIS.GB");
    EXPECT_FALSE(dir_.Exists("NEW.GB"));
}

// ---- Rename -------------------------------------------------------------------------------------------

TEST_F(FileCommand, RenamePromptPutsTheFieldOverTheEightX) {
    const BrowserRun run = RunKeys(Keys({KeyDown, KeyCtrlR}) + Typed("ab"));  // ends inside the input
    EXPECT_EQ(run.ExitCode, ExitBreak);
    EXPECT_EQ(ShownMessage(MessageRow1), "Rename the file 'TETRIS.GB'");
    // The 19 characters start at column 30. The first eight are the label and its blanks, so the
    // field covers columns 38 to 45 and ".GB" follows at 46. Letters typed small appear as
    // capitals.
    EXPECT_EQ(ScreenRowBytes(MessageRow2).substr(29, 19), "into :  AB      .GB");
    for (int column = 38; column <= 45; ++column)
        EXPECT_EQ(ScreenAttribute(column, MessageRow2), FieldAttribute);
    EXPECT_NE(ScreenAttribute(37, MessageRow2), FieldAttribute);
    EXPECT_NE(ScreenAttribute(46, MessageRow2), FieldAttribute);
    EXPECT_EQ(ShownHelpBar(), HelpSet4);
    EXPECT_TRUE(CursorState().Visible);
    // Two letters were typed into columns 38 and 39, so the cursor waits on 40.
    EXPECT_EQ(CursorState().Column, 40);
    EXPECT_EQ(CursorState().Row, MessageRow2);
}

TEST_F(FileCommand, RenameAbortedLeavesFileAndEntry) {
    const std::vector<std::vector<RawKey>> answers = {Keys({KeyEsc}), Keys({KeyEnter}),
                                                      Typed("abc") + Keys({KeyEsc})};
    for (const auto& answer : answers) {
        SetUpCatalogue(Cartridges, SortKey::Filename);
        const BrowserRun run = RunKeys(Keys({KeyTab, KeyDown, KeyCtrlR}) + answer + Keys({KeyEsc}));
        ASSERT_FALSE(run.ExitCode.has_value());
        EXPECT_EQ(ShownMessage(MessageRow1), "Rename Aborted");
        EXPECT_EQ(ShownMessage(MessageRow2), "");
        EXPECT_EQ(ShownHelpBar(), HelpSet2);
        EXPECT_FALSE(CursorState().Visible);
        EXPECT_EQ(Filenames(), (std::vector<std::string>{"ALPHA.GB", "TETRIS.GB", "ZELDA.GB"}));
        EXPECT_EQ(FilesIn(dir_.Path()), (std::set<std::string>{"ALPHA.GB", "TETRIS.GB", "ZELDA.GB"}));
    }
}

TEST_F(FileCommand, RenameGivesTheFileItsNewNameAndSortsAgain) {
    const BrowserRun run = RunKeys(Keys({KeyDown, KeyCtrlR}) + Typed("puzzle2") + Keys({KeyEnter, KeyEsc}));
    ASSERT_FALSE(run.ExitCode.has_value());
    // PUZZLE2 still sorts between ALPHA and ZELDA, so the renamed entry stays at index 1 and on
    // row 7. The extension is added to the typed name.
    EXPECT_EQ(FilesIn(dir_.Path()), (std::set<std::string>{"ALPHA.GB", "PUZZLE2.GB", "ZELDA.GB"}));
    EXPECT_EQ(dir_.Read("PUZZLE2.GB"), ContentOf("TETRIS.GB"));
    EXPECT_EQ(Filenames(), (std::vector<std::string>{"ALPHA.GB", "PUZZLE2.GB", "ZELDA.GB"}));
    EXPECT_EQ(Catalogue[1].GameTitle, "Tetris");
    EXPECT_EQ(Catalogue[1].SoftwareHouse, "Bandai");
    EXPECT_EQ(ShownMessage(MessageRow1), "File 'TETRIS.GB' renamed to 'PUZZLE2.GB'");
    EXPECT_EQ(ShownMessage(MessageRow2), "");
    EXPECT_EQ(ShownFilename(7), "PUZZLE2.GB");
    EXPECT_EQ(ShownHelpBar(), HelpSet1);
    EXPECT_FALSE(CursorState().Visible);
}

TEST_F(FileCommand, RenamedEntryMovesWhileTheBarStays) {
    RunKeys(Keys({KeyCtrlR}) + Typed("yoshi") + Keys({KeyEnter, KeyEsc}));
    EXPECT_EQ(Filenames(), (std::vector<std::string>{"TETRIS.GB", "YOSHI.GB", "ZELDA.GB"}));
    EXPECT_EQ(Catalogue[1].GameTitle, "Alpha");
    EXPECT_EQ(LastBrowserState().BarRow, 6);
    EXPECT_EQ(ShownFilename(6), "TETRIS.GB");
    EXPECT_EQ(ScreenAttribute(11, 6), BarAttribute);
    EXPECT_EQ(SortOrder, SortKey::Filename);
}

TEST_F(FileCommand, RenameInAListBySoftwareHouseSortsByTitle) {
    SetUpCatalogue({Cartridges[2], Cartridges[0], Cartridges[1]},
                   SortKey::SoftwareHouse);  // Capcom, Nintendo, Bandai
    RunKeys(Keys({KeyCtrlR}) + Typed("zz") + Keys({KeyEnter, KeyEsc}));
    EXPECT_EQ(SortOrder, SortKey::GameTitle);
    EXPECT_EQ(Filenames(), (std::vector<std::string>{"ALPHA.GB", "TETRIS.GB", "ZZ.GB"}));
    RunKeys(Keys({KeyCtrlS, KeyEsc}));
    EXPECT_EQ(ShownMessage(MessageRow1), "Sorted on SoftwareHouse");
}

TEST_F(FileCommand, RenameTakesEightCharactersAtMost) {
    // The letters i and j come after the eighth and are dropped; Enter then accepts the first
    // eight.
    RunKeys(Keys({KeyCtrlR}) + Typed("abcdefghij") + Keys({KeyEnter, KeyEsc}));
    EXPECT_TRUE(dir_.Exists("ABCDEFGH.GB"));
    EXPECT_EQ(Catalogue[0].Filename, "ABCDEFGH.GB");
}

TEST_F(FileCommand, RenameOntoAnExistingNameEndsTheRunAndKeepsBothFiles) {
    for (const std::string existing : {"ZELDA.GB", "zelda.gb", "Zelda.gB"}) {
        SCOPED_TRACE(existing);
        fs::remove(dir_ / "ZELDA.GB");
        dir_.Write(existing, "the other cartridge");
        SetUpCatalogue(Cartridges, SortKey::Filename);
        const BrowserRun run = RunKeys(Keys({KeyDown, KeyCtrlR}) + Typed("zelda") + Keys({KeyEnter, KeyEsc}));
        EXPECT_EQ(run.ExitCode, 5);
        EXPECT_EQ(FilesIn(dir_.Path()), (std::set<std::string>{"ALPHA.GB", "TETRIS.GB", existing}));
        EXPECT_EQ(dir_.Read("TETRIS.GB"), ContentOf("TETRIS.GB"));
        EXPECT_EQ(dir_.Read(existing), "the other cartridge");
        EXPECT_EQ(Filenames(), (std::vector<std::string>{"ALPHA.GB", "TETRIS.GB", "ZELDA.GB"}));
        fs::remove(dir_ / existing);
        dir_.Write("ZELDA.GB", ContentOf("ZELDA.GB"));
    }
}

TEST_F(FileCommand, RenameActsInRomDir) {
    const fs::path roms = UseRomDir();
    RunKeys(Keys({KeyDown, KeyCtrlR}) + Typed("puzzle2") + Keys({KeyEnter, KeyEsc}));
    EXPECT_EQ(FilesIn(roms), (std::set<std::string>{"ALPHA.GB", "PUZZLE2.GB", "ZELDA.GB"}));
    // The prefix proves that the copy in roms was renamed and not the one in the current
    // directory.
    EXPECT_EQ(ReadWholeFile(roms / "PUZZLE2.GB"), "rom dir TETRIS.GB");
    EXPECT_EQ(dir_.Read("TETRIS.GB"), ContentOf("TETRIS.GB"));
    EXPECT_FALSE(dir_.Exists("PUZZLE2.GB"));
    EXPECT_EQ(Catalogue[1].Filename, "PUZZLE2.GB");
}

// ---- Refusals ------------------------------------------------------------------------------------------

struct RefusalCase {
    // Becomes part of the test's name, so it must be unique and made of characters googletest
    // accepts there.
    std::string Name;
    bool ReadOnlyAlpha;  // ALPHA.GB, the first entry, loses its write permission first
    std::vector<RawKey> Keys;
    std::string Message;                    // message line 1 afterwards
    std::optional<std::string> SecondLine;  // message line 2, where the refusal leaves it untouched
    std::string_view HelpBar;
    int Entry;  // the entry refused
    std::string Filename;
    std::string GameTitle;
    bool Deleted;
};

// StatusText[1] is set before each run, so a refusal that leaves line 2 alone shows it still. The
// read-only cases take the first entry, so no movement redraws the message lines before the refusal.
const std::vector<RefusalCase> RefusalCases = {
    {"DeleteOfAReadOnlyFileBeforeAnyQuestion", true, Keys({KeyTab, KeyCtrlD, KeyEsc}),
     "Error: Can't Delete the file 'ALPHA.GB' 'cause it's Read-Only!", "second line", HelpSet2, 0, "ALPHA.GB",
     "Alpha", false},
    {"DeleteTwice", false, Keys({KeyDown, KeyCtrlD}) + Typed("Y") + Keys({KeyEnter, KeyCtrlD, KeyEsc}),
     "Error: Can't Delete the file 'cause it allready has been deleted !", std::nullopt, HelpSet1, 1,
     "TETRIS.GB", "  -{ Deleted }- ", true},
    {"RenameOfAReadOnlyFile", true, Keys({KeyTab, KeyCtrlR, KeyEsc}),
     "Error: Can't Rename the file 'ALPHA.GB' 'cause it's Read-Only!", "second line", HelpSet2, 0, "ALPHA.GB",
     "Alpha", false},
    {"RenameOfADeletedEntry", false,
     Keys({KeyEnd, KeyCtrlD}) + Typed("Y") + Keys({KeyEnter, KeyCtrlR, KeyEsc}),
     "Error: Can't Rename the file 'cause it has been deleted !", std::nullopt, HelpSet1, 2, "ZELDA.GB",
     "  -{ Deleted }- ", true},
};

class Refusal : public FileCommand, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SaysWhyAndLeavesFileAndEntry) {
    const RefusalCase& c = GetParam();
    // Must come before the run, as the refusal is expected from the file on disk and not from the
    // catalogue.
    if (c.ReadOnlyAlpha) MakeReadOnly(dir_ / "ALPHA.GB");
    StatusText[1] = "second line";
    const BrowserRun run = RunKeys(c.Keys);
    ASSERT_FALSE(run.ExitCode.has_value());
    EXPECT_EQ(ShownMessage(MessageRow1), c.Message);
    if (c.SecondLine) {
        EXPECT_EQ(ShownMessage(MessageRow2), *c.SecondLine);
    }
    EXPECT_EQ(ShownHelpBar(), c.HelpBar);
    const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(c.Entry)];
    EXPECT_EQ(entry.Filename, c.Filename);
    EXPECT_EQ(entry.GameTitle, c.GameTitle);
    EXPECT_EQ(entry.Deleted, c.Deleted);
    // A deleted entry has no file left to read, so the content is compared only for the read-only
    // cases.
    if (!c.Deleted) {
        EXPECT_EQ(dir_.Read(c.Filename), ContentOf(c.Filename));
    }
}

INSTANTIATE_TEST_SUITE_P(FileCommand, Refusal, testing::ValuesIn(RefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& instance) {
                             return instance.param.Name;
                         });

}  // namespace
