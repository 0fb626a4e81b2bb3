// Fuzzes the cartridge header reading: ScanCatalogue over a directory holding one file of any name and
// any contents, checked against the header layout and the title-case rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "fuzz/fuzz_support.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "screen/console.h"

namespace {

constexpr std::size_t TitleOffset = 0x134;
constexpr std::size_t TitleLength = 16;
constexpr std::size_t DestinationOffset = 0x14A;
constexpr std::size_t HeaderEnd = 0x14C;  // a shorter file cannot be read up to the old licensee code
constexpr std::uint8_t ReadPastEnd = 100;

std::string Directory;
std::string DosDirectory;

// Title case counted from 1: position 1 is kept; a blank or hyphen passes itself and the next one over.
std::string TitleCase(std::string title) {
    std::size_t p = 2;
    while (p <= title.size()) {
        if (title[p - 1] == ' ' || title[p - 1] == '-') {
            p += 2;
            if (p > title.size()) break;
        }
        char& c = title[p - 1];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        ++p;
    }
    return title;
}

// Host names the DOS side may never see as cartridges: a backslash or a control byte in them, or a
// leading dot that is the only one (".gb" is a hidden name without extension, not an extension).
bool MayBeMissing(std::string_view name) {
    if (name.rfind('.') == 0) return true;
    for (char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (c == '\\' || byte < 32 || byte == 127) return true;
    }
    return false;
}

bool IsDosNameCharacter(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte <= 32 || byte == 127) return false;
    if (c >= 'a' && c <= 'z') return false;
    return std::string_view("\"*+,/:;<=>?[\\]|").find(c) == std::string_view::npos;
}

void CheckEntry(std::string_view contents) {
    fuzz::Expect(EntryCount == 1, "one file gives one entry");
    const CartridgeEntry& entry = Catalogue[0];
    const std::string_view filename = entry.Filename.View();
    fuzz::Expect(!filename.empty() && filename.size() <= 11, "Filename length");
    for (char c : filename)
        fuzz::Expect(IsDosNameCharacter(c), "Filename holds a character DOS names never do");
    fuzz::Expect(filename.size() > 3 && filename.substr(filename.size() - 3) == ".GB", "Filename is no *.GB");
    fuzz::Expect(!entry.Deleted, "Deleted after the scan");

    const std::string raw(contents.substr(TitleOffset, TitleLength));
    fuzz::Expect(entry.GameTitle.View() == TitleCase(raw), "GameTitle is not the title area in title case");
    const auto key =
        static_cast<std::uint16_t>(static_cast<std::uint8_t>(contents[DestinationOffset]) +
                                   256 * static_cast<std::uint8_t>(contents[DestinationOffset + 1]));
    fuzz::Expect(entry.SoftwareHouse == LookupSoftwareHouse(key), "SoftwareHouse is not the table's name");
    fuzz::Expect(StatusText[0] == "1 cartridge-files read." && StatusText[1].Empty(), "StatusText");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Directory = fuzz::MakeScratchDirectory("header");
    DosDirectory = fuzz::DosDirectoryOf(Directory);
    return 0;
}

// Input: one byte (bits 0-5 the length of the name, bit 6 an upper-case extension), the name's bytes,
// then the file's contents. Bytes a host name cannot hold ("/" and 0) become "_".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t nameLength = data[0] & 0x3F;
    const bool upperExtension = (data[0] & 0x40) != 0;
    if (size < 1 + nameLength) return 0;
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    for (char& c : name) {
        if (c == '/' || c == '\0') c = '_';
    }
    name += upperExtension ? ".GB" : ".gb";
    const std::string_view contents(reinterpret_cast<const char*>(data + 1 + nameLength),
                                    size - 1 - nameLength);
    const std::string path = Directory + "/" + name;
    fuzz::WriteFile(path, contents);

    // Each input is a run of its own, as a new process would make it: the file of the last one is gone.
    SetCommandLine("/fuzz/cartsel", 0, nullptr);
    StartConsole();
    ClearScreen();
    HideCursor();
    StatusText[0].Clear();
    StatusText[1].Clear();
    EntryCount = 0;
    RomDir = Text<TextLimit>(DosDirectory);
    SetFileMode(2);
    try {
        if (ScanCatalogue()) {
            fuzz::Expect(contents.size() >= HeaderEnd, "a file too short for its header was read");
            CheckEntry(contents);
            fuzz::Expect(FileMode() == 2, "the access mode is not back to read and write");
        } else {
            fuzz::Expect(MayBeMissing(name), "an ordinary cartridge file was not found");
        }
    } catch (const EndOfRun& end) {
        fuzz::Expect(end.ExitCode == ReadPastEnd && contents.size() < HeaderEnd,
                     "unexpected end of the scan");
        fuzz::Expect(!end.Report.Empty(), "a checked failure without its report");
    }
    HostConsoleEnd(Text<TextLimit>());
    fuzz::RemoveFile(path);
    return 0;
}
