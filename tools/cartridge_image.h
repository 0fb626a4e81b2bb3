// Cartridge image files for the tests, the benchmark and the demo: a header title and codes, the rest zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

constexpr std::size_t CartridgeTitleOffset = 0x134;
constexpr std::size_t CartridgeTitleLength = 16;
constexpr std::size_t CartridgeDestinationOffset = 0x14A;
constexpr std::size_t CartridgeLicenseeOffset = 0x14B;
// The smallest file whose header reaches the old licensee code.
constexpr std::size_t CartridgeHeaderEnd = CartridgeLicenseeOffset + 1;
constexpr std::size_t DefaultCartridgeLength = 32 * 1024;

struct CartridgeHeader {
    // Up to 16 bytes, padded with bytes 0x00 to 16; longer titles are cut.
    std::string Title;
    std::uint8_t Destination = 0x01;  // byte 0x14A
    std::uint8_t Licensee = 0x33;     // byte 0x14B
};

// The bytes of an image of the given length; a length below the header's end cuts the header off there.
std::string CartridgeImage(const CartridgeHeader& header, std::size_t length = DefaultCartridgeLength);
// Writes the image to the file, made anew; throws std::runtime_error when it cannot be written.
void WriteCartridge(const std::filesystem::path& path, const CartridgeHeader& header,
                    std::size_t length = DefaultCartridgeLength);

// The header of an image file as the bytes stand; false when the file is too short or unreadable.
bool ReadCartridgeHeader(const std::filesystem::path& path, CartridgeHeader& header);
