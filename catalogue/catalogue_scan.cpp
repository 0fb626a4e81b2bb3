// The catalogue scan: every "*.GB" file of RomDir (and "*.GBC" with -Color), its header title and
// software house, and the report.
#include "catalogue/catalogue.h"

#include "common/settings.h"
#include "host/dos.h"
#include "screen/console.h"

std::array<CartridgeEntry, CatalogueCapacity> Catalogue;
int EntryCount = 0;
SortKey SortOrder = SortKey::Unsorted;
std::array<Text<MessageLimit>, MessageLineCount> StatusText;
std::array<ListedFile, CatalogueCapacity> ListedFiles;

namespace {

constexpr std::uint8_t AccessReadOnly = 0;
constexpr std::uint8_t AccessReadWrite = 2;

constexpr std::uint32_t TitleOffset = 0x134;
constexpr std::size_t TitleLength = 16;
constexpr std::uint32_t DestinationOffset = 0x14A;  // followed by the old licensee code
constexpr std::uint32_t NewLicenseeOffset = 0x144;  // two ASCII characters
// The first byte the header's checks look at.
constexpr auto LogoOffset = static_cast<std::uint32_t>(BootLogoOffset);

// One search finds both kinds; the third character of the extension tells them apart.
constexpr std::string_view CartridgeSearch = "*.GB";
constexpr std::string_view BothKindsSearch = "*.GB?";

// The progress dot moves one column every fifth file, over six columns from the full stop of the text.
constexpr int FilesPerDotStep = 5;
constexpr int DotCycle = 6;
constexpr int DotColumnBase = 20;
constexpr int ProgressRow = 1;
constexpr int ProgressBlanks = 5;

constexpr std::string_view ProgressText = "Collecting file data.";
constexpr std::string_view CountReport = " cartridge-files read.";
constexpr std::string_view OverflowFirst =
    "Non-Critical Error: The number of cartridge-files exceeded the maximum";
constexpr std::string_view OverflowSecondStart = "possible. The first ";
constexpr std::string_view OverflowSecondEnd = " are shown!";

// The first character stays; a blank or hyphen passes itself and the character behind it over, so each
// word keeps its capital. The character reached after a separator is not tested again, which is why
// 'AB  CD' becomes 'Ab  cd'.
void ApplyTitleCase(Text<16>& title) {
    const std::size_t length = title.Length();
    std::size_t p = 2;  // 1-based
    while (p <= length) {
        if (title[p - 1] == ' ' || title[p - 1] == '-') {
            p += 2;
            if (p > length) break;
        }
        const char c = title[p - 1];
        if (c >= 'A' && c <= 'Z') title[p - 1] = static_cast<char>(c + ('a' - 'A'));
        ++p;
    }
}

// A Color cartridge's last title byte is its Color flag, which would show as a stray glyph, and its maker
// stands in the new licensee code whenever the old one says so; without -Color both are read as they
// always were.
void ReadColorHeader(ByteInput& file, CartridgeEntry& entry, std::uint8_t licensee) {
    if (entry.GameTitle.Length() == TitleLength && IsColorFlag(entry.GameTitle.Byte(TitleLength - 1))) {
        entry.GameTitle.Assign(entry.GameTitle.View().substr(0, TitleLength - 1));
    }
    if (licensee != NewLicenseeMark) return;
    ByteSeek(file, NewLicenseeOffset);
    const auto first = static_cast<char>(ByteRead(file));
    const auto second = static_cast<char>(ByteRead(file));
    entry.SoftwareHouse = LookupNewLicensee(first, second);
}

// The bytes from the boot logo to the header's checksum, as far as the file has them, read before the
// title so that one read takes them all and the title's reads find them read.
void ReadListedFile(ByteInput& file, ListedFile& listed) {
    listed.Size = ByteFileSize(file);
    std::array<std::uint8_t, HeaderBlockLength> bytes{};
    const std::size_t length =
        listed.Size < HeaderBlockLength ? static_cast<std::size_t>(listed.Size) : HeaderBlockLength;
    if (length > LogoOffset) {
        ByteSeek(file, LogoOffset);
        for (std::size_t i = LogoOffset; i < length; ++i)
            bytes[i] = ByteRead(file);
    }
    listed.Checks = CheckHeader(bytes.data(), length, listed.Size);
}

void ReadHeader(CartridgeEntry& entry, ListedFile* listed) {
    // Read only: a write-protected cartridge must still be listed.
    SetFileMode(AccessReadOnly);
    ByteInput file;
    ByteOpen(file, CartridgePath(entry));
    if (listed != nullptr) ReadListedFile(file, *listed);
    ByteSeek(file, TitleOffset);
    entry.GameTitle.Clear();
    for (std::size_t i = 0; i < TitleLength; ++i)
        entry.GameTitle.Append(static_cast<char>(ByteRead(file)));
    ByteSeek(file, DestinationOffset);
    const std::uint8_t destination = ByteRead(file);
    const std::uint8_t licensee = ByteRead(file);
    entry.SoftwareHouse = LookupSoftwareHouse(static_cast<std::uint16_t>(destination | (licensee << 8)));
    if (ColorCartridges) ReadColorHeader(file, entry, licensee);
    ByteClose(file);
    SetFileMode(AccessReadWrite);
    ApplyTitleCase(entry.GameTitle);
}

void ShowProgress(int count, int& dotCounter) {
    if (count % FilesPerDotStep == 0) dotCounter = dotCounter == DotCycle ? 1 : dotCounter + 1;
    MoveCursor(DotColumnBase + dotCounter, ProgressRow);
    WriteChar('.');
    // The blanks wipe the dots of the cycle before; the last step of a cycle needs one more.
    const int blanks = dotCounter == DotCycle ? ProgressBlanks + 1 : ProgressBlanks;
    for (int i = 0; i < blanks; ++i)
        WriteChar(' ');
}

// "*.GB?" also finds "X.GBA" and the like, which are passed over as if the search had not found them.
bool Wanted(const SearchRec& search) {
    if (!ColorCartridges) return true;
    const std::string_view name = search.Name.View();
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot);
    return EqualNoCase(extension, CartridgeExtension) || EqualNoCase(extension, ColorExtension);
}

std::uint8_t FindWanted(std::uint8_t status, SearchRec& search) {
    while (status == DosOk && !Wanted(search))
        status = FindNext(search);
    return status;
}

}  // namespace

bool IsColorCartridgeName(std::string_view filename) {
    return filename.size() > ColorExtension.size() &&
           EqualNoCase(filename.substr(filename.size() - ColorExtension.size()), ColorExtension);
}

// The progress text is on the screen before the caller hears that nothing was found.
bool ScanCatalogue(bool forListing) {
    const DosPath pattern = RomDir + (ColorCartridges ? BothKindsSearch : CartridgeSearch);
    SearchRec search;
    std::uint8_t status = FindWanted(FindFirst(pattern, AttrAnyEntry, search), search);
    WriteText(ProgressText);
    if (status != DosOk) return false;

    const int capacity = static_cast<int>(CatalogueCapacity);
    int count = 0;
    int dotCounter = 1;
    bool overflow = false;
    for (;;) {
        CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(count)];
        entry.Filename = search.Name;
        entry.Deleted = false;
        ReadHeader(entry, forListing ? &ListedFiles[static_cast<std::size_t>(count)] : nullptr);
        ++count;
        status = FindWanted(FindNext(search), search);
        ShowProgress(count, dotCounter);
        if (status != DosOk) break;
        if (count == capacity) {
            overflow = true;
            break;
        }
    }

    if (overflow) {
        StatusText[0] = OverflowFirst;
        StatusText[1] = OverflowSecondStart + NumberToText(capacity) + OverflowSecondEnd;
    } else {
        StatusText[0] = NumberToText(count) + CountReport;
        StatusText[1].Clear();
    }
    EntryCount = count;
    return true;
}
