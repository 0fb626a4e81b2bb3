// The launch batch file TmpBatch.Bat in the current directory: the emulator started with the chosen
// cartridge.
#include "batch/launch_batch.h"

#include <array>
#include <string_view>

#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "host/dos.h"

namespace {

constexpr std::string_view LaunchBatchName = "TmpBatch.Bat";

TextOutput LaunchBatchFile;

// EmuPath, the blank, RomDir and Filename together can pass 255 characters; the line is written whole.
constexpr std::size_t CommandLineCapacity = decltype(EmuPath)::Capacity + 1 + decltype(RomDir)::Capacity +
                                            decltype(CartridgeEntry::Filename)::Capacity;

void AppendTo(std::array<char, CommandLineCapacity>& line, std::size_t& length, std::string_view part) {
    for (char c : part)
        line[length++] = c;
}

}  // namespace

void WriteLaunchBatch(int position) {
    if (Aborted) return;
    const DosPath path(LaunchBatchName);
    // A read-only or hidden file left from an earlier run is replaced; a missing one makes this fail
    // harmlessly.
    SetFileAttributes(path, 0);
    TextRewrite(LaunchBatchFile, path);
    TextWriteLine(LaunchBatchFile, "@Echo Off");
    TextWriteLine(LaunchBatchFile, "Cls");
    TextWriteLine(LaunchBatchFile, "");
    std::array<char, CommandLineCapacity> command{};
    std::size_t length = 0;
    AppendTo(command, length, EmuPath.View());
    AppendTo(command, length, " ");
    AppendTo(command, length, RomDir.View());
    // The name the file has in its directory now, which the command interpreter will look up anew: after
    // deletions and renames an alias may have passed to the file shown.
    const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(position)];
    const DosPath cartridge = RomDir + entry.Filename;
    Text<12> current;
    const std::uint8_t found = CurrentDosName(cartridge, current);
    if (found != DosOk) CheckedFailure(found, cartridge.View());
    AppendTo(command, length, current.View());
    TextWriteLine(LaunchBatchFile, std::string_view(command.data(), length));
    TextClose(LaunchBatchFile);
}
