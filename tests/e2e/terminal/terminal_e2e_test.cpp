// The real terminal console in a real terminal: pictures and colours, keys, the terminal given back.
#include <signal.h>

#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "common/exit_codes.h"
#include "tests/e2e/terminal/notice_file.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace {

constexpr const char* ProbePath = CARTAVO_KEY_PROBE;
constexpr const char* CartselPath = CARTAVO_CARTSEL;
constexpr const char* TooSmallNotice = "Please make the terminal at least 80 x 25 characters";
constexpr const char* GlyphRow = "╔═╗║╚╝░▒▓█éüß☺☻♥•◘◙♪⌂";

// The terminal's number of a PC colour: the PC has blue 1 and red 4, ANSI red 1 and blue 4.
int AnsiColour(int pcColour) {
    constexpr std::array<int, 8> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pcColour & 7] + (pcColour & 8);
}

// The characters of the VT100 line-drawing set (and the arrows and block ncurses adds to it) by their
// letters, as tmux draws them on its own terminal.
constexpr std::array<std::pair<char, std::string_view>, 26> LineDrawingSet = {{
    {'l', "┌"}, {'k', "┐"}, {'m', "└"}, {'j', "┘"}, {'q', "─"}, {'x', "│"}, {'t', "├"},
    {'u', "┤"}, {'w', "┬"}, {'v', "┴"}, {'n', "┼"}, {'a', "▒"}, {'0', "▮"}, {'`', "◆"},
    {'~', "·"}, {'f', "°"}, {'g', "±"}, {'y', "≤"}, {'z', "≥"}, {'{', "π"}, {'}', "£"},
    {'|', "≠"}, {',', "←"}, {'+', "→"}, {'-', "↑"}, {'.', "↓"},
}};

// tmux keeps a cell of the terminal's line-drawing set as its letter, between SO and SI in capture-pane
// -e; this turns such a capture into what the pane shows.
std::string AsDrawn(std::string_view escaped) {
    std::string drawn;
    bool lineDrawing = false;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\016' || c == '\017') {
            lineDrawing = c == '\016';
        } else if (c == '\033') {
            // A colour sequence goes through as it is, up to its final byte.
            std::size_t end = i + 2;
            while (end < escaped.size() && (escaped[end] < '@' || escaped[end] > '~'))
                ++end;
            drawn += escaped.substr(i, end + 1 - i);
            i = end;
        } else {
            std::string_view shown(&escaped[i], 1);
            if (lineDrawing) {
                for (const auto& [letter, character] : LineDrawingSet) {
                    if (letter == c) shown = character;
                }
            }
            drawn += shown;
        }
    }
    return drawn;
}

PaneCells DrawnCells(const TmuxSession& session) {
    return ParseEscapedCapture(AsDrawn(session.CaptureWithEscapes()));
}

std::vector<std::string> DrawnRows(const TmuxSession& session) {
    std::vector<std::string> rows;
    for (const std::vector<PaneCell>& cells : DrawnCells(session)) {
        std::string row;
        for (const PaneCell& cell : cells)
            row += cell.Glyph;
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

std::string DrawnRow(const TmuxSession& session, int row) {
    const std::vector<std::string> rows = DrawnRows(session);
    const auto line = static_cast<std::size_t>(row);
    return line <= rows.size() ? rows[line - 1] : "";
}

// A locale whose character set has no box characters, as with LANG unset over SSH.
TmuxOptions PlainLocale(TmuxOptions options = {}) {
    // Moved in whole: g++ 12 takes an assignment from "C" here for an overlapping copy (-Wrestrict).
    options.Lang = std::string("C");
    options.Environment.emplace_back("LC_ALL", "C");
    return options;
}

class TerminalTest : public ::testing::TestWithParam<std::string> {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    }

    std::unique_ptr<TmuxSession> StartProbe(TmuxOptions options = {}) {
        options.Term = GetParam();
        auto session = std::make_unique<TmuxSession>(std::vector<std::string>{ProbePath}, options);
        EXPECT_TRUE(session->WaitForText("READY")) << session->Capture();
        return session;
    }

    bool SixteenColours() const { return GetParam() != "screen"; }

    // A PC foreground as this terminal shows it: a bright colour, or bold with 8 colours only.
    void ExpectForeground(const PaneCell& cell, int pcColour) const {
        if (SixteenColours()) {
            EXPECT_EQ(cell.Foreground, AnsiColour(pcColour)) << cell.Glyph;
        } else {
            EXPECT_EQ(cell.Foreground, AnsiColour(pcColour) & 7) << cell.Glyph;
            EXPECT_EQ(cell.Bold, pcColour >= 8) << cell.Glyph;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest,
                         ::testing::Values("tmux-256color", "screen", "xterm-256color"),
                         [](const auto& instance) { return TermAsName(instance.param); });

TEST_P(TerminalTest, ShowsTheGlyphsAndColoursOfScreenMemory) {
    auto probe = StartProbe();
    EXPECT_EQ(probe->Row(1), "KEY PROBE");
    EXPECT_EQ(probe->Row(2), GlyphRow);
    EXPECT_EQ(probe->Row(3), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(probe->Row(4), "01234567");

    const PaneCells cells = probe->Cells();
    ASSERT_GE(cells.size(), 4u);
    ASSERT_GE(cells[0].size(), 9u);
    ExpectForeground(cells[0][0], 14);  // yellow on blue
    EXPECT_EQ(cells[0][0].Background, AnsiColour(1));
    ASSERT_GE(cells[2].size(), 16u);
    for (int colour = 0; colour < 16; ++colour) {
        const auto cell = static_cast<std::size_t>(colour);
        ExpectForeground(cells[2][cell], colour);
        // Every cell is painted: black is black, never the terminal's default background.
        EXPECT_EQ(cells[2][cell].Background, 0) << colour;
    }
    ASSERT_GE(cells[3].size(), 8u);
    // With 8 colours the terminal has 64 pairs, and pair 0 is its own default colours: white on light
    // grey, the one combination left without a pair, is shown in black.
    const int backgrounds = SixteenColours() ? 8 : 7;
    for (int colour = 0; colour < backgrounds; ++colour) {
        const auto cell = static_cast<std::size_t>(colour);
        ExpectForeground(cells[3][cell], 15);
        EXPECT_EQ(cells[3][cell].Background, AnsiColour(colour)) << colour;
    }
    EXPECT_EQ(cells[1][0].Foreground, 7);
    EXPECT_EQ(cells[1][0].Background, 0);
}

TEST_P(TerminalTest, EachTerminalKeyArrivesAsItsKeyCode) {
    struct KeyCase {
        std::vector<std::string> Named;
        std::string Literal;
        int Expected;
    };
    const KeyCase cases[] = {
        {{"Up"}, "", 200},   {{"Down"}, "", 208},  {{"Left"}, "", 203},    {{"Right"}, "", 205},
        {{"Home"}, "", 199}, {{"End"}, "", 207},   {{"PPage"}, "", 201},   {{"NPage"}, "", 209},
        {{"IC"}, "", 210},   {{"DC"}, "", 211},    {{"F1"}, "", 187},      {{"F10"}, "", 196},
        {{"M-x"}, "", 173},  {{"C-PPage"}, "", 4}, {{"C-NPage"}, "", 246}, {{"Escape"}, "", 27},
        {{"Enter"}, "", 13}, {{"Tab"}, "", 9},     {{"BSpace"}, "", 8},    {{"C-d"}, "", 4},
        {{"C-r"}, "", 18},   {{"C-s"}, "", 19},    {{}, "t", 'T'},         {{}, "é", 130},
        {{}, "ü", 129},      {{"M-a"}, "", 158},
    };
    auto probe = StartProbe();
    std::deque<int> history;  // what the probe shows on row 7: the codes of the last twelve keys
    for (const KeyCase& c : cases) {
        if (c.Literal.empty()) {
            probe->SendKeys(c.Named);
        } else {
            probe->SendLiteral(c.Literal);
        }
        history.push_back(c.Expected);
        if (history.size() > 12) history.pop_front();
        std::string row;
        for (int code : history)
            row += std::to_string(code) + " ";
        row.pop_back();
        const std::string key = c.Literal.empty() ? c.Named[0] : c.Literal;
        ASSERT_TRUE(probe->WaitForRow(7, row, std::chrono::seconds(3)))
            << key << " should give " << c.Expected << "; row 7: " << probe->Row(7);
    }
}

// The notice the tests wait for: one line per wait for a key, none while the program merely waits on.
TEST_P(TerminalTest, KeyWaitNoticeComesOncePerKeyRead) {
    auto probe = StartProbe();
    ASSERT_TRUE(probe->WaitForKeyWait());
    probe->SendKeys({"a", "b", "Down"});
    ASSERT_TRUE(probe->WaitForRow(7, "65 66 208")) << probe->Row(7);
    ASSERT_TRUE(probe->WaitForKeyWait());
    // Watched for a few times the console's 50 ms key poll (an observation, not a wait for the program):
    // a notice per poll would show as a growing count.
    Eventually([&] { return probe->KeyWaits() != 4; }, std::chrono::milliseconds(250));
    EXPECT_EQ(probe->KeyWaits(), 4);
    probe->SendKeys({"q"});
    EXPECT_EQ(probe->WaitForExit(), 0);
    EXPECT_EQ(probe->KeyWaits(), 4);
}

TEST_P(TerminalTest, FlushKeyboardDropsWhatWasTypedAhead) {
    auto probe = StartProbe();
    probe->SendKeys({"f"});
    // Typed while the probe is busy: the flush drops both, and the key sent after it is the only one read.
    probe->TypeAhead({"a", "b"});
    ASSERT_TRUE(probe->WaitForRow(8, "FLUSHED")) << probe->Capture();
    probe->SendKeys({"x"});
    EXPECT_TRUE(probe->WaitForRow(7, "88")) << probe->Row(7);
}

// What tmux shows for the format once it is the expected text, or what it showed last after three
// seconds: the pane takes in what the program wrote a moment after the program wrote it.
std::string PaneShowsSoon(const TmuxSession& session, const char* format, std::string_view expected) {
    std::string shown;
    Eventually(
        [&] {
            shown = session.PaneFormat(format);
            return shown == expected;
        },
        std::chrono::seconds(3));
    return shown;
}

TEST_P(TerminalTest, CursorIsVisibleOnlyWhenTheProgramShowsIt) {
    auto probe = StartProbe();
    EXPECT_EQ(probe->PaneFormat("#{cursor_flag}"), "0\n");
    probe->SendKeys({"s"});
    ASSERT_TRUE(probe->WaitForRow(6, "READY"));
    EXPECT_EQ(PaneShowsSoon(*probe, "#{cursor_flag} #{cursor_x},#{cursor_y}", "1 9,5\n"), "1 9,5\n");
    probe->SendKeys({"h"});
    // Hidden once the probe comes back for the next key and the pane has taken in what it wrote.
    ASSERT_TRUE(probe->WaitForKeyWait());
    EXPECT_EQ(PaneShowsSoon(*probe, "#{cursor_flag}", "0\n"), "0\n");
}

// The pane's modes once the program has gone: normal screen, cursor shown, keypad in normal mode.
std::string PaneModes(const TmuxSession& session) {
    constexpr const char* Format =
        "alternate=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag}"
        " cursorkeys=#{keypad_cursor_flag} insert=#{insert_flag}";
    return session.PaneFormat(Format);
}
constexpr const char* SaneModes = "alternate=0 cursor=1 keypad=0 cursorkeys=0 insert=0\n";

TEST_P(TerminalTest, NormalEndRestoresTheTerminalAndLeavesTheFinalScreenAbove) {
    auto probe = StartProbe();
    probe->SendKeys({"q"});
    ASSERT_EQ(probe->WaitForExit(), 0);
    EXPECT_FALSE(probe->TerminalModesBefore().empty());
    EXPECT_EQ(probe->TerminalModesAfter(), probe->TerminalModesBefore());
    EXPECT_EQ(PaneModes(*probe), SaneModes);
    // The terminal has an alternate screen, so the final picture is printed on the normal one.
    EXPECT_EQ(probe->Row(1), "KEY PROBE");
    EXPECT_EQ(probe->Row(2), GlyphRow);
    EXPECT_EQ(probe->Row(6), "READY");
    EXPECT_EQ(probe->Row(7), "");
    const PaneCells cells = probe->Cells();
    ExpectForeground(cells[0][0], 14);
    EXPECT_EQ(cells[0][0].Background, AnsiColour(1));
    // Light grey on black comes out in the terminal's own colours.
    EXPECT_EQ(cells[5][0].Foreground, -1);
    EXPECT_EQ(cells[5][0].Background, -1);
}

TEST_P(TerminalTest, AClearedScreenPrintsNothingAtTheEnd) {
    auto probe = StartProbe();
    probe->SendKeys({"c"});
    ASSERT_EQ(probe->WaitForExit(), 0);
    EXPECT_EQ(probe->Capture(), "");
    EXPECT_EQ(probe->TerminalModesAfter(), probe->TerminalModesBefore());
    EXPECT_EQ(PaneModes(*probe), SaneModes);
}

TEST_P(TerminalTest, CtrlCEndsTheRunWith255AndRestoresTheTerminal) {
    auto probe = StartProbe();
    probe->SendKeys({"C-c"});
    ASSERT_EQ(probe->WaitForExit(), ExitBreak);
    EXPECT_EQ(probe->TerminalModesAfter(), probe->TerminalModesBefore());
    EXPECT_EQ(PaneModes(*probe), SaneModes);
}

TEST_P(TerminalTest, CtrlCDuringLongWorkEndsTheRunAndTheProgressIsShownLive) {
    auto probe = StartProbe();
    probe->SendKeys({"w"});
    // No key is read while the work goes on: the progress line must be shown all the same.
    ASSERT_TRUE(probe->WaitForText("WORK  1", std::chrono::seconds(2))) << probe->Capture();
    probe->TypeAhead({"C-c"});
    ASSERT_EQ(probe->WaitForExit(std::chrono::milliseconds(1500)), ExitBreak);
    EXPECT_EQ(probe->Capture().find("WORK DONE"), std::string::npos);
    EXPECT_EQ(probe->TerminalModesAfter(), probe->TerminalModesBefore());
}

TEST_P(TerminalTest, SignalsFromOutsideEndTheRunWith255) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGQUIT}) {
        auto probe = StartProbe();
        ASSERT_TRUE(probe->Signal(signalNumber));
        ASSERT_EQ(probe->WaitForExit(), ExitBreak) << signalNumber;
        EXPECT_EQ(probe->TerminalModesAfter(), probe->TerminalModesBefore()) << signalNumber;
        EXPECT_EQ(PaneModes(*probe), SaneModes) << signalNumber;
        EXPECT_EQ(probe->Row(1), "KEY PROBE") << signalNumber;
    }
}

TEST_P(TerminalTest, AfterAHangupTheRunEndsQuietly) {
    auto probe = StartProbe();
    ASSERT_TRUE(probe->Signal(SIGHUP));
    ASSERT_EQ(probe->WaitForExit(), ExitBreak);
    EXPECT_EQ(probe->Capture(), "");
}

TEST_P(TerminalTest, ATooSmallTerminalShowsANoticeUntilItIsResized) {
    auto probe = StartProbe();
    probe->Resize(60, 20);
    ASSERT_TRUE(probe->WaitForText(TooSmallNotice)) << probe->Capture();
    // Broken between words where the terminal is narrower than the notice, with the size it has.
    EXPECT_EQ(probe->Row(2), "60 x 20).") << probe->Capture();
    EXPECT_EQ(probe->Capture().find("KEY PROBE"), std::string::npos);
    probe->SendKeys({"x"});  // keys keep working meanwhile
    probe->Resize(80, 25);
    ASSERT_TRUE(probe->WaitForText("KEY PROBE")) << probe->Capture();
    EXPECT_TRUE(probe->WaitForRow(7, "88")) << probe->Capture();
    EXPECT_EQ(probe->Row(2), GlyphRow);
    EXPECT_EQ(probe->Capture().find(TooSmallNotice), std::string::npos);
}

TEST_P(TerminalTest, StartingInATooSmallTerminalShowsTheNoticeAtOnce) {
    TmuxOptions options;
    options.Term = GetParam();
    options.Columns = 79;
    TmuxSession probe({ProbePath}, options);
    ASSERT_TRUE(probe.WaitForText(TooSmallNotice)) << probe.Capture();
    probe.Resize(80, 25);
    ASSERT_TRUE(probe.WaitForText("READY")) << probe.Capture();
}

TEST_P(TerminalTest, WithoutUtf8TheFrameIsDrawnInTheTerminalsLineCharacters) {
    auto probe = StartProbe(PlainLocale());
    // xterm's line-drawing set has no block, and ncurses stands in with its own '#'.
    const std::string block = GetParam() == "xterm-256color" ? "#" : "▮";
    EXPECT_EQ(DrawnRow(*probe, 2), "┌─┐│└┘▒▒▒" + block + "euBoo*·##?^");
    EXPECT_EQ(DrawnRow(*probe, 1), "KEY PROBE");
    // Keys come in as before.
    probe->SendKeys({"Up", "t", "F1"});
    EXPECT_TRUE(probe->WaitForRow(7, "200 84 187")) << probe->Row(7);
    // The picture left on the normal screen, where only the locale's characters can be printed.
    probe->SendKeys({"q"});
    ASSERT_EQ(probe->WaitForExit(), 0);
    EXPECT_EQ(probe->Row(1), "KEY PROBE");
    EXPECT_EQ(probe->Row(2), "+=+|++::##euBoo*o##?^");
    EXPECT_EQ(probe->TerminalModesAfter(), probe->TerminalModesBefore());
    EXPECT_EQ(PaneModes(*probe), SaneModes);
}

// The real program, once under UTF-8 and once under the C locale: the same screen in the same colours, its
// double and mixed lines as single ones and its shades as the one checkerboard.
class PlainLocaleTest : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        dir_.Write("GB97.Exe", "emulator");
        std::string image(0x150, '\0');
        image.replace(0x134, 6, "TETRIS");
        image[0x14A] = 0x01;
        image[0x14B] = 0x33;
        dir_.Write("tetris.gb", image);
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::copy_file(CartselPath, Program());
        // The first start writes the loop batch file beside the program and ends.
        TmuxSession first({Program()}, Options());
        ASSERT_EQ(first.WaitForExit(), ExitReport) << first.Capture();
    }

    TmuxOptions Options() const {
        TmuxOptions options;
        options.Directory = dir_.Path();
        return options;
    }
    std::string Program() const { return (dir_ / "bin" / "cartsel").string(); }

    TempDir dir_;
};

std::string SingleLined(const std::string& row) {
    constexpr std::string_view from = "╔╗╚╝═║╠╣╦╩╬╒╓╕╖╘╙╛╜╞╟╡╢╤╥╧╨╪╫░▓";
    constexpr std::string_view to = "┌┐└┘─│├┤┬┴┼┌┌┐┐└└┘┘├├┤┤┬┬┴┴┼┼▒▒";
    constexpr std::size_t boxLength = 3;  // every one of them is three bytes of UTF-8
    std::string result;
    for (std::size_t i = 0; i < row.size();) {
        const std::size_t found = from.find(std::string_view(row).substr(i, boxLength));
        if (found != std::string_view::npos && found % boxLength == 0 && i + boxLength <= row.size()) {
            result += to.substr(found, boxLength);
            i += boxLength;
        } else {
            result += row[i++];
        }
    }
    return result;
}

TEST_F(PlainLocaleTest, TheMenuShowsItsFramesInSingleLinesAndNoQuestionMarks) {
    TmuxSession utf8({Program()}, Options());
    ASSERT_TRUE(utf8.WaitForText("cartridge-files read.")) << utf8.Capture();
    TmuxSession plain({Program()}, PlainLocale(Options()));
    ASSERT_TRUE(plain.WaitForText("cartridge-files read.")) << plain.Capture();
    // Both have drawn their whole screen once they wait for a key; the panes show it when their last row
    // (the help bar) has arrived.
    ASSERT_TRUE(utf8.WaitForKeyWait());
    ASSERT_TRUE(plain.WaitForKeyWait());
    ASSERT_TRUE(utf8.WaitForText("Tab File Keys..")) << utf8.Capture();
    ASSERT_TRUE(plain.WaitForText("Tab File Keys..")) << plain.Capture();

    const std::vector<std::string> expected = DrawnRows(utf8);
    const std::vector<std::string> shown = DrawnRows(plain);
    ASSERT_GE(expected.size(), 25u);
    ASSERT_NE(expected[0].find("╔═══"), std::string::npos) << expected[0];
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(shown[row], SingleLined(expected[row])) << "row " << row + 1;
        EXPECT_EQ(shown[row].find('?'), std::string::npos) << "row " << row + 1 << ": " << shown[row];
    }
    const PaneCells expectedCells = DrawnCells(utf8);
    const PaneCells shownCells = DrawnCells(plain);
    ASSERT_EQ(shownCells.size(), expectedCells.size());
    for (std::size_t row = 0; row < expectedCells.size(); ++row) {
        ASSERT_EQ(shownCells[row].size(), expectedCells[row].size()) << "row " << row + 1;
        for (std::size_t column = 0; column < expectedCells[row].size(); ++column) {
            EXPECT_EQ(shownCells[row][column].Foreground, expectedCells[row][column].Foreground);
            EXPECT_EQ(shownCells[row][column].Background, expectedCells[row][column].Background);
            EXPECT_EQ(shownCells[row][column].Bold, expectedCells[row][column].Bold);
        }
    }
}

TEST_F(PlainLocaleTest, TheHelpIsLeftAboveThePromptAsUnderUtf8) {
    TmuxSession utf8({Program(), "/?"}, Options());
    TmuxSession plain({Program(), "/?"}, PlainLocale(Options()));
    ASSERT_EQ(utf8.WaitForExit(), ExitReport);
    ASSERT_EQ(plain.WaitForExit(), ExitReport);
    EXPECT_EQ(plain.Row(2), "Cartavo CommandlineParameter Help");
    EXPECT_EQ(plain.Capture(), utf8.Capture());
    EXPECT_EQ(plain.TerminalModesAfter(), plain.TerminalModesBefore());
}

// The probe writing its key-wait notices into a file of the test's own.
class KeyNoticeTest : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    }

    TmuxOptions WithNotices() const {
        TmuxOptions options;
        options.Environment.emplace_back("CARTAVO_KEY_NOTICE", notices.string());
        return options;
    }

    TempDir dir;
    std::filesystem::path notices = dir / "notices";
};

TEST_F(KeyNoticeTest, OneLineEachTimeTheConsoleWaitsWithEveryKeyTakenIn) {
    TmuxSession probe({ProbePath}, WithNotices());
    ASSERT_TRUE(WaitForNotices(notices, 1));
    // Waiting on and on for a key is one wait, not one notice per look at the keyboard.
    ASSERT_TRUE(probe.WaitForText("READY"));
    EXPECT_EQ(NoticeCount(notices), 1);
    // Each key, sent only once the notice said so, is taken and answered by one more notice; none is lost.
    const char* keys[] = {"a", "b", "Up", "d"};
    for (int i = 0; i < 4; ++i) {
        probe.SendKeys({keys[i]});
        ASSERT_TRUE(WaitForNotices(notices, i + 2)) << keys[i];
    }
    EXPECT_TRUE(probe.WaitForRow(7, "65 66 200 68")) << probe.Row(7);
    // Keys dropped by the keyboard flush count as taken in too.
    probe.TypeAhead({"f", "x", "y"});
    ASSERT_TRUE(WaitForNotices(notices, 6));
    probe.SendKeys({"z"});
    EXPECT_TRUE(probe.WaitForRow(7, "65 66 200 68 90")) << probe.Row(7);
    probe.SendKeys({"q"});
    ASSERT_EQ(probe.WaitForExit(), 0);
}

// A stop that cannot be caught leaves the screen to whoever drew on it meanwhile; on continuing, the
// picture is drawn anew from screen memory and keys work as before.
TEST_F(KeyNoticeTest, AfterAStopAndContinueThePictureIsDrawnAnew) {
    TmuxSession probe({ProbePath}, WithNotices());
    ASSERT_TRUE(WaitForNotices(notices, 1));
    ASSERT_TRUE(probe.WaitForText("READY"));
    ASSERT_TRUE(probe.Signal(SIGSTOP));
    // Meanwhile the terminal is reset, as another program could have done it.
    probe.Tmux({"send-keys", "-t", probe.Target(), "-R"});
    ASSERT_TRUE(probe.WaitForTextGone("KEY PROBE")) << probe.Capture();
    ASSERT_TRUE(probe.Signal(SIGCONT));
    ASSERT_TRUE(WaitForNotices(notices, 2));
    EXPECT_TRUE(probe.WaitForRow(1, "KEY PROBE")) << probe.Capture();
    probe.SendKeys({"x"});
    EXPECT_TRUE(probe.WaitForRow(7, "88")) << probe.Row(7);
}

TEST_F(KeyNoticeTest, WithoutTheVariableNoFileIsWritten) {
    TmuxOptions options;
    options.Directory = dir.Path();
    TmuxSession probe({ProbePath}, options);
    ASSERT_TRUE(probe.WaitForText("READY"));
    probe.SendKeys({"q"});
    ASSERT_EQ(probe.WaitForExit(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// A terminal that cannot put the cursor anywhere cannot show the menu: refused as an unknown one is.
TEST(TerminalStartTest, ATerminalThatCannotAddressTheCursorIsRefused) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxOptions options;
    options.Term = "dumb";
    options.Environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    TmuxSession probe({ProbePath}, options);
    const std::optional<int> code = probe.WaitForExit();
    ASSERT_TRUE(code.has_value()) << probe.Capture();
    EXPECT_EQ(*code, 3);
    EXPECT_EQ(probe.Capture(), "Cartsel: this terminal cannot be used (is TERM right?)");
    EXPECT_EQ(probe.TerminalModesAfter(), probe.TerminalModesBefore());
}

TEST(TerminalStartTest, AnUnknownTerminalEndsWithAOneLineMessage) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxOptions options;
    options.Term = "no-such-terminal";
    TmuxSession probe({ProbePath}, options);
    const std::optional<int> code = probe.WaitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);  // as the early ends of a run that leave a text behind
    EXPECT_EQ(probe.Capture(), "Cartsel: this terminal cannot be used (is TERM right?)");
    EXPECT_EQ(probe.TerminalModesAfter(), probe.TerminalModesBefore());
}

}  // namespace
