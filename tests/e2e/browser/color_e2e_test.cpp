// -Color in the real program on a real terminal: a folder of *.gb, *.GB, *.gbc and long-named Color
// cartridges, shown as today without the flag and with their names, titles and makers with it; rename,
// delete, launch and -Resume on Color cartridges.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CartselBuilt = CARTAVO_CARTSEL;
constexpr const char* LongColorName = "Super Mario Bros Deluxe.gbc";

// The characters of a field: columns first to first + width - 1 of a row, both 1-based.
std::string Field(const PaneCells& cells, int row, int first, int width) {
    std::string text;
    const auto& cellsOfRow = cells.at(static_cast<std::size_t>(row - 1));
    for (int column = first; column < first + width; ++column) {
        const auto index = static_cast<std::size_t>(column - 1);
        text += index < cellsOfRow.size() && !cellsOfRow[index].Glyph.empty() ? cellsOfRow[index].Glyph : " ";
    }
    return text;
}

std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

class ColorEndToEnd : public testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        for (const fs::path& folder : {dir_.Path(), dir_ / "plain"}) {
            fs::create_directories(folder / "bin");
            fs::copy_file(CartselBuilt, folder / "bin" / "cartsel");
            TmuxSession first({(folder / "bin" / "cartsel").string()}, Options(folder));
            ASSERT_EQ(first.WaitForExit(), ExitReport) << first.Capture();
        }
        dir_.Write("GB97.Exe", "emulator");
        dir_.Write("plain/GB97.Exe", "emulator");
        // The cartridges of today, in the folder of the mixed collection and alone in plain/.
        for (const fs::path& folder : {dir_.Path(), dir_ / "plain"}) {
            WriteCartridge(folder / "alpha.gb", {"ALPHA", 0x01, 0x33, 0x00, "31"});
            WriteCartridge(folder / "ZELDA.GB", {"ZELDA", 0x01, 0x01});
        }
        WriteCartridge(dir_ / "pokemon.gbc", {"POKEMON YELLOW", 0x01, 0x33, 0x80, "01"});
        WriteCartridge(dir_ / LongColorName, {"SUPERMARIODELUX", 0x01, 0x33, 0xC0, "52"});
        WriteCartridge(dir_ / "konami.gbc", {"KONAMIGB", 0x01, 0xA4, 0x80, ""});
        WriteCartridge(dir_ / "unknown.gbc", {"NOBODY", 0x00, 0x33, 0xC0, "Q7"});
        WriteCartridge(dir_ / "advance.gba", {"ADVANCE"});
    }

    static TmuxOptions Options(const fs::path& folder) {
        TmuxOptions options;
        options.Directory = folder;
        return options;
    }

    std::unique_ptr<TmuxSession> Start(const fs::path& folder, const std::vector<std::string>& words) {
        std::vector<std::string> command = {(folder / "bin" / "cartsel").string()};
        command.insert(command.end(), words.begin(), words.end());
        auto session = std::make_unique<TmuxSession>(command, Options(folder));
        EXPECT_TRUE(session->WaitForText("cartridge-files read.")) << session->Capture();
        EXPECT_TRUE(session->WaitForKeyWait()) << session->Capture();
        return session;
    }

    // The alias of the long-named Color cartridge as its row shows it: "SUPE~" and three digits, ".GBC".
    static std::string LongAlias(const TmuxSession& session) {
        std::string row = Field(session.Cells(), 9, 11, 12);
        EXPECT_TRUE(std::regex_match(row, std::regex("SUPE~[0-9A-Z]{3}\\.GBC"))) << row;
        return row;
    }

    static void ExpectCleanEnd(const TmuxSession& session, int exitCode) {
        EXPECT_EQ(session.WaitForExit(), exitCode) << session.Capture();
    }

    TempDir dir_;
};

// Without the flag the mixed folder looks exactly as a folder of its *.gb cartridges alone.
TEST_F(ColorEndToEnd, WithoutTheFlagTheScreenIsTodays) {
    auto plain = Start(dir_ / "plain", {});
    const std::string today = plain->Capture();
    plain->SendKeys({"Escape"});
    ExpectCleanEnd(*plain, ExitFinish);

    auto mixed = Start(dir_.Path(), {});
    EXPECT_EQ(mixed->Capture(), today);
    EXPECT_NE(today.find("2 cartridge-files read."), std::string::npos) << today;
    mixed->SendKeys({"Escape"});
    ExpectCleanEnd(*mixed, ExitFinish);
}

struct ShownRow {
    int Row;
    std::string Filename;  // columns 11-22; "" for the alias of the long name
    std::string Title;     // columns 26-41
    std::string House;     // columns 46-70
};

TEST_F(ColorEndToEnd, WithTheFlagColorCartridgesShowTheirNamesTitlesAndMakers) {
    auto session = Start(dir_.Path(), {"-color"});
    const PaneCells cells = session->Cells();
    const std::vector<ShownRow> rows = {
        {6, "ALPHA.GB", "Alpha", "Nintendo"},  // 0x33, and "31" in the new licensee code
        {7, "KONAMI.GBC", "Konamigb", "Konami"},  {8, "POKEMON.GBC", "Pokemon Yellow", "Nintendo R&D1"},
        {9, "", "Supermariodelux", "Activision"}, {10, "UNKNOWN.GBC", "Nobody", "-= Unknown =-"},
        {11, "ZELDA.GB", "Zelda", "Nintendo"},
    };
    for (const ShownRow& row : rows) {
        SCOPED_TRACE(row.Row);
        if (!row.Filename.empty()) {
            EXPECT_EQ(Field(cells, row.Row, 11, 12), Padded(row.Filename, 12));
        }
        // The Color flag byte shows nowhere: the rest of the title field is blank.
        EXPECT_EQ(Field(cells, row.Row, 26, 16), Padded(row.Title, 16));
        EXPECT_EQ(Field(cells, row.Row, 46, 25), Padded(row.House, 25));
    }
    LongAlias(*session);
    EXPECT_EQ(Field(cells, 12, 11, 12), std::string(12, ' '));
    EXPECT_NE(session->Row(21).find("6 cartridge-files read."), std::string::npos) << session->Capture();
    session->SendKeys({"Escape"});
    ExpectCleanEnd(*session, ExitFinish);
}

TEST_F(ColorEndToEnd, RenameKeepsTheColorExtensionAndEnterLaunchesTheAlias) {
    const std::string pokemon = dir_.Read("pokemon.gbc");
    auto session = Start(dir_.Path(), {"-Color"});
    const std::string alias = LongAlias(*session);
    session->SendKeys({"Down", "Down", "C-r"});
    ASSERT_TRUE(session->WaitForText("Rename the file 'POKEMON.GBC'")) << session->Capture();
    // The input field lies over the eight X of "into :  XXXXXXXX.GBC".
    EXPECT_TRUE(session->WaitForText("into :          .GBC ")) << session->Capture();
    session->SendLiteral("pkyellow");
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitForText("File 'POKEMON.GBC' renamed to 'PKYELLOW.GBC'")) << session->Capture();
    EXPECT_EQ(dir_.Read("PKYELLOW.GBC"), pokemon);
    EXPECT_FALSE(dir_.Exists("pokemon.gbc"));
    // A cartridge of today keeps ".GB" beside the Color ones.
    session->SendKeys({"Home", "C-r"});
    ASSERT_TRUE(session->WaitForText("Rename the file 'ALPHA.GB'")) << session->Capture();
    EXPECT_TRUE(session->WaitForText("into :          .GB ")) << session->Capture();
    session->SendKeys({"Escape"});
    ASSERT_TRUE(session->WaitForText("Rename Aborted")) << session->Capture();

    // The list sorted again: ALPHA, KONAMI, PKYELLOW, the alias; Enter on the alias launches it.
    session->SendKeys({"Down", "Down", "Down", "Enter"});
    ExpectCleanEnd(*session, ExitPlay);
    EXPECT_EQ(dir_.Read("TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe " + alias + "\r\n");
}

TEST_F(ColorEndToEnd, ResumeFindsAColorCartridgeAndDeleteRemovesItsFile) {
    {
        auto first = Start(dir_.Path(), {"-Color"});
        first->SendKeys({"Down", "Enter"});
        ExpectCleanEnd(*first, ExitPlay);
        EXPECT_EQ(dir_.Read("TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe KONAMI.GBC\r\n");
    }
    auto session = Start(dir_.Path(), {"-Color", "-Resume"});
    // Six cartridges fit: the list shows from the first, with the bar on KONAMI.GBC's row.
    session->SendKeys({"C-d"});
    ASSERT_TRUE(session->WaitForText("This will permanently lose the file 'KONAMI.GBC'"))
        << session->Capture();
    session->SendLiteral("y");
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitForText("File 'KONAMI.GBC' deleted")) << session->Capture();
    EXPECT_EQ(SortedNames(dir_.Path()),
              (std::vector<std::string>{"GB97.Exe", LongColorName, "TmpBatch.Bat", "ZELDA.GB", "advance.gba",
                                        "alpha.gb", "bin", "plain", "pokemon.gbc", "unknown.gbc"}));
    session->SendKeys({"Escape"});
    ExpectCleanEnd(*session, ExitFinish);
}

}  // namespace
