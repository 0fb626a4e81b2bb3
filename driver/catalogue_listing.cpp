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

constexpr char Separator = '\t';
constexpr std::size_t GlyphBytes = 3;  // every glyph of code page 437 takes at most 3 bytes of UTF-8

std::array<char, GlyphBytes * Text<TextLimit>::Capacity> Glyphs{};
std::FILE* Out = stdout;
HostFileFacts Facts;

void Put(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), Out);
}

void Put(char c) {
    std::fputc(c, Out);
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
        Put(byte < ' ' || byte == 0x7F ? '?' : static_cast<char>(byte));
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

void PutEntry(const CartridgeEntry& entry, const ListedFile& listed) {
    const DosPath path = CartridgePath(entry);
    const std::uint8_t shown = ShownHostPath(path, Facts);
    if (shown != DosOk) CheckedFailure(shown, path.View());
    const HeaderChecks& checks = listed.Checks;
    Put(entry.Filename.View());
    Put(Separator);
    PutHostPath(Facts);
    Put(Separator);
    PutShown(entry.GameTitle.View());
    Put(Separator);
    PutShown(entry.SoftwareHouse.View());
    Put(Separator);
    Put(checks.ChecksumHolds ? "ok" : "bad");
    Put(Separator);
    Put(checks.LogoHolds ? "ok" : "bad");
    Put(Separator);
    Put(RomSizeWord(checks.RomSize));
    Put('\n');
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
    if (!ScanCatalogue(true)) FatalError(FatalCurrentDirEmpty);
    SortCatalogue(SortKey::Filename);
    for (int index = 0; index < EntryCount; ++index)
        PutEntry(Catalogue[static_cast<std::size_t>(index)], ListedFiles[static_cast<std::size_t>(index)]);
    // The menu shows the overflow on its message lines; a script hears of it beside the lines.
    if (!StatusText[1].Empty()) {
        std::fflush(Out);
        std::fprintf(stderr, "Cartsel: %.*s %.*s\n", static_cast<int>(StatusText[0].Length()),
                     StatusText[0].Data(), static_cast<int>(StatusText[1].Length()), StatusText[1].Data());
    }
    if (std::fflush(Out) != 0 || std::ferror(Out) != 0) {
        EndWithReport(ExitReport, "Cartsel: the catalogue could not be written to standard output");
    }
}

}  // namespace

int RunCatalogueListing(std::FILE* out) {
    Out = out;
    try {
        try {
            ListCatalogue();
        } catch (const std::bad_alloc&) {
            EndWithReport(ExitOutOfMemory, "Cartsel: error 8 (insufficient memory)");
        }
    } catch (const EndOfRun& end) {
        // What was written before a failure stays written; the report follows it on standard error.
        std::fflush(Out);
        HostConsoleEnd(end.Report);
        if (end.ExitCode == ExitFinish && !end.Report.Empty()) return ExitReport;
        return end.ExitCode;
    }
    return 0;
}
