// Fuzzes the reading back of TmpBatch.Bat: any contents must leave the run going, and two words read
// from it, written again quoted and with "%" doubled, must read back as the same two words.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/launch_batch.h"
#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "fuzz/fuzz_support.h"
#include "host/dos.h"

namespace {

constexpr std::string_view FixedLines = "@Echo Off\r\nCls\r\n\r\n";

std::string Directory;

// A word as a writer that quotes every word and doubles "%" puts it on the line.
std::string Quoted(std::string_view word) {
    std::string quoted = "\"";
    for (char c : word) {
        quoted += c;
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

bool Read(std::string_view bytes, LaunchLine& line) {
    fuzz::WriteFile(Directory + "/TmpBatch.Bat", bytes);
    SetCommandLine("/fuzz/cartsel", 0, nullptr);
    SetFileMode(2);
    try {
        const bool read = ReadLaunchBatch(line);
        fuzz::Expect(FileMode() == 2, "the access mode is not back to read and write");
        return read;
    } catch (const EndOfRun&) {
        fuzz::Fail("reading the launch batch file ended the run");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Directory = fuzz::MakeScratchDirectory("launch_batch");
    if (chdir(Directory.c_str()) != 0) fuzz::Fail("cannot enter the scratch directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LaunchLine line;
    if (!Read(bytes, line)) return 0;
    fuzz::Expect(!line.Program.Empty() && !line.Cartridge.Empty(), "an empty word was read");
    for (std::string_view word : {line.Program.View(), line.Cartridge.View()})
        fuzz::Expect(word.find('"') == std::string_view::npos, "a word kept a quote");

    LaunchLine again;
    const std::string rewritten =
        std::string(FixedLines) + Quoted(line.Program.View()) + " " + Quoted(line.Cartridge.View()) + "\r\n";
    fuzz::Expect(Read(rewritten, again), "the words written again are no launch line");
    fuzz::Expect(again.Program == line.Program && again.Cartridge == line.Cartridge,
                 "the words written again read back otherwise");

    // The entry found is one whose path is the cartridge's, as DOS compares names.
    EntryCount = 1;
    Catalogue[0] = CartridgeEntry{"TETRIS", "TETRIS.GB", "Nintendo", false};
    RomDir.Clear();
    const int entry = LastLaunchedEntry();
    fuzz::Expect(entry == NoLaunchedEntry || (entry == 0 && EqualNoCase(line.Cartridge.View(), "TETRIS.GB")),
                 "an entry that the launch line does not name");
    return 0;
}
