// The end of a run and the stops between, in a real terminal: what the terminal shows afterwards, where
// the prompt comes, and the signals of job control and of resource limits.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exit_codes.h"
#include "tests/e2e/terminal/notice_file.h"
#include "tests/support/expected_texts.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
constexpr std::string_view BrowserShown = "cartridge-files read.";
const std::string PrLimit = "/usr/bin/prlimit";
// A shell with job control, as a user has it.
const std::string Bash = "/usr/bin/bash";

// The menu and the loop in bin/, run from work/ with the notice file of the key waits at notices.
class EndOfRun : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(dir_ / "bin");
        CopyLoopPrograms(BuildDirectory, dir_ / "bin");
        dir_.Write("work/gb97.exe", "emulator");
        dir_.Write("work/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
        dir_.Write("work/zelda.gb", CartridgeImage({"ZELDA", 0x00, 0x00}));
    }

    TmuxOptions Options(std::string term = "tmux-256color") const {
        TmuxOptions options;
        options.Directory = Work();
        options.Term = std::move(term);
        options.Environment.emplace_back("CARTAVO_KEY_NOTICE", Notices().string());
        return options;
    }
    fs::path Work() const { return dir_ / "work"; }
    fs::path Notices() const { return dir_ / "notices"; }
    std::string Program(const char* name = "cartsel") const { return (dir_ / "bin" / name).string(); }

    TempDir dir_;
};

// A normal end leaves a cleared screen memory, and so a cleared terminal: not what the emulator left on
// the normal screen before the menu came back.
TEST_F(EndOfRun, EscInsideTheLoopLeavesAClearedTerminal) {
    dir_.Write("work/gb97.exe", "#!/bin/sh\necho THE EMULATOR WAS HERE\n");
    fs::permissions(Work() / "gb97.exe", fs::perms::owner_all);
    TmuxSession session({Program("cartgo")}, Options());
    ASSERT_TRUE(WaitForNotices(Notices(), 1)) << session.Capture();
    session.SendKeys({"Enter"});
    // The game ran, and the menu is back waiting for a key.
    ASSERT_TRUE(WaitForNotices(Notices(), 2)) << session.Capture();
    ASSERT_TRUE(session.WaitForText(BrowserShown)) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
    EXPECT_EQ(session.Capture(), "");
    EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

// The same for the menu alone, with and without an alternate screen: the text from before the run is
// gone, and the prompt comes at the top of the cleared terminal.
TEST_F(EndOfRun, EscLeavesAClearedTerminalWithThePromptAtTheTop) {
    for (const char* term : {"screen", "linux"}) {
        SCOPED_TRACE(term);
        fs::remove(Notices());
        TmuxSession session({"/bin/sh", "-c", "echo TEXT FROM BEFORE; exec \"$0\"", Program()},
                            Options(term));
        ASSERT_TRUE(WaitForNotices(Notices(), 1)) << session.Capture();
        session.SendKeys({"Escape"});
        ASSERT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
        EXPECT_EQ(session.Capture(), "");
        const PaneCursor cursor = session.Cursor();
        EXPECT_EQ(cursor.Visible, 1);
        EXPECT_EQ(cursor.Column, 0);
        EXPECT_EQ(cursor.Row, 0);
        EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
    }
}

// The prompt comes where the final screen's cursor stands: under the help text, and after the two empty
// rows that end a fatal message; with an alternate screen (screen) and without one (linux), where
// ncurses puts the cursor on the last row when it ends.
TEST_F(EndOfRun, ThePromptComesWhereTheFinalScreensCursorStands) {
    for (const char* term : {"screen", "linux"}) {
        SCOPED_TRACE(term);
        {
            TmuxSession help({Program(), "/?"}, Options(term));
            ASSERT_EQ(help.WaitForExit(), ExitReport) << help.Capture();
            for (std::size_t row = 0; row < expected::HelpRows.size(); ++row)
                EXPECT_EQ(help.Row(static_cast<int>(row) + 1), expected::HelpRows[row]) << "row " << row + 1;
            const PaneCursor cursor = help.Cursor();
            EXPECT_EQ(cursor.Visible, 1);
            EXPECT_EQ(cursor.Column, 0);
            EXPECT_EQ(cursor.Row, 22);  // row 23
            EXPECT_EQ(help.TerminalModesAfter(), help.TerminalModesBefore());
        }
        {
            fs::rename(Work() / "gb97.exe", Work() / "gb97.old");
            TmuxSession fatal({Program()}, Options(term));
            ASSERT_EQ(fatal.WaitForExit(), ExitReport) << fatal.Capture();
            EXPECT_EQ(fatal.Row(2), "Critical Cartavo Error! :");
            const PaneCursor cursor = fatal.Cursor();
            EXPECT_EQ(cursor.Visible, 1);
            EXPECT_EQ(cursor.Column, 0);
            EXPECT_EQ(cursor.Row, 6) << fatal.Capture();  // row 7, after the message's two empty rows
            fs::rename(Work() / "gb97.old", Work() / "gb97.exe");
        }
    }
}

// A file-size limit makes the write of the launch batch file fail like a full disk: the checked failure
// with its report, the old file as it was, no temporary file left, the terminal restored.
TEST_F(EndOfRun, AFileSizeLimitIsAWriteErrorNotADeath) {
    const std::string oldBatch = "@Echo Off\r\nREM the one from before\r\n";
    dir_.Write("work/TmpBatch.Bat", oldBatch);
    // The batch line names the emulator by its whole path, so the file outgrows the limit.
    const std::string emulator = "-Emu:" + (Work() / "gb97.exe").string();
    if (!fs::exists(PrLimit)) GTEST_SKIP() << PrLimit << " (util-linux) is not installed";
    TmuxSession session({PrLimit, "--fsize=40", "--", Program(), emulator}, Options());
    ASSERT_TRUE(session.WaitForText(BrowserShown)) << session.Capture();
    ASSERT_TRUE(WaitForNotices(Notices(), 1)) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_EQ(session.WaitForExit(), 101) << session.Capture();
    EXPECT_NE(session.Capture().find("Cartsel: error 101"), std::string::npos) << session.Capture();
    EXPECT_EQ(dir_.Read("work/TmpBatch.Bat"), oldBatch);
    EXPECT_EQ(SortedNames(Work()),
              (std::vector<std::string>{"TmpBatch.Bat", "gb97.exe", "tetris.gb", "zelda.gb"}));
    EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

// The report of a checked failure goes to standard error; when that is a pipe nobody reads any more, the
// run still ends with its own exit code, not by SIGPIPE.
TEST_F(EndOfRun, AReportIntoAClosedPipeIsNoDeath) {
    // Standard output stays the terminal; standard error goes into a pipe whose reader is gone at once.
    const std::string script =
        "exec 3>&1; ( \"$0\" 2>&1 >&3 3>&-; echo $? > ../status.tmp; mv ../status.tmp ../status ) | true";
    TmuxSession session({"/bin/sh", "-c", script, Program()}, Options());
    ASSERT_TRUE(WaitForNotices(Notices(), 1)) << session.Capture();
    // The rename into the name of the other cartridge is refused by the host: error 5.
    session.SendKeys({"C-r"});
    ASSERT_TRUE(WaitForNotices(Notices(), 2)) << session.Capture();
    session.SendLiteral("zelda");
    ASSERT_TRUE(WaitForNotices(Notices(), 3)) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForExit().has_value()) << session.Capture();
    ASSERT_TRUE(dir_.Exists("status")) << session.Capture();
    EXPECT_EQ(dir_.Read("status"), "5\n");
    EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

// Stopped from outside as a shell's job: the shell gets the terminal as it was, and `fg` brings the menu
// back, drawn whole and taking keys. Ctrl+Z is a key of the PC, not a stop.
TEST_F(EndOfRun, AStoppedMenuGivesTheTerminalBackAndComesBackWithFg) {
    TmuxOptions options = Options();
    options.Environment.emplace_back("PS1", "PROMPT$ ");
    if (!fs::exists(Bash)) GTEST_SKIP() << Bash << " is not installed";
    TmuxSession shell({Bash, "--norc", "--noprofile", "-i"}, options);
    ASSERT_TRUE(shell.WaitForText("PROMPT$")) << shell.Capture();
    shell.TypeAheadLiteral("stty -g > ../before\n");
    // A shell gives up the rest of a command list once a job of it stops, so the menu is a command alone.
    shell.TypeAheadLiteral(Program() + "\n");
    ASSERT_TRUE(WaitForNotices(Notices(), 1)) << shell.Capture();
    ASSERT_TRUE(shell.WaitForText(BrowserShown)) << shell.Capture();
    const std::vector<int> children = ChildrenOf(shell.ProgramPid());
    ASSERT_FALSE(children.empty());
    const int menu = children.front();

    ASSERT_EQ(kill(menu, SIGTSTP), 0);
    ASSERT_TRUE(shell.WaitForText("Stopped")) << shell.Capture();
    EXPECT_EQ(ProcessState(menu), 'T');
    EXPECT_EQ(shell.PaneFormat("#{alternate_on} #{cursor_flag}"), "0 1\n");
    EXPECT_EQ(shell.Capture().find(BrowserShown), std::string::npos) << shell.Capture();

    shell.TypeAheadLiteral("fg\n");
    ASSERT_TRUE(WaitForNotices(Notices(), 2)) << shell.Capture();
    ASSERT_TRUE(shell.WaitForText(BrowserShown)) << shell.Capture();
    EXPECT_TRUE(shell.WaitForText("TETRIS")) << shell.Capture();
    EXPECT_EQ(shell.PaneFormat("#{alternate_on}"), "1\n");
    // Ctrl+Z reaches the menu as its key; it stays, and takes the next key.
    shell.SendKeys({"C-z"});
    ASSERT_TRUE(WaitForNotices(Notices(), 3)) << shell.Capture();
    EXPECT_NE(ProcessState(menu), 'T');
    shell.SendKeys({"Escape"});
    ASSERT_TRUE(shell.WaitForText("PROMPT$")) << shell.Capture();
    // The file appears whole, by rename, so it is never read half written.
    shell.TypeAheadLiteral("echo STATUS=$?; stty -g > ../after.tmp; mv ../after.tmp ../after\n");
    ASSERT_TRUE(shell.WaitForText("STATUS=2")) << shell.Capture();
    Eventually([this] { return dir_.Exists("after"); });
    EXPECT_EQ(dir_.Read("after"), dir_.Read("before"));
}

}  // namespace
