// The header's own checks, as a console makes them before it starts a cartridge: the header checksum,
// the boot logo, and the ROM size against the file's size.
#include <array>
#include <cstdint>

#include "catalogue/catalogue.h"

namespace {

constexpr std::size_t ChecksumFirst = 0x134;
constexpr std::size_t ChecksumOffset = 0x14D;
constexpr std::size_t RomSizeOffset = 0x148;
constexpr std::uint64_t SmallestRom = std::uint64_t{32} * 1024;
constexpr std::uint8_t LargestDoublingCode = 0x08;  // 8 MiB
constexpr std::uint64_t BankSize = std::uint64_t{16} * 1024;

// The three odd sizes (72, 80 and 96 banks) that a few early documents name; 0 for a code of none.
std::uint64_t RomSizeOf(std::uint8_t code) {
    if (code <= LargestDoublingCode) return SmallestRom << code;
    switch (code) {
        case 0x52:
            return 72 * BankSize;
        case 0x53:
            return 80 * BankSize;
        case 0x54:
            return 96 * BankSize;
        default:
            return 0;
    }
}

}  // namespace

const std::array<std::uint8_t, BootLogoLength> BootLogo = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

std::uint8_t HeaderChecksum(const std::uint8_t* bytes) {
    std::uint8_t sum = 0;
    for (std::size_t i = ChecksumFirst; i < ChecksumOffset; ++i)
        sum = static_cast<std::uint8_t>(sum - bytes[i] - 1);
    return sum;
}

HeaderChecks CheckHeader(const std::uint8_t* bytes, std::size_t length, std::uint64_t fileSize) {
    HeaderChecks checks;
    if (length > BootLogoOffset + BootLogo.size() - 1) {
        checks.LogoHolds = true;
        for (std::size_t i = 0; i < BootLogo.size(); ++i)
            if (bytes[BootLogoOffset + i] != BootLogo[i]) checks.LogoHolds = false;
    }
    if (length > ChecksumOffset) checks.ChecksumHolds = HeaderChecksum(bytes) == bytes[ChecksumOffset];
    const std::uint64_t romSize = length > RomSizeOffset ? RomSizeOf(bytes[RomSizeOffset]) : 0;
    if (romSize == 0) {
        checks.RomSize = RomSizeCheck::UnknownCode;
    } else if (fileSize < romSize) {
        checks.RomSize = RomSizeCheck::Short;
    } else if (fileSize > romSize) {
        checks.RomSize = RomSizeCheck::Long;
    } else {
        checks.RomSize = RomSizeCheck::Matches;
    }
    return checks;
}
