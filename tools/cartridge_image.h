// Cartridge image files for the tests, the benchmark and the demo: a 32 KiB ROM-only image that a Game Boy
// (or an emulator) accepts and boots, showing its title on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

constexpr std::size_t CartridgeEntryOffset = 0x100;  // where the console starts the program
constexpr std::size_t CartridgeLogoOffset = 0x104;   // the boot logo, 48 bytes the console compares
constexpr std::size_t CartridgeLogoLength = 48;
constexpr std::size_t CartridgeTitleOffset = 0x134;
constexpr std::size_t CartridgeTitleLength = 16;
constexpr std::size_t CartridgeColorFlagOffset = 0x143;    // the title's last byte on a Color cartridge
constexpr std::size_t CartridgeNewLicenseeOffset = 0x144;  // two ASCII characters
constexpr std::size_t CartridgeNewLicenseeLength = 2;
constexpr std::size_t CartridgeTypeOffset = 0x147;     // 0x00: ROM only, no mapper
constexpr std::size_t CartridgeRomSizeOffset = 0x148;  // 0x00: 32 KiB
constexpr std::size_t CartridgeRamSizeOffset = 0x149;  // 0x00: none
constexpr std::size_t CartridgeDestinationOffset = 0x14A;
constexpr std::size_t CartridgeLicenseeOffset = 0x14B;
constexpr std::size_t CartridgeHeaderChecksumOffset = 0x14D;
constexpr std::size_t CartridgeGlobalChecksumOffset = 0x14E;  // two bytes, high byte first
// The smallest file whose header reaches the old licensee code.
constexpr std::size_t CartridgeHeaderEnd = CartridgeLicenseeOffset + 1;
constexpr std::size_t DefaultCartridgeLength = std::size_t{32} * 1024;

struct CartridgeHeader {
    // Up to 16 bytes, padded with bytes 0x00 to 16; longer titles are cut.
    std::string Title;
    std::uint8_t Destination = 0x01;  // byte 0x14A
    std::uint8_t Licensee = 0x33;     // byte 0x14B
    // Byte 0x143 when not 0 (0x80 for both models, 0xC0 for the Color alone): the title is cut to 15.
    std::uint8_t ColorFlag = 0x00;
    // Bytes 0x144-0x145, up to two characters, padded with bytes 0x00 (the maker when Licensee is 0x33).
    std::string NewLicensee{};
};

// The bytes of an image of the given length. The full 32 KiB boots; a shorter length cuts the image there
// (below the header's end the header is cut off too), a longer one pads it with bytes 0x00, which leaves
// the checksums true.
std::string CartridgeImage(const CartridgeHeader& header, std::size_t length = DefaultCartridgeLength);
// Writes the image to the file, made anew; throws std::runtime_error when it cannot be written.
void WriteCartridge(const std::filesystem::path& path, const CartridgeHeader& header,
                    std::size_t length = DefaultCartridgeLength);

// The header of an image file as the bytes stand; false when the file is too short or unreadable.
bool ReadCartridgeHeader(const std::filesystem::path& path, CartridgeHeader& header);
