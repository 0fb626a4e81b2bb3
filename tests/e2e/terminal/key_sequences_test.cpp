// The byte sequences that real terminals send, through a real terminal under each common TERM: every one
// is taken whole, as its key or as nothing, and never leaves an Esc or stray characters behind.
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exit_codes.h"
#include "tests/e2e/terminal/notice_file.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace {

constexpr const char* ProbePath = CARTAVO_KEY_PROBE;
constexpr int Nothing = -1;
// Sent after each sequence: a plain key that must arrive as itself.
constexpr const char* Sentinel = "z";
constexpr int SentinelCode = 'Z';

struct SequenceCase {
    const char* Name;
    std::string Bytes;
    int Expected;  // the KeyCode the probe shows, or Nothing
};

const std::vector<SequenceCase>& Sequences() {
    static const std::vector<SequenceCase> cases = {
        // The menu's keys in the normal and the application cursor-key mode.
        {"Up", "\033[A", 200},
        {"Up, application mode", "\033OA", 200},
        {"Down", "\033[B", 208},
        {"Down, application mode", "\033OB", 208},
        {"Right", "\033[C", 205},
        {"Left, application mode", "\033OD", 203},
        {"Home", "\033[H", 199},
        {"Home, application mode", "\033OH", 199},
        {"End", "\033[F", 207},
        {"End, application mode", "\033OF", 207},
        {"Home as VT220", "\033[1~", 199},
        {"Home as rxvt", "\033[7~", 199},
        {"End as VT220", "\033[4~", 207},
        {"End as rxvt", "\033[8~", 207},
        {"PgUp", "\033[5~", 201},
        {"PgDn", "\033[6~", 209},
        {"Ins", "\033[2~", 210},
        {"Del", "\033[3~", 211},
        // With modifiers: the key itself, but Ctrl+PgUp and Ctrl+PgDn are keys of their own.
        {"Ctrl+Down", "\033[1;5B", 208},
        {"Shift+Up", "\033[1;2A", 200},
        {"Alt+Up", "\033[1;3A", 200},
        {"Ctrl+Left", "\033[1;5D", 203},
        {"Ctrl+Right", "\033[1;5C", 205},
        {"Ctrl+Home", "\033[1;5H", 199},
        {"Ctrl+PgUp", "\033[5;5~", 4},
        {"Ctrl+PgDn", "\033[6;5~", 246},
        {"Ctrl+Ins", "\033[2;5~", 210},
        {"Shift+Del", "\033[3;2~", 211},
        {"Alt+Up as rxvt", "\033\033[A", 200},
        // Function keys as xterm, VT220, rxvt and the linux console send them.
        {"F1", "\033OP", 187},
        {"F4", "\033OS", 190},
        {"F1 as rxvt", "\033[11~", 187},
        {"F5", "\033[15~", 191},
        {"F6", "\033[17~", 192},
        {"F9", "\033[20~", 195},
        {"F10", "\033[21~", 196},
        {"F11", "\033[23~", Nothing},
        {"F12", "\033[24~", Nothing},
        {"Shift+F1", "\033[1;2P", 187},
        {"Ctrl+F1", "\033[1;5P", 187},
        {"Ctrl+F10", "\033[21;5~", 196},
        {"F1 of the linux console", "\033[[A", 187},
        {"F5 of the linux console", "\033[[E", 191},
        {"Enter of the keypad", "\033OM", 13},
        {"Shift+Tab", "\033[Z", Nothing},
        // Reports and answers, which are no keys at all.
        {"focus in", "\033[I", Nothing},
        {"focus out", "\033[O", Nothing},
        {"paste start", "\033[200~", Nothing},
        {"paste end", "\033[201~", Nothing},
        {"mouse report", std::string("\033[M !!", 6), Nothing},
        {"mouse report of a far cell", "\033[M#\xC3\xBF\xC3\xBF", Nothing},
        {"SGR mouse press", "\033[<0;10;5M", Nothing},
        {"SGR mouse release", "\033[<0;10;5m", Nothing},
        {"urxvt mouse report", "\033[32;10;5M", Nothing},
        // A terminal left in the kitty keyboard protocol: the PC's keys as themselves, the rest as nothing.
        {"kitty Esc report", "\033[27u", 27},
        {"kitty Ctrl+a report", "\033[97;5u", 1},
        {"kitty Alt+x report", "\033[120;3u", 173},
        {"kitty Enter report", "\033[13u", 13},
        {"kitty Esc release report", "\033[27;1:3u", Nothing},
        {"kitty Left Shift report", "\033[57441;2u", Nothing},
        {"kitty Down repeat report", "\033[1;1:2B", 208},
        {"kitty Down release report", "\033[1;1:3B", Nothing},
        {"cursor position answer", "\033[12;40R", Nothing},
        {"device attributes answer", "\033[?62;22c", Nothing},
        {"mode answer", "\033[?1;2$y", Nothing},
        {"colour answer", "\033]11;rgb:0000/0000/0000\033\\", Nothing},
        {"colour answer ended by BEL", "\033]10;rgb:ffff/ffff/ffff\007", Nothing},
        {"status string answer", "\033P1$r0m\033\\", Nothing},
    };
    return cases;
}

class KeySequences : public ::testing::TestWithParam<std::string> {};

TEST_P(KeySequences, EachIsItsKeyOrLeavesScreenAndRunAsTheyWere) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    const std::string lookUp = "infocmp " + GetParam() + " >/dev/null 2>&1";
    if (std::system(lookUp.c_str()) != 0)
        GTEST_SKIP() << "no terminfo entry for " << GetParam() << " (Debian has some in ncurses-term)";
    TempDir dir;
    const std::filesystem::path notices = dir / "notices";
    TmuxOptions options;
    options.Term = GetParam();
    options.Directory = dir.Path();
    options.Environment.emplace_back("CARTAVO_KEY_NOTICE", notices.string());
    TmuxSession probe({ProbePath}, options);
    ASSERT_TRUE(WaitForNotices(notices, 1)) << probe.Capture();
    ASSERT_TRUE(probe.WaitForText("READY")) << probe.Capture();
    int waits = 1;
    std::deque<int> history;  // row 7 of the probe: the codes of the last twelve keys
    const auto shown = [&history] {
        std::string row;
        for (int code : history)
            row += std::to_string(code) + " ";
        if (!row.empty()) row.pop_back();
        return row;
    };
    const auto remember = [&history](int code) {
        history.push_back(code);
        if (history.size() > 12) history.pop_front();
    };
    for (const SequenceCase& c : Sequences()) {
        probe.SendBytes(c.Bytes);
        ASSERT_TRUE(WaitForNotices(notices, ++waits)) << c.Name << "\n" << probe.Capture();
        // Only once the sequence is taken in: a key sent with it could make it part of one.
        probe.SendKeys({Sentinel});
        ASSERT_TRUE(WaitForNotices(notices, ++waits)) << c.Name << "\n" << probe.Capture();
        if (c.Expected != Nothing) remember(c.Expected);
        remember(SentinelCode);
        ASSERT_TRUE(probe.WaitForRow(7, shown(), std::chrono::seconds(3)))
            << c.Name << " should give " << (c.Expected == Nothing ? "nothing" : std::to_string(c.Expected))
            << "; row 7: " << probe.Row(7);
        ASSERT_FALSE(probe.Exited()) << c.Name;
    }
    // Every notice came from one wait for one key, so the run saw exactly the keys above.
    EXPECT_EQ(NoticeCount(notices), waits);
    probe.SendKeys({"q"});
    EXPECT_EQ(probe.WaitForExit(), 0);
}

// In the real menu, under tmux's own TERM: Ctrl+Left in the rename field is the Left key, which the field
// does not use; the rename goes on and gets the name typed after it.
TEST(KeySequencesInTheMenu, CtrlLeftLeavesTheRenameFieldAsItWas) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    const std::filesystem::path build = CARTAVO_BUILD_DIR;
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    for (const char* name : {"cartsel", "CARTGO.BAT"})
        std::filesystem::copy_file(build / name, dir / "bin" / name);
    const std::string image = CartridgeImage({"TETRIS", 0x00, 0x00});
    dir.Write("work/tetris.gb", image);
    dir.Write("work/gb97.exe", "emulator");
    const std::filesystem::path notices = dir / "notices";
    TmuxOptions options;
    options.Term = "screen";
    options.Directory = dir / "work";
    options.Environment.emplace_back("CARTAVO_KEY_NOTICE", notices.string());
    TmuxSession menu({(dir / "bin" / "cartsel").string()}, options);
    ASSERT_TRUE(WaitForNotices(notices, 1)) << menu.Capture();
    menu.SendKeys({"C-r"});
    ASSERT_TRUE(WaitForNotices(notices, 2)) << menu.Capture();
    menu.SendBytes("\033[1;5D");
    ASSERT_TRUE(WaitForNotices(notices, 3)) << menu.Capture();
    menu.SendLiteral("n");
    ASSERT_TRUE(WaitForNotices(notices, 4)) << menu.Capture();
    menu.SendLiteral("ew");
    ASSERT_TRUE(WaitForNotices(notices, 5)) << menu.Capture();
    menu.SendKeys({"Enter"});
    ASSERT_TRUE(menu.WaitForText("renamed to 'NEW.GB'")) << menu.Capture();
    EXPECT_EQ(dir.Read("work/NEW.GB"), image);
    menu.SendKeys({"Escape"});
    EXPECT_EQ(menu.WaitForExit(), ExitFinish) << menu.Capture();
}

// A terminal that a crashed program left in the kitty keyboard protocol: its report of Esc leaves the
// menu as Esc does, and its report of Ctrl+C is Ctrl+Break.
TEST(KeySequencesInTheMenu, KittyReportsOfEscAndCtrlCEndTheMenuAsTheKeysDo) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    const std::filesystem::path build = CARTAVO_BUILD_DIR;
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    for (const char* name : {"cartsel", "CARTGO.BAT"})
        std::filesystem::copy_file(build / name, dir / "bin" / name);
    dir.Write("work/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    dir.Write("work/gb97.exe", "emulator");
    TmuxOptions options;
    options.Directory = dir / "work";
    struct EndCase {
        const char* Name;
        std::string Bytes;
        int ExitCode;
    };
    for (const EndCase& c : {EndCase{"Esc", "\033[27u", 2}, EndCase{"Ctrl+C", "\033[99;5u", 255}}) {
        SCOPED_TRACE(c.Name);
        TmuxSession menu({(dir / "bin" / "cartsel").string()}, options);
        ASSERT_TRUE(menu.WaitForText("cartridge-files read.")) << menu.Capture();
        ASSERT_TRUE(menu.WaitForKeyWait());
        menu.SendBytes(c.Bytes);
        EXPECT_EQ(menu.WaitForExit(), c.ExitCode) << menu.Capture();
        EXPECT_EQ(menu.TerminalModesAfter(), menu.TerminalModesBefore());
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeySequences,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux", "vt100"),
                         [](const auto& instance) { return TermAsName(instance.param); });

}  // namespace
