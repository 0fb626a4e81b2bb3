// The browser in the real program on a real terminal: the list, the bar, choosing, leaving, delete, rename.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CartselBuilt = CARTAVO_CARTSEL;

// The terminal's number of a PC colour: the PC has blue 1 and red 4, ANSI red 1 and blue 4.
int AnsiColour(int pcColour) {
    constexpr std::array<int, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pcColour & 7] + (pcColour & 8);
}

// A cartridge image just past its header, licensee bytes 0x01 and 0x33.
std::string Cartridge(const std::string& title) {
    return CartridgeImage({title}, 0x150);
}

// A directory with the emulator, the cartridges and a copy of the program whose loop batch file is in
// place, so every test has its own CARTGO.BAT and TmpBatch.Bat.
class BrowserEndToEnd : public testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        dir_.Write("GB97.Exe", "emulator");
        fs::create_directories(dir_ / "bin");
        fs::copy_file(CartselBuilt, program_);
        // The first start writes the loop batch file beside the program and ends.
        TmuxSession first({program_.string()}, Options());
        ASSERT_EQ(first.WaitForExit(), ExitReport) << first.Capture();
        ASSERT_TRUE(fs::exists(dir_ / "bin" / "CARTGO.BAT"));
    }

    TmuxOptions Options() const {
        TmuxOptions options;
        options.Directory = dir_.Path();
        return options;
    }

    void AddCartridge(const std::string& name, const std::string& title) {
        dir_.Write(name, Cartridge(title));
    }

    void AddThreeCartridges() {
        AddCartridge("alpha.gb", "ALPHA");
        AddCartridge("tetris.gb", "TETRIS");
        AddCartridge("zelda.gb", "ZELDA");
    }

    std::unique_ptr<TmuxSession> Start() {
        auto session = std::make_unique<TmuxSession>(std::vector<std::string>{program_.string()}, Options());
        EXPECT_TRUE(session->WaitForText("cartridge-files read.")) << session->Capture();
        return session;
    }

    // Polls until the bar (yellow on light grey) stands on the row.
    static bool WaitForBar(const TmuxSession& session, int row) {
        return Eventually([&] {
            const PaneCells cells = session.Cells();
            const auto rows = static_cast<std::size_t>(row);
            return cells.size() >= rows && cells[rows - 1].size() > 10 &&
                   cells[rows - 1][10].Background == AnsiColour(7);
        });
    }

    static void ExpectCleanEnd(const TmuxSession& session, int exitCode) {
        EXPECT_EQ(session.WaitForExit(), exitCode) << session.Capture();
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    }

    TempDir dir_;
    fs::path program_ = dir_ / "bin" / "cartsel";
};

TEST_F(BrowserEndToEnd, MainScreenShowsTheListInItsColours) {
    AddThreeCartridges();
    auto session = Start();
    EXPECT_NE(session->Row(6).find("ALPHA.GB"), std::string::npos) << session->Capture();
    EXPECT_NE(session->Row(6).find("Alpha"), std::string::npos);
    EXPECT_NE(session->Row(7).find("TETRIS.GB"), std::string::npos);
    EXPECT_NE(session->Row(8).find("ZELDA.GB"), std::string::npos);
    EXPECT_NE(session->Row(21).find("3 cartridge-files read."), std::string::npos);
    EXPECT_NE(session->Row(25).find("Esc Exit  Enter Play  Ctrl+S Sort"), std::string::npos);

    const PaneCells cells = session->Cells();
    ASSERT_GE(cells.size(), 21u);
    EXPECT_EQ(cells[5][10].Foreground, AnsiColour(14));  // the bar: yellow on light grey
    EXPECT_EQ(cells[5][10].Background, AnsiColour(7));
    EXPECT_EQ(cells[6][10].Foreground, AnsiColour(15));  // other rows: white on blue
    EXPECT_EQ(cells[6][10].Background, AnsiColour(1));
    EXPECT_EQ(cells[20][29].Background, AnsiColour(3));  // the message line on cyan

    session->SendKeys({"Escape"});
    ExpectCleanEnd(*session, ExitFinish);
}

TEST_F(BrowserEndToEnd, BarMovesAndEnterStartsTheChosenCartridge) {
    for (int i = 0; i < 14; ++i)
        AddCartridge("game" + std::to_string(10 + i) + ".gb", "GAME");
    AddCartridge("tetris.gb", "TETRIS");
    AddCartridge("zelda.gb", "ZELDA");
    auto session = Start();

    session->SendKeys({"Down"});
    EXPECT_TRUE(WaitForBar(*session, 7)) << session->Capture();
    session->SendKeys({"End"});
    EXPECT_TRUE(WaitForBar(*session, 17)) << session->Capture();
    EXPECT_NE(session->Row(17).find("ZELDA.GB"), std::string::npos);
    session->SendLiteral("t");
    EXPECT_TRUE(WaitForBar(*session, 6)) << session->Capture();
    EXPECT_NE(session->Row(6).find("TETRIS.GB"), std::string::npos) << session->Capture();
    EXPECT_NE(session->Row(7).find("ZELDA.GB"), std::string::npos);
    EXPECT_EQ(session->Row(8).find("GAME"), std::string::npos);

    session->SendKeys({"Enter"});
    ExpectCleanEnd(*session, ExitPlay);
    const std::string batch = dir_.Read("TmpBatch.Bat");
    EXPECT_NE(batch.find("GB97.Exe TETRIS.GB\r\n"), std::string::npos) << batch;
}

TEST_F(BrowserEndToEnd, EscF10AndAltXLeaveWithoutALaunchBatch) {
    AddThreeCartridges();
    for (const char* key : {"Escape", "F10", "M-x"}) {
        SCOPED_TRACE(key);
        auto session = Start();
        session->SendKeys({key});
        ExpectCleanEnd(*session, ExitFinish);
        EXPECT_FALSE(dir_.Exists("TmpBatch.Bat"));
    }
}

TEST_F(BrowserEndToEnd, DeleteAndRenameChangeTheFiles) {
    AddThreeCartridges();
    auto session = Start();

    // A key that arrives while the list is redrawn is dropped, as on the PC: one key at a time.
    session->SendKeys({"Down"});
    ASSERT_TRUE(WaitForBar(*session, 7)) << session->Capture();
    session->SendKeys({"C-d"});
    ASSERT_TRUE(session->WaitForText("Are you (very) sure? : N")) << session->Capture();
    session->SendLiteral("y");
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitForText("File 'TETRIS.GB' deleted")) << session->Capture();
    // The same redraw marks the entry; its row may reach the pane a moment after the message.
    EXPECT_TRUE(session->WaitForText("-{ Deleted }-")) << session->Capture();
    EXPECT_NE(session->Row(7).find("-{ Deleted }-"), std::string::npos);
    EXPECT_FALSE(dir_.Exists("tetris.gb"));

    session->SendKeys({"Up"});
    ASSERT_TRUE(WaitForBar(*session, 6)) << session->Capture();
    session->SendKeys({"C-r"});
    ASSERT_TRUE(session->WaitForText("Rename the file 'ALPHA.GB'")) << session->Capture();
    session->SendLiteral("puzzle2");
    session->SendKeys({"Enter"});
    ASSERT_TRUE(session->WaitForText("File 'ALPHA.GB' renamed to 'PUZZLE2.GB'")) << session->Capture();
    EXPECT_TRUE(dir_.Exists("PUZZLE2.GB"));
    EXPECT_FALSE(dir_.Exists("alpha.gb"));
    EXPECT_EQ(dir_.Read("PUZZLE2.GB"), Cartridge("ALPHA"));

    session->SendKeys({"Escape"});
    ExpectCleanEnd(*session, ExitFinish);
}

TEST_F(BrowserEndToEnd, RenameOntoAnExistingNameEndsWithError5AndKeepsBothFiles) {
    AddThreeCartridges();
    auto session = Start();
    session->SendKeys({"C-r"});
    ASSERT_TRUE(session->WaitForText("Rename the file 'ALPHA.GB'")) << session->Capture();
    session->SendLiteral("Zelda");
    session->SendKeys({"Enter"});
    ExpectCleanEnd(*session, 5);
    EXPECT_NE(session->Capture().find("Cartsel: error 5"), std::string::npos) << session->Capture();
    EXPECT_EQ(dir_.Read("alpha.gb"), Cartridge("ALPHA"));
    EXPECT_EQ(dir_.Read("zelda.gb"), Cartridge("ZELDA"));
}

}  // namespace
