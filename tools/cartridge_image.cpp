// Cartridge image files: build, write and read back the header fields the menu looks at.
#include "tools/cartridge_image.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

// Builds an image in memory, writes it to disk and reads its header back, both directions sharing
// one set of offsets. WriteCartridge takes its bytes from CartridgeImage; ReadCartridgeHeader
// needs just the first 0x14C bytes and leaves the caller's header untouched on failure.
std::string CartridgeImage(const CartridgeHeader& header, std::size_t length) {
    // Holds at least 0x14C bytes, so the header writes stay in bounds even for length 0; the final
    // resize cuts back to the length asked for.
    std::string bytes(std::max(length, CartridgeHeaderEnd), '\0');
    const std::size_t titleLength = std::min(header.Title.size(), CartridgeTitleLength);
    std::copy_n(header.Title.begin(), titleLength, bytes.begin() + CartridgeTitleOffset);
    bytes[CartridgeDestinationOffset] = static_cast<char>(header.Destination);
    bytes[CartridgeLicenseeOffset] = static_cast<char>(header.Licensee);
    bytes.resize(length);
    return bytes;
}

void WriteCartridge(const std::filesystem::path& path, const CartridgeHeader& header, std::size_t length) {
    const std::string bytes = CartridgeImage(header, length);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still reaches the check below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool ReadCartridgeHeader(const std::filesystem::path& path, CartridgeHeader& header) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(CartridgeHeaderEnd, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    // The padding stays: QUARRY comes back as 16 bytes, ten of them 0x00.
    header.Title = bytes.substr(CartridgeTitleOffset, CartridgeTitleLength);
    header.Destination = static_cast<std::uint8_t>(bytes[CartridgeDestinationOffset]);
    header.Licensee = static_cast<std::uint8_t>(bytes[CartridgeLicenseeOffset]);
    return true;
}
