// cartsel --list: the catalogue as lines of text on standard output, for scripts; no screen, no keys,
// and no file written.
#include <array>
#include <cstdio>
#include <new>
#include <string_view>

#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/screens.h"
#include "host/console_host.h"
#include "host/dos.h"

namespace {

constexpr std::uint8_t AccessReadOnly = 0;
constexpr char Separator = '\t';
constexpr std::size_t GlyphBytes = 3;  // every glyph of code page 437 takes at most 3 bytes of UTF-8

std::array<char, GlyphBytes * Text<TextLimit>::Capacity> Glyphs{};

void Put(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// As the list shows it: the blanks and bytes 0x00 that pad the field are no part of the value.
void PutShown(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    Put(std::string_view(Glyphs.data(), GlyphsInUtf8(text, Glyphs.data(), Glyphs.size())));
}

// A control byte in a folder's name would split the line or the field: it shows as "?".
void PutHostPath(const HostFileFacts& facts) {
    for (std::size_t i = 0; i < facts.PathLength; ++i) {
        const auto byte = static_cast<unsigned char>(facts.Path[i]);
        std::fputc(byte < ' ' || byte == 0x7F ? '?' : byte, stdout);
    }
}

std::string_view RomSizeWord(RomSizeCheck check) {
    switch (check) {
        case RomSizeCheck::Matches:
            return "ok";
        case RomSizeCheck::Short:
            return "short";
        case RomSizeCheck::Long:
            return "long";
        case RomSizeCheck::UnknownCode:
            break;
    }
    return "unknown";
}

// The file is read once more for the checks the menu never makes; it was read by the scan a moment ago.
HeaderChecks ReadChecks(const DosPath& path, std::uint64_t fileSize) {
    std::array<std::uint8_t, HeaderBlockLength> bytes{};
    const std::uint8_t mode = FileMode();
    SetFileMode(AccessReadOnly);
    BlockInput file;
    const std::uint8_t opened = BlockOpen(file, path);
    SetFileMode(mode);
    if (opened != DosOk) CheckedFailure(opened, path.View());
    std::size_t length = 0;
    while (length < bytes.size()) {
        const std::uint16_t count =
            BlockRead(file, bytes.data() + length, static_cast<std::uint16_t>(bytes.size() - length));
        if (count == 0) break;
        length += count;
    }
    BlockClose(file);
    return CheckHeader(bytes.data(), length, fileSize);
}

void PutEntry(const CartridgeEntry& entry) {
    const DosPath path = RomDir + entry.Filename;
    HostFileFacts facts;
    const std::uint8_t described = DescribeHostFile(path, facts);
    if (described != DosOk) CheckedFailure(described, path.View());
    const HeaderChecks checks = ReadChecks(path, facts.Size);
    Put(entry.Filename.View());
    std::fputc(Separator, stdout);
    PutHostPath(facts);
    std::fputc(Separator, stdout);
    PutShown(entry.GameTitle.View());
    std::fputc(Separator, stdout);
    PutShown(entry.SoftwareHouse.View());
    std::fputc(Separator, stdout);
    Put(checks.ChecksumHolds ? "ok" : "bad");
    std::fputc(Separator, stdout);
    Put(checks.LogoHolds ? "ok" : "bad");
    std::fputc(Separator, stdout);
    Put(RomSizeWord(checks.RomSize));
    std::fputc('\n', stdout);
}

// The start of a visit up to the sorted catalogue, without the console and without the loop batch file:
// a listing writes nothing, so a missing CARTGO.BAT stays missing.
void ListCatalogue() {
    FatalErrorsAsReports();
    Aborted = false;
    StatusText[0].Clear();
    StatusText[1].Clear();
    ReadCartridgeFolder();
    // The progress line goes to the screen memory alone, which is never shown.
    if (!ScanCatalogue()) FatalError(FatalCurrentDirEmpty);
    SortCatalogue('F');
    for (int position = 0; position < EntryCount; ++position)
        PutEntry(Catalogue[static_cast<std::size_t>(position)]);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        EndWithReport(ExitReport, "Cartsel: the catalogue could not be written to standard output");
    }
}

}  // namespace

int RunCatalogueListing() {
    try {
        try {
            ListCatalogue();
        } catch (const std::bad_alloc&) {
            EndWithReport(ExitOutOfMemory, "Cartsel: error 8 (insufficient memory)");
        }
    } catch (const EndOfRun& end) {
        // What was written before a failure stays written; the report follows it on standard error.
        std::fflush(stdout);
        HostConsoleEnd(end.Report);
        if (end.ExitCode == ExitFinish && !end.Report.Empty()) return ExitReport;
        return end.ExitCode;
    }
    return 0;
}
