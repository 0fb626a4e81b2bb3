// CARTGO.BAT beside the executable: the start-up check, its two reports and the writer, on real files.
#include "batch/loop_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "driver/command_line.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/batch/zlib_crc.h"
#include "tests/support/expected_texts.h"
#include "tests/support/test_support.h"

namespace {

// The whole file spelled out line by line, independent of the writer's tables.
const std::vector<std::string> LoopBatchLines = {
    ":" + std::string(77, '*'),
    ":* This batchfile is part of The Cartavo by the Cartavo Crew '98" + std::string(13, ' ') + "*",
    ":*" + std::string(75, ' ') + "*",
    ":* Please leave it intact." + std::string(51, ' ') + "*",
    ":*" + std::string(75, ' ') + "*",
    ":" + std::string(77, '*'),
    "",
    "@Echo Off",
    "Cls",
    "",
    ":Loop",
    "Cartsel.Exe %1 %2 %3 %4 %5 %6 %7 %8 %9",
    "If ErrorLevel 3 GoTo :Error",
    "If ErrorLevel 2 GoTo :Finish",
    "If ErrorLevel 1 GoTo :Play!",
    "If ErrorLevel 0 GoTo :FDNE",
    ":Play!",
    "Call TmpBatch.Bat",
    "GoTo :Loop",
    "",
    ":FDNE",
    "Cls",
    "Echo:",
    "Echo Cartavo Critical Error: The 'Cartsel.Exe' executable isn't found in the",
    "Echo" + std::string(30, ' ') + "current path.",
    "Echo" + std::string(29, ' ') + "Like the song: 'I can't do without It!'.",
    "Echo:",
    "Echo:",
    "GoTo :Error",
    "",
    ":Finish",
    "",
    ":Error",
};

// The last line gets its CR LF too; the checksum covers these bytes, so one missing line end would
// alter it.
std::string ExpectedFile() {
    std::string bytes;
    for (const std::string& line : LoopBatchLines)
        bytes += line + "\r\n";
    return bytes;
}

const std::vector<std::string>& MissingReport = expected::MissingLoopBatchReport;
const std::vector<std::string>& ChangedReport = expected::ChangedLoopBatchReport;
const std::vector<std::string>& WrittenReport = expected::LoopBatchWrittenReport;
using expected::Join;

// The executable in bin/, started from work/, as a user with CARTGO on the PATH would.
class LoopBatch : public ::testing::Test {
   protected:
    // Members are initialised before the constructor body runs, so the comma expression first
    // creates work and then yields its path. This needs dir_ to stay declared before here_.
    LoopBatch() : here_((std::filesystem::create_directories(dir_ / "work"), dir_ / "work")) {
        std::filesystem::create_directories(dir_ / "bin");
        // The batch file belongs in the folder of this path, bin, and not in the current one,
        // work. No executable is created there; the path is enough.
        SetCommandLine((dir_ / "bin" / "cartsel").string(), 0, nullptr);
        StartConsole();
        ClearScreen();
    }

    std::filesystem::path BatchFile() const { return dir_ / "bin" / "CARTGO.BAT"; }

    // The written file is exact, the cursor stands visible below the report, and the next start passes.
    void ExpectWrittenAndPassing(std::size_t reportRows) {
        // The cursor has to be looked at before StartConsole prepares the screen for the second
        // check. That check must return without ending the run, and the empty first row shows that
        // it reported nothing.
        EXPECT_EQ(ReadWholeFile(BatchFile()), ExpectedFile());
        EXPECT_TRUE(CursorState().Visible);
        EXPECT_EQ(CursorRow(), static_cast<int>(reportRows) + 1);
        EXPECT_FALSE(dir_.Exists("work/CARTGO.BAT"));
        StartConsole();
        EXPECT_EQ(RunToEnd(CheckLoopBatch).ExitCode, std::nullopt);
        EXPECT_EQ(ScreenRowText(1), "");
    }

    TempDir dir_;
    InDirectory here_;
};

TEST_F(LoopBatch, ExpectedCrcIsThatOfTheFileText) {
    // This ties the constant to zlib's result over the text spelled out above, so a change to the
    // batch file's text needs a new constant as well.
    EXPECT_EQ(ExpectedLoopBatchCrc, ZlibCrc(ExpectedFile()));
    EXPECT_EQ(LoopBatchLines.size(), 33u);
    for (std::size_t line = 0; line < 6; ++line)
        EXPECT_EQ(LoopBatchLines[line].size(), 78u) << line + 1;
}

TEST_F(LoopBatch, MissingFileIsReportedAndWrittenBesideTheExecutable) {
    EXPECT_EQ(RunToEnd(CheckLoopBatch).ExitCode, ExitReport);
    const auto expected = Join({MissingReport, WrittenReport});
    // One row more than the two reports is read, to show that nothing follows them.
    EXPECT_EQ(ScreenRowTexts(static_cast<int>(expected.size()) + 1), Join({expected, {""}}));
    ExpectWrittenAndPassing(expected.size());
}

TEST_F(LoopBatch, ChangedByteIsReportedAndRewritten) {
    std::string damaged = ExpectedFile();
    // The first line takes 78 + 2 bytes, so byte 100 is character 20 of the second line, counted
    // from 0: the blank between "is" and "part". The length stays the same, so it is the checksum
    // that gives the change away.
    damaged[100] = 'X';
    WriteWholeFile(BatchFile(), damaged);
    EXPECT_EQ(RunToEnd(CheckLoopBatch).ExitCode, ExitReport);
    const auto expected = Join({ChangedReport, WrittenReport});
    EXPECT_EQ(ScreenRowTexts(static_cast<int>(expected.size())), expected);
    ExpectWrittenAndPassing(expected.size());
}

TEST_F(LoopBatch, ReadOnlyFileCannotBeCheckedAndLosesItsMark) {
    WriteWholeFile(BatchFile(), ExpectedFile());
    ASSERT_EQ(chmod(BatchFile().c_str(), 0444), 0);
    EXPECT_EQ(RunToEnd(CheckLoopBatch).ExitCode, ExitReport);
    // The bytes are right, but the checksum routine does not open a read-only file and prints its
    // own line first. The report after it is the one for a changed file, not for a missing one.
    const auto expected = Join({{"CRC: File Not Found."}, ChangedReport, WrittenReport});
    EXPECT_EQ(ScreenRowTexts(static_cast<int>(expected.size())), expected);
    struct stat info = {};
    ASSERT_EQ(stat(BatchFile().c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
    ExpectWrittenAndPassing(expected.size());
}

TEST_F(LoopBatch, HiddenFileCountsAsMissing) {
    WriteWholeFile(BatchFile(), ExpectedFile());
    if (setxattr(BatchFile().c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes on this file system";
    }
    EXPECT_EQ(RunToEnd(CheckLoopBatch).ExitCode, ExitReport);
    // The contents are valid, so the attribute alone makes the file count as missing.
    EXPECT_EQ(ScreenRowText(3), MissingReport[2]);
    char value[16] = {};
    // A negative result means the attribute is gone. Had the new file kept the hidden mark, the
    // next start would count it as missing again.
    EXPECT_LT(getxattr(BatchFile().c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    ExpectWrittenAndPassing(MissingReport.size() + WrittenReport.size());
}

TEST_F(LoopBatch, CreateBatchRewritesAValidFileOnACleanScreen) {
    WriteWholeFile(BatchFile(), ExpectedFile());
    const char* words[] = {"-CreateBatch"};
    SetCommandLine((dir_ / "bin" / "cartsel").string(), 1, words);
    // The check passes first, so the rewrite below comes from the -CreateBatch word and not from a
    // bad file. The text written next must be gone when the report begins in row 1.
    ASSERT_EQ(RunToEnd(CheckLoopBatch).ExitCode, std::nullopt);
    WriteText("left over from before");
    EXPECT_EQ(RunToEnd(ReadCommandLine).ExitCode, ExitReport);
    EXPECT_EQ(ScreenRowTexts(static_cast<int>(WrittenReport.size()) + 1), Join({WrittenReport, {""}}));
    ExpectWrittenAndPassing(WrittenReport.size());
}

}  // namespace
