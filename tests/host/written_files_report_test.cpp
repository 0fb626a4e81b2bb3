// The menu's report of the files it wrote, through the descriptor that the loop names: the exact bytes
// and the absolute path of each text file, and nothing at all for a descriptor that is no pipe.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/files/files.h"
#include "host/process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const std::string& path, const std::vector<std::string>& lines) {
    TextOutput file;
    TextRewrite(file, DosPath(path));
    for (const std::string& line : lines)
        TextWriteLine(file, line);
    TextClose(file);
}

// Everything in the pipe so far, without waiting.
std::string Drain(int fd) {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n = read(fd, buffer, sizeof buffer); n > 0; n = read(fd, buffer, sizeof buffer))
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

class WrittenFilesReport : public ::testing::Test {
   protected:
    void SetUp() override { ASSERT_EQ(pipe2(ends_, O_CLOEXEC | O_NONBLOCK), 0); }
    void TearDown() override {
        close(ends_[0]);
        close(ends_[1]);
        // The next test's run starts without a report.
        unsetenv(WrittenFilesVariable);
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    }

    // A run of the menu that the variable names this descriptor to.
    void StartRunReportingTo(const std::string& value) {
        setenv(WrittenFilesVariable, value.c_str(), 1);
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    }

    int ends_[2] = {-1, -1};
    TempDir dir;
    InDirectory here{dir.Path()};
};

TEST_F(WrittenFilesReport, EachTextFileIsReportedWithItsAbsolutePathAndExactBytes) {
    fs::create_directories(dir / "bin");
    dir.Write("bin/CARTGO.BAT", "old");
    StartRunReportingTo(std::to_string(ends_[1]));
    WriteText("TMPBATCH.BAT", {"@Echo Off", "Cls", "", "\"/opt/My Emu/run\" 100%%\\TETRIS.GB"});
    WriteText((dir / "bin" / "CARTGO.BAT").string(), std::vector<std::string>(150, std::string(78, '*')));
    const std::vector<WrittenFile> files = DecodeWrittenFiles(Drain(ends_[0]));
    ASSERT_EQ(files.size(), 2u);
    const fs::path real = fs::canonical(dir.Path());
    EXPECT_EQ(files[0].HostPath, (real / "TMPBATCH.BAT").string());
    EXPECT_EQ(files[0].Bytes, "@Echo Off\r\nCls\r\n\r\n\"/opt/My Emu/run\" 100%%\\TETRIS.GB\r\n");
    EXPECT_EQ(files[0].Bytes, ReadWholeFile(files[0].HostPath));
    // Longer than the text buffer: flushed in parts, reported whole, and replacing the old file.
    EXPECT_EQ(files[1].HostPath, (real / "bin" / "CARTGO.BAT").string());
    EXPECT_EQ(files[1].Bytes.size(), 150u * 80u);
    EXPECT_EQ(files[1].Bytes, ReadWholeFile(dir / "bin" / "CARTGO.BAT"));
}

TEST_F(WrittenFilesReport, ATextFileReplacingOneInAnotherCaseIsReportedUnderTheNameItHas) {
    dir.Write("TmpBatch.Bat", "old");
    StartRunReportingTo(std::to_string(ends_[1]));
    WriteText("TMPBATCH.BAT", {"@Echo Off"});
    const std::vector<WrittenFile> files = DecodeWrittenFiles(Drain(ends_[0]));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].HostPath, (fs::canonical(dir.Path()) / "TmpBatch.Bat").string());
}

TEST_F(WrittenFilesReport, ADescriptorThatIsNoPipeForWritingGetsNothing) {
    dir.Write("other", "");
    const int file = open((dir / "other").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    for (const std::string& value :
         {std::to_string(file), std::to_string(ends_[0]), std::string("99999"), std::string(" 1"),
          std::to_string(ends_[1]) + "x", std::string("-1"), std::string("")}) {
        SCOPED_TRACE("'" + value + "'");
        StartRunReportingTo(value);
        WriteText("TMPBATCH.BAT", {"@Echo Off"});
        EXPECT_EQ(dir.Read("TMPBATCH.BAT"), "@Echo Off\r\n");
    }
    close(file);
    EXPECT_EQ(dir.Read("other"), "");
    EXPECT_EQ(Drain(ends_[0]), "");
}

// A loop that never reads keeps the menu waiting a moment at most, and the file is written all the same.
TEST_F(WrittenFilesReport, AFullPipeDropsTheReportAndTheFileIsWrittenAllTheSame) {
    std::string filler(1 << 16, 'x');
    while (write(ends_[1], filler.data(), filler.size()) > 0) {
    }
    StartRunReportingTo(std::to_string(ends_[1]));
    WriteText("TMPBATCH.BAT", {"@Echo Off"});
    EXPECT_EQ(dir.Read("TMPBATCH.BAT"), "@Echo Off\r\n");
}

}  // namespace
