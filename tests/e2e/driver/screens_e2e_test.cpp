// The real cartsel in a real terminal: the reports that end a run stay on the screen after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected_texts.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace {

using expected::HelpRows;
const std::vector<std::string> WrittenRows =
    expected::Join({expected::MissingLoopBatchReport, expected::LoopBatchWrittenReport});

// A copy of the program in bin/, so its CARTGO.BAT is the test's own; run from work/, where the
// emulator and one cartridge lie.
class ReportsOnTheTerminal : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::copy_file(CARTAVO_CARTSEL, Program());
        dir_.Write("work/gb97.exe", "emulator");
        dir_.Write("work/tetris.gb", std::string(0x150, '\0'));
    }

    TmuxOptions InWork() const {
        TmuxOptions options;
        options.Directory = dir_ / "work";
        return options;
    }

    std::string Program() const { return (dir_ / "bin" / "cartsel").string(); }

    // The run's exit status; the pane keeps what the program left on the normal screen.
    int RunToEnd(TmuxSession& session) {
        const auto status = session.WaitForExit();
        EXPECT_TRUE(status.has_value());
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
        return status.value_or(-1);
    }

    // The first rows of the pane, compared with what the report wrote.
    void ExpectTopRows(const TmuxSession& session, const std::vector<std::string>& rows) {
        std::vector<std::string> shown = Lines(session.Capture());
        shown.resize(rows.size());
        EXPECT_EQ(shown, rows);
    }

    // The cursor stands visible in column 1 of the row given (0-based), where the final screen left it.
    void ExpectCursorBelow(const TmuxSession& session, std::size_t rows) {
        const PaneCursor cursor = session.Cursor();
        EXPECT_EQ(cursor.Visible, 1);
        EXPECT_EQ(cursor.Column, 0);
        EXPECT_EQ(cursor.Row, static_cast<int>(rows));
    }

    void WriteLoopBatch() {
        TmuxSession session({Program(), "-CreateBatch"}, InWork());
        ASSERT_EQ(RunToEnd(session), 3);
        ASSERT_TRUE(dir_.Exists("bin/CARTGO.BAT"));
    }

    TempDir dir_;
};

TEST_F(ReportsOnTheTerminal, MissingLoopBatchIsWrittenEvenWhenHelpIsAsked) {
    TmuxSession session({Program(), "/?"}, InWork());
    EXPECT_EQ(RunToEnd(session), 3);
    ExpectTopRows(session, WrittenRows);
    ExpectCursorBelow(session, WrittenRows.size());
    EXPECT_TRUE(dir_.Exists("bin/CARTGO.BAT"));
    EXPECT_FALSE(dir_.Exists("work/CARTGO.BAT"));
}

TEST_F(ReportsOnTheTerminal, HelpStaysAboveThePrompt) {
    WriteLoopBatch();
    TmuxSession session({Program(), "/h"}, InWork());
    EXPECT_EQ(RunToEnd(session), 3);
    ExpectTopRows(session, HelpRows);
    ExpectCursorBelow(session, HelpRows.size());
}

TEST_F(ReportsOnTheTerminal, FatalErrorInLightGreyOnBlack) {
    WriteLoopBatch();
    std::filesystem::remove(dir_ / "work" / "gb97.exe");
    TmuxSession session({Program()}, InWork());
    EXPECT_EQ(RunToEnd(session), 3);
    const std::vector<std::string> rows = {"", "Critical Cartavo Error! :", "",
                                           "The emulator isn't found in the current directory."};
    ExpectTopRows(session, rows);
    // The message ends with two empty rows, and the prompt comes after them.
    ExpectCursorBelow(session, rows.size() + 2);
    // Light grey on black is printed in the terminal's own colours: no colour escapes on these rows.
    const std::vector<std::string> coloured = Lines(session.CaptureWithEscapes());
    for (std::size_t row = 0; row < rows.size() && row < coloured.size(); ++row) {
        EXPECT_EQ(coloured[row].find("\033["), std::string::npos)
            << "row " << row + 1 << ": " << coloured[row];
    }
}

}  // namespace
