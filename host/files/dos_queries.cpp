// The two questions start-up asks of DOS: is there such a file, and where does the program stand.
#include "host/dos.h"

namespace {

constexpr std::uint8_t OrdinaryFiles = AttrReadOnly | AttrArchive;  // 0x21: no hidden or system files
constexpr char PathSeparator = '\\';

}  // namespace

bool FileExists(const Text<TextLimit>& pattern) {
    SearchRec search;
    return FindFirst(pattern, OrdinaryFiles, search) == DosOk;
}

// Without any "\" in word 0 the prefix is empty, so "CARTGO.BAT" is looked for in the current directory.
Text<TextLimit> ProgramDir() {
    const Text<TextLimit> executable = ParamStr(0);
    // The search starts at the next-to-last character, as the path is that of a file.
    for (std::size_t i = executable.Length() >= 2 ? executable.Length() - 1 : 0; i > 0; --i) {
        if (executable[i - 1] == PathSeparator) return Text<TextLimit>(executable.View().substr(0, i));
    }
    return {};
}
