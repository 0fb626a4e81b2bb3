// The catalogue scan on real cartridge files: titles, names, counts, the progress line and the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "driver/screens.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace {

using namespace std::string_literals;

// Writes small cartridge files into temporary directories, runs ScanCatalogue over them and checks
// what it leaves in the globals Catalogue, EntryCount and StatusText and on the scripted screen.
// The fixture resets that shared state and points RomDir at its own directory; tests that loop
// over cases call ScanIn again for a fresh directory each time. Scan wraps the call in RunToEnd,
// so a run that ends inside the scan comes back as a RunEnd to inspect instead of stopping the
// test program. NumberToText is checked separately at the end.
constexpr std::size_t ShortestReadable = CartridgeHeaderEnd;  // 332 bytes reach header byte 0x14B

// The directory in the form the program gets it from the command line: backslashes, one at the end.
Text<TextLimit> DosDirectory(const std::filesystem::path& directory) {
    Text<TextLimit> dos;
    for (char c : directory.string())
        dos.Append(c == '/' ? '\\' : c);
    // With the backslash in place a file name can follow directly, which is how the error reports
    // expected below are put together from RomDir and "MIDDLE.GB".
    dos.Append('\\');
    return dos;
}

std::string GameName(int number) {
    // Padding to three digits makes name order equal number order up to 999: 1 gives GAME001.GB,
    // 42 gives GAME042.GB. The size test comes before the subtraction because sizes are unsigned,
    // and 3 - 4 would wrap to a huge count.
    std::string digits = std::to_string(number);
    return "GAME" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits + ".GB";
}

std::string Filename(int position) {
    return std::string(Catalogue[static_cast<std::size_t>(position)].Filename.View());
}

// Rows count from 1 to 25, and a row has to equal the text completely; a row that merely contains
// it does not match.
bool ScreenShows(const std::string& row) {
    for (int r = 1; r <= 25; ++r) {
        if (ScreenRowText(r) == row) return true;
    }
    return false;
}

class ScanTest : public ::testing::Test {
   protected:
    void SetUp() override {
        ScanIn(roms.Path());
        StartConsole();
        ClearScreen();
        HideCursor();
        // The globals outlive a single test. The failure tests expect a count of 0 afterwards,
        // which says something about the scan only if no earlier count is still there.
        EntryCount = 0;
        StatusText[0].Clear();
        StatusText[1].Clear();
    }

    // As at the start of a run with that RomDir: access mode 2, nothing known about any directory.
    static void ScanIn(const std::filesystem::path& directory) {
        SetCommandLine("/usr/local/bin/cartsel", 0, nullptr);
        // RomDir is set directly, without going through the parameter parsing of ReadCommandLine.
        RomDir = DosDirectory(directory);
    }

    // The default length ends exactly behind the header, so these tests also show that the scan
    // needs no byte after it.
    void Add(const std::string& name, const CartridgeHeader& header,
             std::size_t length = ShortestReadable) const {
        WriteCartridge(roms / name, header, length);
    }
    void AddGames(int count) const { WriteGames(roms.Path(), count, {"GAME", 0x01, 0x33}); }
    // GAME001.GB to the count, in the shortest length the scan can read.
    static void WriteGames(const std::filesystem::path& directory, int count,
                           const CartridgeHeader& header = {"GAME"}) {
        for (int i = 1; i <= count; ++i)
            WriteCartridge(directory / GameName(i), header, ShortestReadable);
    }

    // The end of the run when the scan ended it, nothing when it returned. A scan that found nothing
    // ends the run as the driver ends it then.
    static RunEnd Scan() {
        // ExitCode stays empty only if ScanCatalogue returned true. ASSERT_FALSE on it therefore
        // means "the run did not end"; an end with exit code 0 would still count as an end.
        return RunToEnd([] {
            if (!ScanCatalogue()) FatalError(FatalCurrentDirEmpty);
        });
    }

    TempDir roms;
};

// Both fields are std::string because titles may hold zero bytes in the middle, where a plain C
// string would stop.
struct TitleCase {
    std::string Header;    // the 16 bytes of the title area (shorter ones are padded with 0x00)
    std::string Expected;  // GameTitle, always 16 characters
};

// The cases fix the rule: capitals become small, except the first character and the one after a
// blank or hyphen, which stay as they are. Nothing is raised, so "tetris dx" is unchanged. In "AB
// CD" the first blank passes over the second, which then no longer counts as a separator, and C
// becomes small. Control bytes, zero and bytes from 0x80 are neither separators nor changed.
TEST_F(ScanTest, TitlesFollowTheTitleCaseRuleByteForByte) {
    // The s suffix keeps the zeros written in a literal: "Super Marioland" has 15 characters and
    // the zero makes 16. Some literals are split after a hexadecimal escape, because in "\xC9ABC"
    // the letters would be read as further digits of the escape.
    const std::vector<TitleCase> cases = {
        {"SUPER MARIOLAND", "Super Marioland\0"s},
        {"X-MEN", "X-Men"s + std::string(11, '\0')},
        {"A BOY AND HIS BL", "A Boy And His Bl"},
        {"AB  CD", "Ab  cd"s + std::string(10, '\0')},  // only the first separator passes a character over
        {"TETRIS", "Tetris"s + std::string(10, '\0')},
        {"F1RACE", "F1race"s + std::string(10, '\0')},
        {"tetris dx", "tetris dx"s + std::string(7, '\0')},
        {" ABC", " abc"s + std::string(12, '\0')},  // the first character is not a separator for the rule
        {"ABCDEFGHIJKLMN-X", "Abcdefghijklmn-X"},   // a separator at 15 passes over the last character
        {"ABCDEFGHIJKLMNO-", "Abcdefghijklmno-"},
        {"\x80\xC9"
         "ABC\xFF\xE9",
         "\x80\xC9"
         "abc\xFF\xE9"s +
             std::string(9, '\0')},
        {"A\x07\x0D"
         "B\0C"s,
         "A\x07\x0D"
         "b\0c"s +
             std::string(10, '\0')},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Appended in place: g++ 12 takes "T" + std::string&& for an overlapping copy (-Wrestrict).
        std::string name = "T";
        name.append(std::to_string(i)).append(".GB");
        Add(name, {cases[i].Header, 0, 0});
    }

    ASSERT_FALSE(Scan().ExitCode);
    ASSERT_EQ(EntryCount, static_cast<int>(cases.size()));
    for (int position = 0; position < EntryCount; ++position) {
        const std::string name = Filename(position);
        // The scan need not find T10.GB after T9.GB, so the case number is taken from the name:
        // "T11.GB" without its T is "11.GB", and stoul stops at the full stop and gives 11.
        const std::size_t index = std::stoul(name.substr(1));
        const auto& title = Catalogue[static_cast<std::size_t>(position)].GameTitle;
        EXPECT_EQ(std::string(title.View()), cases[index].Expected)
            << "header '" << cases[index].Header << "'";
        // Padding zeros belong to the title, so even "X-Men" has length 16.
        EXPECT_EQ(title.Length(), 16u);
    }
}

// The two numbers after the title are bytes 0x14A and 0x14B, combined with the second as the high
// byte: 0x01 and 0x33 give key 0x3301, while the swapped pair gives 0x0133.
TEST_F(ScanTest, SoftwareHouseComesFromBytes14AAnd14B) {
    Add("NINTENDO.GB", {"A", 0x01, 0x33});
    Add("UNKNOWN.GB", {"B", 0x00, 0x00});
    Add("SWAPPED.GB", {"C", 0x33, 0x01});  // low byte 0x14A, high byte 0x14B: not the Nintendo key
    Add("GENETIC.GB", {"D", 0xFE, 0xBA});
    ASSERT_FALSE(Scan().ExitCode);
    ASSERT_EQ(EntryCount, 4);
    // Positions follow the names and not the order of writing: GENETIC.GB is written last and
    // found first.
    EXPECT_EQ(Filename(0), "GENETIC.GB");
    EXPECT_EQ(Catalogue[0].SoftwareHouse, "Genetic Fantasia");
    EXPECT_EQ(Filename(1), "NINTENDO.GB");
    EXPECT_EQ(Catalogue[1].SoftwareHouse, "Nintendo");
    EXPECT_EQ(Filename(2), "SWAPPED.GB");
    EXPECT_EQ(Catalogue[2].SoftwareHouse, "-= Unknown =-");
    EXPECT_EQ(Filename(3), "UNKNOWN.GB");
    EXPECT_EQ(Catalogue[3].SoftwareHouse, "-= Unknown =-");
}

TEST_F(ScanTest, NamesAreDosNamesInSearchOrderAndOnlyGbFilesCount) {
    Add("tetris.gb", {"TETRIS"});
    Add("ZELDA.GB", {"ZELDA"});
    Add("Super Mario Land (World).gb", {"SUPER MARIOLAND"});
    Add("x.Gb", {"X"});
    Add("POKEMON.GBC", {"POKEMON"});
    Add("GB", {"NO EXTENSION"});
    Add("README.TXT", {"README"});
    Catalogue[0].Deleted = true;  // left over from nothing: the scan must give every entry a clean mark

    ASSERT_FALSE(Scan().ExitCode);
    ASSERT_EQ(EntryCount, 4);
    const std::string alias = Filename(0);
    // Only the start of the alias is fixed: four letters of the long name and a tilde. What
    // follows the tilde is left open, within the limit of eight characters plus ".GB", 11 in all.
    EXPECT_EQ(alias.substr(0, 5), "SUPE~") << alias;
    EXPECT_EQ(alias.substr(alias.size() - 3), ".GB") << alias;
    EXPECT_LE(alias.size(), 11u);
    // The order is that of the names on the host, byte by byte: S (0x53), Z (0x5A), t (0x74), x
    // (0x78). Sorted by their DOS names, TETRIS.GB would come before ZELDA.GB.
    EXPECT_EQ(Filename(1), "ZELDA.GB");
    EXPECT_EQ(Filename(2), "TETRIS.GB");
    EXPECT_EQ(Filename(3), "X.GB");
    EXPECT_EQ(Catalogue[0].GameTitle.View().substr(0, 15), "Super Marioland");
    for (int i = 0; i < EntryCount; ++i)
        EXPECT_FALSE(Catalogue[static_cast<std::size_t>(i)].Deleted) << i;
}

struct ColorHeaderCase {
    std::string Name;
    std::string Title;  // the 16 bytes 0x134-0x143, the Color flag the last of them
    std::uint8_t Destination;
    std::uint8_t Licensee;
    std::string NewLicensee;  // bytes 0x144-0x145
    std::string ColorTitle;   // GameTitle with -Color
    std::string ColorHouse;   // SoftwareHouse with -Color
    std::string PlainTitle;   // GameTitle without the flag ("" when the scan does not list the file)
    std::string PlainHouse;
};

// Header bytes as cartridges carry them: with -Color a Color flag (0x80 or 0xC0 at 0x143) ends the
// title, and an old licensee 0x33 hands the maker to the new licensee code; without it both read as ever.
TEST_F(ScanTest, WithColorTheFlagByteEndsTheTitleAndTheNewLicenseeNamesTheMaker) {
    const std::string zeros3(3, '\0');
    const std::vector<ColorHeaderCase> cases = {
        {"A.GBC", "POKEMON YELLOW\0\x80"s, 0x01, 0x33, "01", "Pokemon Yellow\0"s, "Nintendo R&D1", "", ""},
        {"B.GBC", "ZELDA DX"s + std::string(7, '\0') + "\xC0", 0x00, 0x33, "31",
         "Zelda Dx"s + std::string(7, '\0'), "Nintendo", "", ""},
        {"C.GBC", "ABCDEFGHIJKLMNO\xC0", 0x01, 0x33, "A4", "Abcdefghijklmno", "Konami (Yu-Gi-Oh!)", "", ""},
        // No flag: all 16 bytes are the title, as on a cartridge of the first model.
        {"D.GBC", "ABCDEFGHIJKLMNOP", 0x01, 0x33, "9H", "Abcdefghijklmnop", "Bottom Up", "", ""},
        {"E.GBC", "ABCDEFGHIJKLMNO\x81", 0x01, 0x33, "9h", "Abcdefghijklmno\x81", "-= Unknown =-", "", ""},
        {"F.GBC", "NOBODY"s + std::string(9, '\0') + "\x80", 0x01, 0x33, "00",
         "Nobody"s + std::string(9, '\0'), "-= Unknown =-", "", ""},
        // The old licensee decides where it is not 0x33, whatever the new code says.
        {"G.GBC", "KONAMI"s + std::string(9, '\0') + "\x80", 0x01, 0xA4, "01",
         "Konami"s + std::string(9, '\0'), "Konami", "", ""},
        // A *.GB file is read by the same rules with the flag, and as ever without it.
        {"H.GB", "DUAL"s + std::string(11, '\0') + "\x80", 0x01, 0x33, "52", "Dual"s + std::string(11, '\0'),
         "Activision", "Dual"s + std::string(11, '\0') + "\x80", "Nintendo"},
        {"I.GB", "CLASSIC" + zeros3 + std::string(6, '\0'), 0x01, 0x01, "", "Classic"s + std::string(9, '\0'),
         "Nintendo", "Classic"s + std::string(9, '\0'), "Nintendo"},
    };
    for (const ColorHeaderCase& c : cases) {
        CartridgeHeader header{c.Title, c.Destination, c.Licensee, 0x00, c.NewLicensee};
        Add(c.Name, header);
    }
    Add("ADVANCE.GBA", {"ADVANCE"});
    Add("GBC", {"NO EXTENSION"});

    for (const bool color : {true, false}) {
        SCOPED_TRACE(color ? "with -Color" : "without");
        ColorCartridges = color;
        ASSERT_FALSE(Scan().ExitCode);
        std::size_t position = 0;
        for (const ColorHeaderCase& c : cases) {
            if (!color && c.PlainTitle.empty()) continue;
            SCOPED_TRACE(c.Name);
            ASSERT_LT(position, static_cast<std::size_t>(EntryCount));
            const CartridgeEntry& entry = Catalogue[position++];
            EXPECT_EQ(std::string(entry.Filename.View()), c.Name);
            EXPECT_EQ(std::string(entry.GameTitle.View()), color ? c.ColorTitle : c.PlainTitle);
            EXPECT_EQ(std::string(entry.SoftwareHouse.View()), color ? c.ColorHouse : c.PlainHouse);
        }
        EXPECT_EQ(static_cast<std::size_t>(EntryCount), position);
    }
    ColorCartridges = false;
}

// 300 in all, of both kinds, in search order; a folder of Color cartridges alone is one to scan.
TEST_F(ScanTest, WithColorBothKindsShareTheThreeHundredPlaces) {
    for (int i = 0; i < 150; ++i) {
        WriteCartridge(roms / ("A" + std::to_string(100 + i) + ".GBC"), {"A"}, ShortestReadable);
        WriteCartridge(roms / ("B" + std::to_string(100 + i) + ".GB"), {"B"}, ShortestReadable);
    }
    WriteCartridge(roms / "C100.GBC", {"C"}, ShortestReadable);
    ColorCartridges = true;
    ASSERT_FALSE(Scan().ExitCode);
    EXPECT_EQ(EntryCount, 300);
    EXPECT_EQ(Filename(0), "A100.GBC");
    EXPECT_EQ(Filename(150), "B100.GB");
    EXPECT_EQ(Filename(299), "B249.GB");
    EXPECT_EQ(std::string(StatusText[1].View()), "possible. The first 300 are shown!");

    TempDir colorOnly;
    WriteCartridge(colorOnly / "ONLY.GBC", {"ONLY"}, ShortestReadable);
    ScanIn(colorOnly.Path());
    ASSERT_FALSE(Scan().ExitCode);
    EXPECT_EQ(EntryCount, 1);
    ColorCartridges = false;
    EXPECT_EQ(Scan().ExitCode, ExitReport);
}

TEST_F(ScanTest, ReadsWriteProtectedFilesAndLeavesAccessModeTwo) {
    Add("LOCKED.GB", {"LOCKED", 0x01, 0xA4});
    // Access mode 2 asks for reading and writing, which this file refuses to an ordinary user. The
    // scan has to read it in another mode and still leave 2 behind.
    std::filesystem::permissions(roms / "LOCKED.GB", std::filesystem::perms::owner_read);
    ASSERT_FALSE(Scan().ExitCode);
    ASSERT_EQ(EntryCount, 1);
    EXPECT_EQ(Catalogue[0].SoftwareHouse, "Konami");
    EXPECT_EQ(FileMode(), 2);
}

TEST_F(ScanTest, EmptyRomDirScansTheCurrentDirectory) {
    Add("TETRIS.GB", {"TETRIS", 0x00, 0x01});
    RomDir.Clear();
    // With RomDir empty the scan has only the current directory to go by, so that has to be the
    // one holding the file.
    InDirectory inRoms(roms.Path());
    ASSERT_FALSE(Scan().ExitCode);
    ASSERT_EQ(EntryCount, 1);
    EXPECT_EQ(Filename(0), "TETRIS.GB");
    EXPECT_EQ(Catalogue[0].SoftwareHouse, "Nintendo");
}

// Files is the number written and Entries the number kept; they differ only beyond the maximum of
// 300.
struct CountCase {
    int Files;
    int Entries;
    std::string Line1;
    std::string Line2;
};

TEST_F(ScanTest, StatusTextReportsTheCountOrTheOverflow) {
    const std::vector<CountCase> cases = {
        {1, 1, "1 cartridge-files read.", ""},
        {300, 300, "300 cartridge-files read.", ""},
        {301, 300, "Non-Critical Error: The number of cartridge-files exceeded the maximum",
         "possible. The first 300 are shown!"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.Files);
        // A new directory for each case, because files of the case before would add to the count.
        TempDir directory;
        WriteGames(directory.Path(), c.Files);
        ScanIn(directory.Path());
        // The first two cases expect an empty second line, so this text shows that the scan clears
        // it itself.
        StatusText[1] = "left over";

        ASSERT_FALSE(Scan().ExitCode);
        EXPECT_EQ(EntryCount, c.Entries);
        EXPECT_EQ(std::string(StatusText[0].View()), c.Line1);
        EXPECT_EQ(std::string(StatusText[1].View()), c.Line2);
        // The first ones in search order are kept.
        EXPECT_EQ(Filename(0), GameName(1));
        // Of 301 files the last one kept is GAME300.GB, so the overflow drops the end of the
        // search order.
        EXPECT_EQ(Filename(EntryCount - 1), GameName(c.Entries));
    }
}

struct ProgressCase {
    int Files;
    std::string Row1;
};

// The dots number 1 plus the remainder of (files / 5) divided by 6: 29 files give 5 and so six
// dots, 30 give 6 and so one again. At 30 the five extra dots must also vanish from the row.
TEST_F(ScanTest, ProgressDotGrowsEveryFifthFileAndStartsAgainAfterFive) {
    const std::vector<ProgressCase> cases = {
        {1, "Collecting file data."},       {4, "Collecting file data."},
        {5, "Collecting file data.."},      {9, "Collecting file data.."},
        {10, "Collecting file data..."},    {25, "Collecting file data......"},
        {29, "Collecting file data......"}, {30, "Collecting file data."},
        {35, "Collecting file data.."},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.Files);
        TempDir directory;
        WriteGames(directory.Path(), c.Files);
        ScanIn(directory.Path());
        // The screen starts afresh for each case; otherwise dots from a longer line could remain
        // in row 1.
        StartConsole();
        ClearScreen();

        ASSERT_FALSE(Scan().ExitCode);
        EXPECT_EQ(ScreenRowText(1), c.Row1);
        EXPECT_EQ(ScreenRowText(2), "");
    }
}

TEST_F(ScanTest, FileTooShortForTheHeaderEndsTheRunWithError100) {
    // 331 is one byte short of the header's end, 0x134 + 16 = 324 stops right behind the title,
    // 100 stops before the title and 0 is an empty file. All four must give the same error.
    const std::vector<std::size_t> lengths = {331, 0x134 + 16, 100, 0};
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        TempDir directory;
        WriteCartridge(directory / "ALPHA.GB", {"ALPHA"});
        // The short file lies between two complete ones in search order, so the scan has already
        // read ALPHA.GB when it fails, and EntryCount must still be 0.
        WriteCartridge(directory / "MIDDLE.GB", {"MIDDLE"}, length);
        WriteCartridge(directory / "ZULU.GB", {"ZULU"});
        ScanIn(directory.Path());
        EntryCount = 0;

        const RunEnd end = Scan();
        ASSERT_TRUE(end.ExitCode);
        EXPECT_EQ(end.ExitCode, 100);
        EXPECT_EQ(end.Report, "Cartsel: error 100 (read past end of file) on '" + std::string(RomDir.View()) +
                                  "MIDDLE.GB'");
        EXPECT_EQ(EntryCount, 0);  // no partial catalogue
    }
}

// The search matches by name alone, so the scan meets the directory like a file and stops with
// error 5 instead of passing over it. ALPHA.GB, found before it, must not be counted either.
TEST_F(ScanTest, DirectoryNamedLikeACartridgeEndsTheRunWithItsError) {
    Add("ALPHA.GB", {"ALPHA"});
    std::filesystem::create_directory(roms / "X.GB");
    const RunEnd end = Scan();
    ASSERT_TRUE(end.ExitCode);
    EXPECT_EQ(end.ExitCode, 5);
    EXPECT_EQ(end.Report, "Cartsel: error 5 (access denied) on '" + std::string(RomDir.View()) + "X.GB'");
    EXPECT_EQ(EntryCount, 0);
}

// A missing directory is treated like one without a match: ScanCatalogue returns false, and Scan
// then calls FatalError as the driver would.
TEST_F(ScanTest, NothingToReadIsFatalErrorSix) {
    struct Case {
        std::string Name;
        bool MakeDirectory;
    };
    const std::vector<Case> cases = {{"no matching file", true}, {"no such directory", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir directory;
        WriteCartridge(directory / "POKEMON.GBC", {"POKEMON"});
        WriteCartridge(directory / "README.TXT", {"README"});
        ScanIn(c.MakeDirectory ? directory.Path() : directory / "MISSING");
        StartConsole();
        ClearScreen();

        const RunEnd end = Scan();
        ASSERT_TRUE(end.ExitCode);
        EXPECT_EQ(end.ExitCode, ExitReport);
        // Unlike errors 100 and 5, this one puts its message on the screen, so the report is
        // empty.
        EXPECT_TRUE(end.Report.empty());
        EXPECT_TRUE(ScreenShows("There aren't any cartridge-files (.gb) found in the current directory."));
    }
}

}  // namespace

namespace {

TEST(NumberToTextTest, DecimalDigitsWithoutPadding) {
    // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int,
    // and the minus sign would be applied only after the number.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {0, "0"},
        {1, "1"},
        {42, "42"},
        {300, "300"},
        {-7, "-7"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},  // 11 characters, the most the text holds
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(std::string(NumberToText(number).View()), text);
}

}  // namespace
