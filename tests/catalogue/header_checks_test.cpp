// The header's own checks: the checksum and the boot logo as a console tests them, and the ROM size
// code against the file's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "tools/cartridge_image.h"

namespace {

HeaderChecks Checks(const std::string& bytes, std::uint64_t fileSize) {
    return CheckHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fileSize);
}

// The boot program's sum over 25 bytes of 0x00 is 0 - 25 = 0xE7: a result known without our arithmetic.
TEST(HeaderChecksTest, TheChecksumIsTheBootProgramsSum) {
    std::string bytes = CartridgeImage({"", 0x00, 0x00}).substr(0, HeaderBlockLength);
    bytes.replace(0x134, 25, std::string(25, '\0'));
    bytes[0x14D] = static_cast<char>(0xE7);
    EXPECT_TRUE(Checks(bytes, DefaultCartridgeLength).ChecksumHolds);
    bytes[0x14D] = static_cast<char>(0xE6);
    EXPECT_FALSE(Checks(bytes, DefaultCartridgeLength).ChecksumHolds);
    // One byte of 0xFF: 0 - 25 - 0xFF = 0xE8.
    bytes[0x140] = static_cast<char>(0xFF);
    bytes[0x14D] = static_cast<char>(0xE8);
    EXPECT_TRUE(Checks(bytes, DefaultCartridgeLength).ChecksumHolds);
    // The sum stops before 0x14D: the global checksum behind it counts for nothing.
    bytes[0x14E] = 0x12;
    EXPECT_TRUE(Checks(bytes, DefaultCartridgeLength).ChecksumHolds);
}

TEST(HeaderChecksTest, TheLogoIsComparedByteForByte) {
    const std::string image = CartridgeImage({"LOGO"});
    EXPECT_TRUE(Checks(image, image.size()).LogoHolds);
    for (std::size_t offset : {std::size_t{0x104}, std::size_t{0x11C}, std::size_t{0x133}}) {
        std::string damaged = image;
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0x80);
        EXPECT_FALSE(Checks(damaged, image.size()).LogoHolds) << offset;
        EXPECT_TRUE(Checks(damaged, image.size()).ChecksumHolds) << offset;
    }
}

struct SizeCase {
    std::uint8_t Code;
    std::uint64_t FileSize;
    RomSizeCheck Expected;
};

TEST(HeaderChecksTest, TheRomSizeCodeAgainstTheFilesSize) {
    constexpr std::uint64_t KiB = 1024;
    const std::vector<SizeCase> cases = {
        {0x00, 32 * KiB, RomSizeCheck::Matches},      {0x00, 32 * KiB - 1, RomSizeCheck::Short},
        {0x00, 32 * KiB + 1, RomSizeCheck::Long},     {0x01, 64 * KiB, RomSizeCheck::Matches},
        {0x05, 1024 * KiB, RomSizeCheck::Matches},    {0x08, 8192 * KiB, RomSizeCheck::Matches},
        {0x52, KiB * 16 * 72, RomSizeCheck::Matches}, {0x53, KiB * 16 * 80, RomSizeCheck::Matches},
        {0x54, KiB * 16 * 96, RomSizeCheck::Matches}, {0x09, 16384 * KiB, RomSizeCheck::UnknownCode},
        {0xFF, 32 * KiB, RomSizeCheck::UnknownCode},
    };
    std::string bytes = CartridgeImage({"SIZE"}).substr(0, HeaderBlockLength);
    for (const SizeCase& c : cases) {
        bytes[0x148] = static_cast<char>(c.Code);
        EXPECT_EQ(Checks(bytes, c.FileSize).RomSize, c.Expected) << int{c.Code} << " " << c.FileSize;
    }
}

// A file that ends inside the header fails the checks it cannot reach, and is short of any ROM size.
TEST(HeaderChecksTest, AFileEndingInTheHeaderFailsWhatItLacks) {
    const std::string image = CartridgeImage({"SHORT"});
    const HeaderChecks upToTheChecksum = Checks(image.substr(0, 0x14D), 0x14D);
    EXPECT_FALSE(upToTheChecksum.ChecksumHolds);
    EXPECT_TRUE(upToTheChecksum.LogoHolds);
    EXPECT_EQ(upToTheChecksum.RomSize, RomSizeCheck::Short);
    const HeaderChecks insideTheLogo = Checks(image.substr(0, 0x120), 0x120);
    EXPECT_FALSE(insideTheLogo.LogoHolds);
    EXPECT_EQ(insideTheLogo.RomSize, RomSizeCheck::UnknownCode);
}

}  // namespace
