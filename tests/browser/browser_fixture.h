// Shared set-up of the browser tests: a catalogue put in place by hand, key scripts and the list as seen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser.h"
#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "screen/main_screen.h"
#include "tests/support/key_scripts.h"
#include "tests/support/screen_layout.h"
#include "tests/support/test_support.h"

namespace browser_test {

using layout::HelpBarRow;
using layout::HelpSet1;
using layout::HelpSet2;
using layout::HelpSet3;
using layout::HelpSet4;
using layout::MessageRow1;
using layout::MessageRow2;
constexpr std::uint8_t OrdinaryRowAttribute = 0x1F;  // white on blue
constexpr std::uint8_t BarAttribute = 0x7E;          // yellow on light grey
constexpr std::uint8_t EmptyListAttribute = 0x1B;    // the list box's own light cyan on blue

struct Entry {
    std::string Filename;
    std::string GameTitle = "Some Game";
    std::string SoftwareHouse = "Nintendo";
    bool Deleted = false;
};

// The catalogue as the scan and the first sort would leave it, with the main screen drawn around it.
inline void SetUpCatalogue(const std::vector<Entry>& entries, SortKey sortOrder) {
    for (auto& slot : Catalogue)
        slot = CartridgeEntry{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Catalogue[i].Filename.Assign(entries[i].Filename);
        Catalogue[i].GameTitle.Assign(entries[i].GameTitle);
        Catalogue[i].SoftwareHouse.Assign(entries[i].SoftwareHouse);
        Catalogue[i].Deleted = entries[i].Deleted;
    }
    EntryCount = static_cast<int>(entries.size());
    SortOrder = sortOrder;
    StatusText[0].Clear();
    StatusText[1].Clear();
    Aborted = false;
    RomDir.Clear();
    StartConsole();
    HideCursor();
    DrawMainScreen();
}

// The catalogue's entries as real files in a fresh current directory, for the keys that look at the
// files: Enter starts only a file that is still there.
class CatalogueFiles {
   public:
    CatalogueFiles() : here_(dir_.Path()) {
        for (int i = 0; i < EntryCount; ++i)
            dir_.Write(Catalogue[static_cast<std::size_t>(i)].Filename.View(), "cartridge");
    }

   private:
    TempDir dir_;
    InDirectory here_;
};

// Entries "E000.GB", "E001.GB" ... in file-name order.
inline std::vector<Entry> NumberedEntries(int count) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        std::string name = "E";
        name += static_cast<char>('0' + i / 100);
        name += static_cast<char>('0' + i / 10 % 10);
        name += static_cast<char>('0' + i % 10);
        entries.push_back(Entry{name + ".GB"});
    }
    return entries;
}

// What ended a run of the browser: its result, or the end of the whole program with an exit code.
struct BrowserRun {
    int Result = -1;
    std::optional<int> ExitCode;
};

inline BrowserRun RunKeys(const std::vector<RawKey>& keys) {
    SetKeyScript(keys.data(), keys.size());
    BrowserRun run;
    run.ExitCode = RunToEnd([&] {
                       if (const auto choice = RunBrowser()) run.Result = choice->Entry;
                   }).ExitCode;
    return run;
}

inline std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The three fields of a list row as the screen shows them, trailing blanks removed.
inline std::string ShownFilename(int row) {
    return Trimmed(ScreenRowBytes(row).substr(layout::FilenameColumn - 1, layout::FilenameWidth));
}
inline std::string ShownTitle(int row) {
    return Trimmed(ScreenRowBytes(row).substr(layout::GameTitleColumn - 1, layout::GameTitleWidth));
}
inline std::string ShownSoftwareHouse(int row) {
    return Trimmed(ScreenRowBytes(row).substr(layout::SoftwareHouseColumn - 1, layout::SoftwareHouseWidth));
}

// A message line (columns 6-76, the ones it blanks) with the centring blanks taken off both sides.
inline std::string ShownMessage(int row) {
    std::string text = ScreenRowBytes(row).substr(5, 71);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return Trimmed(text.substr(first));
}

inline std::string ShownHelpBar() {
    return ScreenRowText(HelpBarRow);
}

}  // namespace browser_test
