// Every way a run can end gives the terminal back in the modes it had before (`stty -g` around the run).
#include <gtest/gtest.h>

#include <signal.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/proof/proof_support.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace {

constexpr std::string_view BrowserShown = "cartridge-files read.";
constexpr std::string_view DeleteQuestion = "Are you (very) sure?";
constexpr std::string_view RenamePrompt = "into :";
constexpr int Cartridges = 13;

enum class Setup { Ready, NoLoopBatch, ChangedLoopBatch, NoEmulator, NoCartridges, ShortCartridge };

struct Ending {
    std::string Name;
    Setup Place = Setup::Ready;
    std::vector<std::string> Arguments;
    // Keys sent once the browser shows (none: the run ends by itself); a dialogue text to wait for
    // before each key after the first (none: the redraw after a browser key empties the count message).
    std::vector<std::string> Keys;
    std::string_view WaitBeforeLaterKeys;
    int Signal = 0;  // sent once the browser shows
    int ExitCode = 0;
    std::string Term;  // TERM of the pane when not the usual one
};

const std::vector<Ending>& Endings() {
    static const std::vector<Ending> endings = {
        {"Choice", Setup::Ready, {}, {"Down", "Enter"}, {}, 0, 1, {}},
        {"Esc", Setup::Ready, {}, {"Escape"}, {}, 0, 2, {}},
        {"F10", Setup::Ready, {}, {"F10"}, {}, 0, 2, {}},
        {"AltX", Setup::Ready, {}, {"M-x"}, {}, 0, 2, {}},
        {"Help", Setup::Ready, {"/?"}, {}, {}, 0, 3, {}},
        {"FatalMissingEmu", Setup::Ready, {"-Emu:missing.exe"}, {}, {}, 0, 3, {}},
        {"FatalNoDefaultEmulator", Setup::NoEmulator, {}, {}, {}, 0, 3, {}},
        {"FatalEmptyRomDir", Setup::Ready, {"-RomDir:empty"}, {}, {}, 0, 3, {}},
        {"FatalNoCartridges", Setup::NoCartridges, {}, {}, {}, 0, 3, {}},
        {"LoopBatchWritten", Setup::NoLoopBatch, {}, {}, {}, 0, 3, {}},
        {"ChangedLoopBatchWritten", Setup::ChangedLoopBatch, {}, {}, {}, 0, 3, {}},
        {"CreateBatch", Setup::Ready, {"/CreateBatch"}, {}, {}, 0, 3, {}},
        {"CheckedFailure", Setup::ShortCartridge, {}, {}, {}, 0, 100, {}},
        // C002.GB is under the bar, and CART000.GB is there already: the rename fails with error 5.
        {"CheckedFailureInTheRenameInput",
         Setup::Ready,
         {},
         {"C-r", "cart000", "Enter"},
         RenamePrompt,
         0,
         5,
         {}},
        {"UnknownTerminal", Setup::Ready, {}, {}, {}, 0, 3, "no-such-terminal"},
        {"TerminalWithoutCursorAddressing", Setup::Ready, {}, {}, {}, 0, 3, "dumb"},
        {"CtrlC", Setup::Ready, {}, {"C-c"}, {}, 0, 255, {}},
        {"CtrlCAtTheDeleteQuestion", Setup::Ready, {}, {"C-d", "C-c"}, DeleteQuestion, 0, 255, {}},
        {"CtrlCInTheRenameInput", Setup::Ready, {}, {"C-r", "C-c"}, RenamePrompt, 0, 255, {}},
        {"Sigint", Setup::Ready, {}, {}, {}, SIGINT, 255, {}},
        {"Sigterm", Setup::Ready, {}, {}, {}, SIGTERM, 255, {}},
        {"Sighup", Setup::Ready, {}, {}, {}, SIGHUP, 255, {}},
        {"Sigquit", Setup::Ready, {}, {}, {}, SIGQUIT, 255, {}},
    };
    return endings;
}

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.Name;
}

class TerminalModes : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalModes, AreThoseFromBeforeTheRun) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    const Ending& ending = GetParam();
    TempDir place;
    const std::filesystem::path program =
        proof::InstallCartsel(place.Path(), ending.Place != Setup::NoLoopBatch);
    const std::filesystem::path roms = place / "roms";
    std::filesystem::create_directories(roms / "empty");
    if (ending.Place != Setup::NoCartridges) proof::WriteCartridges(roms, Cartridges);
    if (ending.Place != Setup::NoEmulator) WriteWholeFile(roms / "GB97.EXE", "");
    if (ending.Place == Setup::ChangedLoopBatch) {
        const std::filesystem::path loopBatch = program.parent_path() / "CARTGO.BAT";
        std::string text = ReadWholeFile(loopBatch);
        text[text.size() / 2] ^= 1;
        WriteWholeFile(loopBatch, text);
    }
    if (ending.Place == Setup::ShortCartridge) {
        WriteCartridge(roms / "SHORT.GB", {"SHORT"}, CartridgeHeaderEnd - 1);
    }

    std::vector<std::string> command = {program.string()};
    command.insert(command.end(), ending.Arguments.begin(), ending.Arguments.end());
    TmuxOptions options;
    options.Directory = roms;
    if (!ending.Term.empty()) {
        options.Term = ending.Term;
        // A newterm that fails leaves its half-made screen inside libtinfo, out of the program's reach;
        // the leak checker of a sanitizer build would turn that into exit code 1.
        options.Environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    }
    TmuxSession session(command, options);
    const bool interactive = !ending.Keys.empty() || ending.Signal != 0;
    if (interactive) {
        ASSERT_TRUE(session.WaitForText(BrowserShown)) << session.Capture();
        for (std::size_t i = 0; i < ending.Keys.size(); ++i) {
            if (i > 0) {
                if (ending.WaitBeforeLaterKeys.empty()) {
                    ASSERT_TRUE(session.WaitForTextGone(BrowserShown)) << session.Capture();
                } else {
                    ASSERT_TRUE(session.WaitForText(ending.WaitBeforeLaterKeys)) << session.Capture();
                }
            }
            session.SendKeys({ending.Keys[i]});
        }
        if (ending.Signal != 0) {
            ASSERT_TRUE(session.Signal(ending.Signal));
        }
    }

    const std::optional<int> exitCode = session.WaitForExit();
    ASSERT_TRUE(exitCode.has_value()) << "still running:\n" << session.Capture();
    EXPECT_EQ(*exitCode, ending.ExitCode) << session.Capture();
    const std::string before = session.TerminalModesBefore();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(session.TerminalModesAfter(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, TerminalModes, ::testing::ValuesIn(Endings()),
                         [](const ::testing::TestParamInfo<Ending>& instance) {
                             return instance.param.Name;
                         });

}  // namespace
