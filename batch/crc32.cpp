// The CRC-32 of a whole file, read in blocks through a table fixed when the program is built.
#include "batch/crc32.h"

#include <array>

#include "host/dos.h"
#include "screen/console.h"

namespace {

// A running CRC starts at Crc32Start, takes each byte in file order through the table in
// Crc32Update, and is inverted once at the end by Crc32Final; FileCrc32 drives that sequence block
// by block.
constexpr std::uint32_t ReflectedPolynomial = 0xEDB88320;
constexpr std::uint32_t FinalXor = 0xFFFFFFFF;
constexpr int BitsPerByte = 8;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t value = n;
        // Bits leave at the low end: n = 0x80 shifts down to 1 in seven steps, and the eighth
        // gives 0xEDB88320.
        for (int bit = 0; bit < BitsPerByte; ++bit)
            value = (value & 1) ? (value >> 1) ^ ReflectedPolynomial : value >> 1;
        table[n] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CrcTable = MakeCrcTable();
static_assert(CrcTable[1] == 0x77073096 && CrcTable[255] == 0x2D02EF8D);

}  // namespace

std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc) {
    // One lookup replaces eight single-bit steps for the low byte.
    return CrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

std::uint32_t Crc32Final(std::uint32_t crc) {
    return crc ^ FinalXor;
}

FileChecksum FileCrc32(const Text<TextLimit>& path) {
    BlockInput file;
    if (BlockOpen(file, path) != DosOk) {
        WriteLine("CRC: File Not Found.");
        return {};
    }
    std::array<std::uint8_t, BlockSize> buffer{};
    std::uint32_t crc = Crc32Start;
    for (;;) {
        const std::uint16_t count = BlockRead(file, buffer.data(), BlockSize);
        if (count == 0) break;
        for (std::uint16_t i = 0; i < count; ++i)
            crc = Crc32Update(buffer[i], crc);
    }
    BlockClose(file);
    // An empty file gives Crc 0 too, so only Found tells it from a failed open.
    return {true, Crc32Final(crc)};
}
