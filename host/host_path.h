// The one mapping from DOS path texts to host paths, for the few host-side users outside the file services.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::size_t HostPathCapacity = 4096;

struct HostPath {
    std::array<char, HostPathCapacity> Chars{};  // NUL-terminated
    std::size_t Length = 0;
    const char* CStr() const { return Chars.data(); }
};

// Maps a DOS path ("\" or "/" separators, optional "X:" drive for the root) onto the host: each existing
// component is found exactly, then without regard to case, then as a DOS alias; a component that does not
// exist, and everything after it, is taken as spelled. Returns 0, or the DOS error (3: a directory on the
// way is missing, 5: the result would not fit).
std::uint8_t MapDosPath(std::string_view dosPath, HostPath& hostPath);
