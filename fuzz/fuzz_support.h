// Shared pieces of the fuzz targets: a scratch directory, DOS forms of host paths, and failing loudly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A finding: the reason on stderr, then abort(), which libFuzzer records as a crash with its input.
[[noreturn]] inline void Fail(std::string_view what) {
    std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void Expect(bool condition, std::string_view what) {
    if (!condition) Fail(what);
}

// A new directory under the system's temporary directory, kept for the life of the process (the fuzzer
// runs each target in one process, so it is made once and emptied between inputs).
std::string MakeScratchDirectory(std::string_view purpose);

// "/tmp/x/y" as the program would spell it on its command line: "\TMP\X\Y\" (upper case, final "\").
std::string DosDirectoryOf(const std::string& hostDirectory);

void WriteFile(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
void RemoveFile(const std::string& path);

inline char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = Upper(c);
    return upper;
}

}  // namespace fuzz
