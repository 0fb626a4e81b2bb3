// Host path texts, and the runner's view of the mapping of DOS path texts onto host paths (ResolveDosPath
// in name_mapper.h), for the few host-side users outside the file services. It follows the same rules as
// every file service of the program:
// - a path that begins with a value typed on the command line (the words given to SetCommandLine, the
//   part after "-Name:") is looked for in the typed spelling first, case-blind only when that does not
//   exist;
// - "~" alone or followed by "\" or "/" at the start of a path is the home folder ($HOME);
// - every other component: exactly, then without regard to case, then as a DOS alias, against a fresh
//   look at its directory (a listing is reused only while its directory is unchanged).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t HostPathCapacity = 4096;

// Only the text and its NUL are ever read: the rest of the array is neither cleared nor copied, as every
// file service makes a few of these and clearing 4 KiB each time cost more than the service itself.
struct HostPath {
    HostPath() { Chars[0] = '\0'; }
    HostPath(const HostPath& other) : Length(other.Length) {
        std::memcpy(Chars.data(), other.Chars.data(), other.Length + 1);
    }
    HostPath& operator=(const HostPath& other) {
        Length = other.Length;
        std::memmove(Chars.data(), other.Chars.data(), other.Length + 1);
        return *this;
    }
    ~HostPath() = default;

    std::array<char, HostPathCapacity> Chars;  // NUL-terminated
    std::size_t Length = 0;
    const char* CStr() const { return Chars.data(); }
};

// Maps a DOS path ("\" or "/" separators, optional "X:" drive for the root) onto the host: each existing
// component is found exactly, then without regard to case, then as a DOS alias; a component that does not
// exist, and everything after it, is taken as spelled. Returns 0, or the DOS error (3: a directory on the
// way is missing, 5: the result would not fit).
std::uint8_t MapDosPath(std::string_view dosPath, HostPath& hostPath);
// The host path of an existing file or directory the DOS path names, or nothing.
std::optional<std::string> HostPathOf(std::string_view dosPath);
