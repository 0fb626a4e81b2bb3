// zlib's crc32 of a byte string: the outside measure the checksum tests compare against.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

inline std::uint32_t ZlibCrc(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
