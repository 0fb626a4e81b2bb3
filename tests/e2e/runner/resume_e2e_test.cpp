// -Resume through the whole loop in a real terminal: cartgo, the real menu and a stand-in emulator that
// logs the title bytes of the cartridge it was given. After a game, and after a new start of the loop,
// the bar stands on the cartridge played last; without the flag it stands on the first.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/runner/runner_e2e.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FirstMessage = "30 cartridge-files read.";
constexpr int CartridgeCount = 30;
constexpr int TopListRow = 6;
constexpr int ExitFinish = 2;

// The terminal's number of a PC colour: the PC has blue 1 and red 4, ANSI red 1 and blue 4.
int AnsiColour(int pcColour) {
    constexpr std::array<int, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pcColour & 7] + (pcColour & 8);
}

std::string TwoDigits(int number) {
    return std::string(1, static_cast<char>('0' + number / 10)) + static_cast<char>('0' + number % 10);
}

// Thirty cartridges game00.gb to game29.gb whose titles TITLE00 to TITLE29 only their bytes tell.
class ResumeLoop : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(bin);
        fs::create_directories(roms);
        CopyLoopPrograms(BuildDirectory, bin);
        fs::copy_file(StandIn, roms / "gb97.exe");
        for (int i = 0; i < CartridgeCount; ++i)
            WriteCartridge(roms / ("game" + TwoDigits(i) + ".gb"), {"TITLE" + TwoDigits(i), 0x00, 0x00});
    }

    TmuxOptions Options() const {
        TmuxOptions options;
        options.Directory = roms;
        // The user's own cartgo.conf stays out: the folder holds one only where a test writes it.
        options.Environment = {{"RUNNER_LOG", (dir / "log").string()},
                               {"RUNNER_TITLES", "1"},
                               {"XDG_CONFIG_HOME", (dir / "config").string()}};
        return options;
    }

    std::unique_ptr<TmuxSession> StartLoop(const std::vector<std::string>& words) const {
        std::vector<std::string> command = {(bin / "cartgo").string()};
        command.insert(command.end(), words.begin(), words.end());
        return std::make_unique<TmuxSession>(command, Options());
    }

    // The titles the emulator was given, one per game, in order.
    std::vector<std::string> PlayedTitles() const {
        std::vector<std::string> titles;
        if (!dir.Exists("log")) return titles;
        for (const std::string& line : CompleteLines(dir.Read("log"))) {
            const std::size_t open = line.find(" <");
            titles.push_back(open == std::string::npos ? line
                                                       : line.substr(open + 2, line.find('>') - open - 2));
        }
        return titles;
    }

    bool WaitForGames(std::size_t count) const {
        return Eventually([&] { return PlayedTitles().size() >= count; });
    }

    // A visit of the menu has drawn its first screen, the count message still on it: the bar stands on
    // the top row, on the cartridge named, with the one after it below. The screen of the visit before
    // never shows the message with another bar, as any key that moves the bar clears the message.
    static void ExpectBarOnTopRow(const TmuxSession& session, int cartridge) {
        ASSERT_TRUE(session.WaitForKeyWait()) << session.Capture();
        const std::string name = "GAME" + TwoDigits(cartridge) + ".GB";
        const std::string next =
            cartridge + 1 < CartridgeCount ? "GAME" + TwoDigits(cartridge + 1) + ".GB" : "";
        const auto shown = [&] {
            if (session.Capture().find(FirstMessage) == std::string::npos) return false;
            if (session.Row(TopListRow).find(name) == std::string::npos) return false;
            if (session.Row(TopListRow + 1).find(next) == std::string::npos) return false;
            const PaneCells cells = session.Cells();
            if (cells.size() <= TopListRow || cells[TopListRow - 1].size() <= 10 ||
                cells[TopListRow].size() <= 10)
                return false;
            // The bar yellow on light grey, the row below white on blue.
            return cells[TopListRow - 1][10].Foreground == AnsiColour(14) &&
                   cells[TopListRow - 1][10].Background == AnsiColour(7) &&
                   cells[TopListRow][10].Background == AnsiColour(1);
        };
        EXPECT_TRUE(Eventually(shown)) << "the bar on " << name << ":\n" << session.Capture();
    }

    void Configure(const std::string& text) const { dir.Write("config/cartavo/cartgo.conf", text); }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path roms = dir / "roms";
};

TEST_F(ResumeLoop, AfterAGameAndAfterANewStartTheBarStandsOnTheCartridgePlayedLast) {
    {
        auto session = StartLoop({"-Resume"});
        ExpectBarOnTopRow(*session, 0);
        // Past the first page: a page down puts entry 12 under the bar, three rows more entry 15.
        session->SendKeys({"NPage", "Down", "Down", "Down", "Enter"});
        ASSERT_TRUE(WaitForGames(1)) << session->Capture();
        ExpectBarOnTopRow(*session, 15);
        session->SendKeys({"Enter"});
        ASSERT_TRUE(WaitForGames(2)) << session->Capture();
        ExpectBarOnTopRow(*session, 15);
        session->SendKeys({"Escape"});
        EXPECT_EQ(session->WaitForExit(), ExitFinish) << session->Capture();
    }
    EXPECT_EQ(PlayedTitles(), (std::vector<std::string>{"TITLE15", "TITLE15"}));

    auto again = StartLoop({"-Resume"});
    ExpectBarOnTopRow(*again, 15);
    again->SendKeys({"Down", "Enter"});
    ASSERT_TRUE(WaitForGames(3)) << again->Capture();
    ExpectBarOnTopRow(*again, 16);
    again->SendKeys({"Escape"});
    EXPECT_EQ(again->WaitForExit(), ExitFinish) << again->Capture();
    EXPECT_EQ(PlayedTitles(), (std::vector<std::string>{"TITLE15", "TITLE15", "TITLE16"}));
}

TEST_F(ResumeLoop, WithoutTheFlagTheBarStandsOnTheFirstCartridgeAfterEveryGame) {
    {
        auto session = StartLoop({});
        ExpectBarOnTopRow(*session, 0);
        session->SendKeys({"NPage", "Down", "Down", "Down", "Enter"});
        ASSERT_TRUE(WaitForGames(1)) << session->Capture();
        ExpectBarOnTopRow(*session, 0);
        session->SendKeys({"Escape"});
        EXPECT_EQ(session->WaitForExit(), ExitFinish) << session->Capture();
    }
    EXPECT_EQ(PlayedTitles(), (std::vector<std::string>{"TITLE15"}));
    // The launch file stays: a loop started with the flag later still finds the game.
    auto later = StartLoop({"-Resume"});
    ExpectBarOnTopRow(*later, 15);
    later->SendKeys({"Escape"});
    EXPECT_EQ(later->WaitForExit(), ExitFinish) << later->Capture();
}

TEST_F(ResumeLoop, TheFlagFromTheConfigurationFileGivesTheSame) {
    // The emulator is named only in the file, behind the flag, where the menu's search for a value would
    // end: without it the loop would stop on the screen for a missing GB97.Exe.
    fs::remove(roms / "gb97.exe");
    const fs::path emulator = dir / "emulators" / "stand-in";
    fs::create_directories(emulator.parent_path());
    fs::copy_file(StandIn, emulator);
    Configure("-Resume\n-Emu:" + emulator.string() + "\n");
    {
        auto session = StartLoop({});
        ExpectBarOnTopRow(*session, 0);
        session->SendKeys({"NPage", "Down", "Down", "Down", "Enter"});
        ASSERT_TRUE(WaitForGames(1)) << session->Capture();
        ExpectBarOnTopRow(*session, 15);
        session->SendKeys({"Escape"});
        EXPECT_EQ(session->WaitForExit(), ExitFinish) << session->Capture();
    }
    {
        auto again = StartLoop({});
        ExpectBarOnTopRow(*again, 15);
        again->SendKeys({"Down", "Enter"});
        ASSERT_TRUE(WaitForGames(2)) << again->Capture();
        ExpectBarOnTopRow(*again, 16);
        again->SendKeys({"Escape"});
        EXPECT_EQ(again->WaitForExit(), ExitFinish) << again->Capture();
    }
    EXPECT_EQ(PlayedTitles(), (std::vector<std::string>{"TITLE15", "TITLE16"}));

    // The flag typed, the emulator configured: the configured value still reaches the menu's search.
    Configure("-Emu:" + emulator.string() + "\n");
    auto typed = StartLoop({"-Resume"});
    ExpectBarOnTopRow(*typed, 16);
    typed->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForGames(3)) << typed->Capture();
    ExpectBarOnTopRow(*typed, 16);
    typed->SendKeys({"Escape"});
    EXPECT_EQ(typed->WaitForExit(), ExitFinish) << typed->Capture();
    EXPECT_EQ(PlayedTitles(), (std::vector<std::string>{"TITLE15", "TITLE16", "TITLE16"}));
}

// Near the end of the list the cartridge played last shows on its row of the full last page: no row stays
// empty while the cartridges above it are hidden.
TEST_F(ResumeLoop, NearTheEndTheBarStandsOnItsRowOfTheFullLastPage) {
    auto session = StartLoop({"-Resume"});
    ExpectBarOnTopRow(*session, 0);
    session->SendKeys({"End", "Up", "Up", "Enter"});
    ASSERT_TRUE(WaitForGames(1)) << session->Capture();
    ASSERT_TRUE(session->WaitForKeyWait()) << session->Capture();
    const int barRow = TopListRow + 27 - 18;
    const auto shown = [&] {
        if (session->Capture().find(FirstMessage) == std::string::npos) return false;
        for (int row = TopListRow; row < TopListRow + 12; ++row) {
            if (session->Row(row).find("GAME" + TwoDigits(18 + row - TopListRow) + ".GB") ==
                std::string::npos)
                return false;
        }
        const PaneCells cells = session->Cells();
        if (cells.size() < static_cast<std::size_t>(barRow) || cells[barRow - 1].size() <= 10) return false;
        return cells[barRow - 1][10].Background == AnsiColour(7) &&
               cells[TopListRow - 1][10].Background == AnsiColour(1);
    };
    EXPECT_TRUE(Eventually(shown)) << session->Capture();
    session->SendKeys({"Escape"});
    EXPECT_EQ(session->WaitForExit(), ExitFinish) << session->Capture();
    EXPECT_EQ(PlayedTitles(), (std::vector<std::string>{"TITLE27"}));
}

}  // namespace
