// The CRC-32 of zlib, ZIP and IEEE 802.3, byte by byte and for a whole file.
#pragma once

#include <cstdint>

#include "common/text.h"

constexpr std::uint32_t Crc32Start = 0xFFFFFFFF;

std::uint32_t Crc32Update(std::uint8_t byte, std::uint32_t crc);
std::uint32_t Crc32Final(std::uint32_t crc);

struct FileChecksum {
    bool Found = false;  // false when the file could not be opened; "CRC: File Not Found." was written
    std::uint32_t Crc = 0;
};
// Opens in the access mode in force, so at start-up a read-only file counts as not found.
FileChecksum FileCrc32(const Text<TextLimit>& path);
