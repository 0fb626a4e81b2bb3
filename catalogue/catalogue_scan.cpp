// The catalogue scan: every "*.GB" file of RomDir, its header title and software house, and the report.
#include "catalogue/catalogue.h"

#include "common/settings.h"
#include "host/dos.h"
#include "screen/console.h"

std::array<CartridgeEntry, CatalogueCapacity> Catalogue;
int EntryCount = 0;
char SortOrder = '\0';
std::array<Text<StatusTextLength>, 2> StatusText;

namespace {

constexpr std::uint8_t AccessReadOnly = 0;
constexpr std::uint8_t AccessReadWrite = 2;

constexpr std::uint32_t TitleOffset = 0x134;
constexpr std::size_t TitleLength = 16;
constexpr std::uint32_t DestinationOffset = 0x14A;  // followed by the old licensee code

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

void ReadHeader(CartridgeEntry& entry) {
    // Read only: a write-protected cartridge must still be listed.
    SetFileMode(AccessReadOnly);
    ByteInput file;
    ByteOpen(file, CartridgePath(entry));
    ByteSeek(file, TitleOffset);
    entry.GameTitle.Clear();
    for (std::size_t i = 0; i < TitleLength; ++i)
        entry.GameTitle.Append(static_cast<char>(ByteRead(file)));
    ByteSeek(file, DestinationOffset);
    const std::uint8_t destination = ByteRead(file);
    const std::uint8_t licensee = ByteRead(file);
    entry.SoftwareHouse = LookupSoftwareHouse(static_cast<std::uint16_t>(destination | (licensee << 8)));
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

}  // namespace

// The progress text is on the screen before the caller hears that nothing was found.
bool ScanCatalogue() {
    const DosPath pattern = RomDir + "*.GB";
    SearchRec search;
    std::uint8_t status = FindFirst(pattern, AttrAnyEntry, search);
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
        ReadHeader(entry);
        ++count;
        status = FindNext(search);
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
