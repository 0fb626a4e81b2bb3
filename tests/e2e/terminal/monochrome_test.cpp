// The menu on terminals without colours, and on terminals with too few colour pairs for them: what the
// colours tell shows through reverse, bold and underline.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "browser/browser.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
constexpr std::string_view BrowserShown = "cartridge-files read.";
constexpr int Cartridges = ListRowCapacity + 1;  // the bar reaches every row of the list and scrolls once
constexpr int LastListRow = FirstListRow + ListRowCapacity - 1;
constexpr int HelpBarRow = 25;

// Terminals of our own: the colours of xterm's entries, but only eight colour pairs, as hpterm-color, qnx
// and wy350 have them.
constexpr std::string_view FewPairsEntries =
    "cartavo-16c-8p|16 colours but 8 colour pairs, pairs#8, use=xterm-16color,\n"
    "cartavo-8c-8p|8 colours but 8 colour pairs, pairs#8, use=xterm-color,\n";

// A cell's look as one letter: plain '.', bold 'b', underlined 'u', both 'v'; in reverse video the same
// in upper case ('-' for reverse alone, 'B', 'U', 'V').
char Look(const PaneCell& cell) {
    if (cell.Reverse) {
        if (cell.Bold) return cell.Underline ? 'V' : 'B';
        return cell.Underline ? 'U' : '-';
    }
    if (cell.Bold) return cell.Underline ? 'v' : 'b';
    return cell.Underline ? 'u' : '.';
}

// The looks of the screen, 25 rows of 80 letters, each row's trailing blanks included.
std::vector<std::string> Looks(const TmuxSession& session) {
    std::vector<std::string> looks(25, std::string(80, '?'));
    const PaneCells cells =
        ParseEscapedCapture(session.Tmux({"capture-pane", "-p", "-e", "-N", "-t", session.Target()}));
    for (std::size_t row = 0; row < cells.size() && row < looks.size(); ++row) {
        for (std::size_t column = 0; column < cells[row].size() && column < 80; ++column)
            looks[row][column] = Look(cells[row][column]);
    }
    return looks;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows)
        text += row + "\n";
    return text;
}

class MonochromeTest : public ::testing::TestWithParam<std::string> {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(dir_ / "bin");
        for (const char* name : {"cartsel", "CARTGO.BAT"})
            fs::copy_file(BuildDirectory / name, dir_ / "bin" / name);
        dir_.Write("work/gb97.exe", "emulator");
        for (int i = 0; i < Cartridges; ++i) {
            const std::string title = "GAME" + std::string(1, static_cast<char>('A' + i));
            dir_.Write("work/game" + std::string(1, static_cast<char>('a' + i)) + ".gb",
                       CartridgeImage({title, 0x00, 0x00}));
        }
        dir_.Write("terminfo.src", FewPairsEntries);
        const std::string tic = "tic -x -o '" + (dir_ / "terminfo").string() + "' '" +
                                (dir_ / "terminfo.src").string() + "' 2>/dev/null";
        fs::create_directories(dir_ / "terminfo");
        if (GetParam().starts_with("cartavo-") && std::system(tic.c_str()) != 0)
            GTEST_SKIP() << "tic (ncurses-bin) could not compile the test's terminfo entries";
    }

    std::unique_ptr<TmuxSession> StartMenu() {
        TmuxOptions options;
        options.Directory = dir_ / "work";
        options.Term = GetParam();
        options.Environment.emplace_back("TERMINFO", (dir_ / "terminfo").string());
        auto session = std::make_unique<TmuxSession>(std::vector<std::string>{Program()}, options);
        EXPECT_TRUE(session->WaitForText(BrowserShown)) << session->Capture();
        EXPECT_TRUE(session->WaitForKeyWait());
        return session;
    }

    // Waits until the screen's looks are the picture; the picture shown last when they do not become it.
    static std::string LooksSoon(const TmuxSession& session, const std::string& expected) {
        std::string shown;
        Eventually(
            [&] {
                shown = Joined(Looks(session));
                return shown == expected;
            },
            std::chrono::seconds(3));
        return shown;
    }

    std::string Program() const { return (dir_ / "bin" / "cartsel").string(); }

    TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Terminals, MonochromeTest,
                         ::testing::Values("vt100", "xterm-mono", "cartavo-16c-8p", "cartavo-8c-8p"),
                         [](const auto& instance) { return TermAsName(instance.param); });

// The title box (blue on green) underlined, the list (white and light cyan on blue) bold, the bar (yellow
// on light grey) reverse and bold, the message box (yellow frame, black text on cyan) bold and plain, the
// help bar (light grey) reverse with its keys (blue) underlined; the background and the shadows plain.
const std::string MainScreen = R"(
..uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu..
..uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu..
..uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu..
................................................................................
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbBBBBBBBBBBBbbbbBBBBBBBBBBBBBBBBbbbbBBBBBBBBBBBBBBBBBBBBBBBBBbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
................................................................................
...bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...
...bb.......................................................................b...
...bb.......................................................................b...
...bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...
................................................................................
-UUUU------UUUUUU------UUUUUUU------UUUUUUUUUUUUUUUUU----------UUUU-------------
)";

// The help bar of the file keys; the rest as before.
const std::string FileKeysHelpBar = R"(
-UUUU------UUUUUUU--------UUUUUUU--------UUUU-----------------------------------
)";

// The rename dialog: the input field (black on light grey) reverse in the plain message box, "into :
// ________.GB"; the help bar of the rename.
const std::string RenameDialog = R"(
..uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu..
..uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu..
..uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu..
................................................................................
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbBBBBBBBBBBBbbbbBBBBBBBBBBBBBBBBbbbbBBBBBBBBBBBBBBBBBBBBBBBBBbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
........bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb........
................................................................................
...bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...
...bb.......................................................................b...
...bb................................--------...............................b...
...bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb...
................................................................................
-UUUUUUUUUUUUUUUUUU--------------UUUUU----------------UUUUUU--------------------
)";

// The picture of the main screen with its help bar row (25) replaced.
std::string WithHelpBar(const std::string& screen, const std::string& helpBar) {
    return screen.substr(0, screen.size() - 81) + helpBar.substr(1);
}

TEST_P(MonochromeTest, TheMainScreenShowsItsPartsApart) {
    auto menu = StartMenu();
    EXPECT_EQ(LooksSoon(*menu, MainScreen.substr(1)), MainScreen.substr(1)) << menu->Capture();
}

TEST_P(MonochromeTest, TheFileKeysHelpBarShowsItsKeysApart) {
    auto menu = StartMenu();
    menu->SendKeys({"Tab"});
    ASSERT_TRUE(menu->WaitForText("Ctrl+R Rename")) << menu->Capture();
    const std::string expected = WithHelpBar(MainScreen, FileKeysHelpBar).substr(1);
    EXPECT_EQ(LooksSoon(*menu, expected), expected) << menu->Capture();
}

TEST_P(MonochromeTest, TheRenameDialogShowsTheMessageBoxAndTheFieldApartFromTheList) {
    auto menu = StartMenu();
    menu->SendKeys({"C-r"});
    ASSERT_TRUE(menu->WaitForKeyWait());
    ASSERT_TRUE(menu->WaitForText("Abort Rename")) << menu->Capture();
    EXPECT_EQ(LooksSoon(*menu, RenameDialog.substr(1)), RenameDialog.substr(1)) << menu->Capture();
}

// The bar's row against every other row of the list, wherever Down and Up move it: no cell of its fields
// looks like the same cell of another row.
TEST_P(MonochromeTest, TheBarStandsOutFromEveryOtherListRowWhereverItGoes) {
    auto menu = StartMenu();
    std::vector<std::pair<std::string, int>> moves;  // the key, and the bar's row after it
    for (int row = FirstListRow + 1; row <= LastListRow; ++row)
        moves.emplace_back("Down", row);
    moves.emplace_back("Down", LastListRow);  // the list scrolls under the bar
    for (int row = LastListRow - 1; row >= FirstListRow; --row)
        moves.emplace_back("Up", row);
    moves.emplace_back("Up", FirstListRow);
    std::vector<int> fieldColumns;
    for (const auto& [first, width] : {std::pair{FilenameColumn, FilenameWidth},
                                       {GameTitleColumn, GameTitleWidth},
                                       {SoftwareHouseColumn, SoftwareHouseWidth}}) {
        for (int column = first; column < first + width; ++column)
            fieldColumns.push_back(column);
    }
    int step = 0;
    for (const auto& move : moves) {
        const std::string& key = move.first;
        const int barRow = move.second;
        SCOPED_TRACE("after " + std::to_string(++step) + " moves, the bar on row " + std::to_string(barRow));
        menu->SendKeys({key});
        ASSERT_TRUE(menu->WaitForKeyWait());
        std::vector<std::string> looks;
        // The pane takes in a moment later what the menu drew; the bar's row shows it.
        Eventually([&] {
            looks = Looks(*menu);
            const int neighbour = barRow == FirstListRow ? barRow + 1 : barRow - 1;
            const auto column = static_cast<std::size_t>(FilenameColumn - 1);
            return looks[static_cast<std::size_t>(barRow - 1)][column] !=
                   looks[static_cast<std::size_t>(neighbour - 1)][column];
        });
        for (int row = FirstListRow; row <= LastListRow; ++row) {
            if (row == barRow) continue;
            for (int column : fieldColumns) {
                const char barLook =
                    looks[static_cast<std::size_t>(barRow - 1)][static_cast<std::size_t>(column - 1)];
                const char rowLook =
                    looks[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
                EXPECT_NE(barLook, rowLook) << "row " << row << ", column " << column << "\n"
                                            << Joined(looks);
            }
        }
    }
}

// Where a help bar's keys and words stand (the key with its trailing space): no key cell looks like a
// word cell.
struct HelpItem {
    int KeyFirst;
    int KeyLast;
    int WordFirst;
    int WordLast;
};
const std::vector<HelpItem> NavigationKeys = {
    {2, 5, 6, 9}, {12, 17, 18, 21}, {24, 30, 31, 34}, {37, 53, 54, 61}, {64, 67, 68, 78}};
const std::vector<HelpItem> FileKeys = {{2, 5, 6, 9}, {12, 18, 19, 24}, {27, 33, 34, 39}, {42, 45, 46, 56}};

void ExpectKeysApartFromWords(const std::string& helpBar, const std::vector<HelpItem>& items) {
    ASSERT_EQ(helpBar.size(), 80u);
    for (const HelpItem& keyItem : items) {
        for (const HelpItem& wordItem : items) {
            for (int key = keyItem.KeyFirst; key <= keyItem.KeyLast; ++key) {
                for (int word = wordItem.WordFirst; word <= wordItem.WordLast; ++word) {
                    ASSERT_NE(helpBar[static_cast<std::size_t>(key - 1)],
                              helpBar[static_cast<std::size_t>(word - 1)])
                        << "column " << key << " and " << word << ": " << helpBar;
                }
            }
        }
    }
}

TEST_P(MonochromeTest, TheHelpBarsKeysStandOutFromTheirWords) {
    auto menu = StartMenu();
    ExpectKeysApartFromWords(Looks(*menu)[HelpBarRow - 1], NavigationKeys);
    menu->SendKeys({"Tab"});
    ASSERT_TRUE(menu->WaitForText("Ctrl+R Rename")) << menu->Capture();
    std::string helpBar;
    Eventually([&] {
        helpBar = Looks(*menu)[HelpBarRow - 1];
        const HelpItem& ctrlD = FileKeys[1];
        return helpBar[static_cast<std::size_t>(ctrlD.KeyFirst - 1)] !=
               helpBar[static_cast<std::size_t>(ctrlD.WordFirst - 1)];
    });
    ExpectKeysApartFromWords(helpBar, FileKeys);
}

}  // namespace
