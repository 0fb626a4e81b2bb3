// The report of written files: what the menu encodes is what the runner decodes, and a damaged report
// yields only its whole records.
#include "host/files/files.h"

#include <gtest/gtest.h>

#include "host/process.h"

TEST(WrittenFiles, RecordsComeBackAsWritten) {
    const std::string bytes = "@Echo Off\r\nCls\r\n\r\n\"/opt/My Emu/run\" 100%%\\A.GB\r\n";
    std::string report = EncodeWrittenFile("/roms/TmpBatch.Bat", bytes);
    // The length 4 is given because a string made from the bare literal would end at its zero
    // byte. The second record follows the first with nothing between them, so the decoder must
    // find the border from the lengths.
    report += EncodeWrittenFile("/usr/lib/cartavo/CARTGO.BAT", std::string("a\0b\n", 4));
    const std::vector<WrittenFile> files = DecodeWrittenFiles(report);
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0].HostPath, "/roms/TmpBatch.Bat");
    EXPECT_EQ(files[0].Bytes, bytes);
    EXPECT_EQ(files[1].HostPath, "/usr/lib/cartavo/CARTGO.BAT");
    EXPECT_EQ(files[1].Bytes, std::string("a\0b\n", 4));
}

TEST(WrittenFiles, DamagedReportsKeepOnlyWholeRecords) {
    const std::string whole = EncodeWrittenFile("/r/TmpBatch.Bat", "x\r\n");
    // The whole record has a path of 15 bytes and a content of 3, the numbers in the row cut in
    // the header. Twenty nines exceed the largest 64-bit number, so that length must be refused,
    // not wrapped round to a small one.
    const struct {
        const char* Name;
        std::string Report;
        std::size_t Records;
    } cases[] = {
        {"empty", "", 0},
        {"cut in the bytes", whole.substr(0, whole.size() - 1), 0},
        {"cut in the header", "15 3", 0},
        {"no digits", " 3\nabc", 0},
        {"length beyond the end", "99999999999999999999 1\nx", 0},
        {"whole then garbage", whole + "garbage", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeWrittenFiles(c.Report).size(), c.Records) << c.Name;
}
