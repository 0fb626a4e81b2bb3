// The DOS services as the host tests call them: a whole search, a file read by its DOS name, the end of
// the run a step brought, and long names whose aliases clash.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/files/dos_names.h"
#include "tests/support/test_support.h"

constexpr std::uint8_t OrdinaryFiles = AttrReadOnly | AttrArchive;

// Every name the search gives, in the order it gives them.
inline std::vector<std::string> Search(const std::string& pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    SearchRec search;
    for (std::uint8_t status = FindFirst(DosPath(pattern), mask, search); status == DosOk;
         status = FindNext(search)) {
        names.emplace_back(search.Name.View());
    }
    return names;
}

// The first count bytes of the file, opened by its DOS path.
inline std::string ReadByDosName(const std::string& dosPath, std::size_t count) {
    ByteInput file;
    SetFileMode(0);
    ByteOpen(file, DosPath(dosPath));
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(ByteRead(file));
    ByteClose(file);
    SetFileMode(2);
    return bytes;
}

// Every byte of the file, opened by its DOS path: read until a read ends the run.
inline std::string ReadByDosName(const std::string& dosPath) {
    ByteInput file;
    SetFileMode(0);
    ByteOpen(file, DosPath(dosPath));
    std::string bytes;
    for (;;) {
        std::uint8_t byte = 0;
        if (RunToEnd([&] { byte = ByteRead(file); }).ExitCode) break;
        bytes += static_cast<char>(byte);
    }
    SetFileMode(2);
    return bytes;
}

// Three long names of one prefix whose hashes give them one alias value: they are listed as
// PUZZ~xyz, the next value and the one after, in byte order of their names.
inline std::vector<std::string> CollidingNames() {
    std::map<std::uint32_t, std::vector<std::string>> byValue;
    for (int i = 0;; ++i) {
        const std::string name = "Puzzle League " + std::to_string(i) + ".gb";
        std::vector<std::string>& same = byValue[NameHash(name) % AliasValues];
        same.push_back(name);
        if (same.size() == 3) {
            std::sort(same.begin(), same.end());
            return same;
        }
    }
}
