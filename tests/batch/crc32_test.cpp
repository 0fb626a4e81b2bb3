// The file checksum agrees with zlib's crc32 at every block boundary, and reports files it cannot open.
#include "batch/crc32.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "host/dos.h"
#include "screen/console.h"
#include "tests/batch/zlib_crc.h"
#include "tests/support/test_support.h"

namespace {

// Every byte value occurs, in no simple order, so a wrong table entry or a byte order slip shows.
std::string Content(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(Crc32, StandardCheckValue) {
    std::uint32_t crc = Crc32Start;
    for (char c : std::string_view("123456789"))
        crc = Crc32Update(static_cast<std::uint8_t>(c), crc);
    EXPECT_EQ(Crc32Final(crc), 0xCBF43926u);
}

TEST(Crc32, FileChecksumMatchesZlibAroundBlockBoundaries) {
    TempDir dir;
    InDirectory here(dir.Path());
    StartConsole();
    for (std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 100000u}) {
        SCOPED_TRACE(size);
        const std::string bytes = Content(size);
        dir.Write("data.bin", bytes);
        const FileChecksum checksum = FileCrc32("DATA.BIN");
        ASSERT_TRUE(checksum.Found);
        EXPECT_EQ(checksum.Crc, ZlibCrc(bytes));
    }
    EXPECT_EQ(ScreenRowText(1), "");
}

TEST(Crc32, MissingOrReadOnlyFileIsNotFound) {
    TempDir dir;
    InDirectory here(dir.Path());
    dir.Write("LOCKED.BAT", "intact");
    ASSERT_EQ(chmod((dir.Path() / "LOCKED.BAT").c_str(), 0444), 0);
    for (const char* name : {"MISSING.BAT", "LOCKED.BAT"}) {
        SCOPED_TRACE(name);
        StartConsole();
        const FileChecksum checksum = FileCrc32(name);
        EXPECT_FALSE(checksum.Found);
        EXPECT_EQ(ScreenRowText(1), "CRC: File Not Found.");
        EXPECT_EQ(CursorRow(), 2);
        EXPECT_EQ(CursorColumn(), 1);
    }
}

}  // namespace
