// The terminal's own strings as the programs send them, read from the raw bytes they write: padding is a
// delay or pad characters, never text, and cartgo's Cls is the terminal's own clear.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const std::string Script = "/usr/bin/script";
constexpr std::string_view AnsiClear = "\033[H\033[2J";

// An entry of our own whose strings all ask for padding, mandatory padding too ("/"), without XON/XOFF
// (which lets a terminal skip ordinary padding): the pad characters are then really sent.
constexpr std::string_view PaddedEntry =
    "cartavo-padded|a terminal that needs its delays,"
    " clear=\\E[H\\E[J$<20/>, cup=\\E[%i%p1%d;%p2%dH$<5>, sgr0=\\E[m$<2>, bold=\\E[1m$<2>,"
    " rev=\\E[7m$<2>, smul=\\E[4m$<2>, xon@, use=xterm-mono,\n";

struct TermCase {
    std::string Term;
    std::string Clear;  // what its entry's clear sends, padding left out
};
void PrintTo(const TermCase& termCase, std::ostream* out) {
    *out << termCase.Term;
}

class TerminalStrings : public ::testing::TestWithParam<TermCase> {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        if (!fs::exists(Script)) GTEST_SKIP() << Script << " (util-linux) is not installed";
        fs::create_directories(dir_ / "bin");
        CopyLoopPrograms(BuildDirectory, dir_ / "bin");
        dir_.Write("work/gb97.exe", "emulator");
        dir_.Write("work/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
        dir_.Write("terminfo.src", PaddedEntry);
        fs::create_directories(dir_ / "terminfo");
        const std::string tic = "tic -x -o '" + (dir_ / "terminfo").string() + "' '" +
                                (dir_ / "terminfo.src").string() + "' 2>/dev/null";
        if (std::system(tic.c_str()) != 0) GTEST_SKIP() << "tic (ncurses-bin) could not compile the entry";
    }

    // The program run under script(1), which keeps every byte it writes to its terminal.
    std::unique_ptr<TmuxSession> StartRecorded(const std::string& program) {
        TmuxOptions options;
        options.Directory = dir_ / "work";
        options.Term = GetParam().Term;
        options.Environment.emplace_back("TERMINFO", (dir_ / "terminfo").string());
        return std::make_unique<TmuxSession>(
            std::vector<std::string>{Script, "--quiet", "--return", "--flush", "--command", program,
                                     Typescript()},
            options);
    }

    std::string Typescript() const { return (dir_ / "typescript").string(); }
    // What the program wrote, without the lines script(1) writes before and after it.
    std::string Recorded() const {
        std::string bytes = ReadWholeFile(Typescript());
        bytes.erase(0, bytes.find('\n') + 1);
        const std::size_t trailer = bytes.rfind("\nScript done");
        if (trailer != std::string::npos) bytes.erase(trailer);
        return bytes;
    }

    TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalStrings,
                         ::testing::Values(TermCase{"vt100", "\033[H\033[J"},
                                           TermCase{"vt102", "\033[H\033[J"},
                                           TermCase{"vt420", "\033[H\033[2J"}, TermCase{"wy60", "\033+"},
                                           TermCase{"cartavo-padded", "\033[H\033[J"}),
                         [](const auto& instance) { return TermAsName(instance.param.Term); });

// The loop clears the terminal (Cls) before the menu and the menu leaves a cleared terminal after Esc:
// both with the terminal's clear, and no padding as text anywhere, the menu's own drawing included.
TEST_P(TerminalStrings, TheLoopAndTheMenuSendTheirStringsWithoutPaddingAsText) {
    auto session = StartRecorded((dir_ / "bin" / "cartgo").string());
    ASSERT_TRUE(session->WaitForKeyWait()) << session->Capture();
    session->SendKeys({"Escape"});
    ASSERT_EQ(session->WaitForExit(), 2) << session->Capture();
    const std::string bytes = Recorded();
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << bytes;
    // cartgo's Cls comes first, before anything the menu sends.
    EXPECT_EQ(bytes.rfind(GetParam().Clear, 0), 0u) << bytes.substr(0, 40);
    if (GetParam().Clear != AnsiClear) {
        EXPECT_EQ(bytes.find(AnsiClear), std::string::npos);
    }
}

// The menu alone: the help text left on the normal screen after the run, in the terminal's strings.
TEST_P(TerminalStrings, TheFinalScreenIsPrintedWithoutPaddingAsText) {
    auto session = StartRecorded(Quoted(dir_ / "bin" / "cartsel") + " /?");
    ASSERT_EQ(session->WaitForExit(), 3) << session->Capture();
    const std::string bytes = Recorded();
    EXPECT_NE(bytes.find("Cartavo CommandlineParameter Help"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << bytes;
}

}  // namespace
