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

// EmuPath, the blank, RomDir and Filename together can pass 255 characters, and every "%" is doubled and
// a path with a blank quoted: the line is written whole.
constexpr std::size_t CommandLineCapacity = 2 * (decltype(EmuPath)::Capacity + decltype(RomDir)::Capacity +
                                                 decltype(CartridgeEntry::Filename)::Capacity) +
                                            5;

struct CommandLine {
    std::array<char, CommandLineCapacity> Chars{};
    std::size_t Length = 0;
};

void Append(CommandLine& line, char c) {
    line.Chars[line.Length++] = c;
}

// A path as one word of a batch line, read back by the command interpreter exactly as the menu checked
// it: "%" doubled, since "%%" reads as one "%" and "%1" as a parameter (downloads come in folders such as
// "Game%20Boy"), and in double quotes when it holds a blank, so that it stays one word. A value with a
// control character or a double quote never gets here: the command line refuses it at start.
void AppendWord(CommandLine& line, std::string_view first, std::string_view second = {}) {
    const bool quoted =
        first.find(' ') != std::string_view::npos || second.find(' ') != std::string_view::npos;
    if (quoted) Append(line, '"');
    for (const std::string_view part : {first, second}) {
        for (char c : part) {
            Append(line, c);
            if (c == '%') Append(line, '%');
        }
    }
    if (quoted) Append(line, '"');
}

}  // namespace

void WriteLaunchBatch(int position) {
    if (Aborted) return;
    // The name the file has in its directory now, which the command interpreter will look up anew: after
    // deletions and renames an alias may have passed to the file shown. Asked before anything is
    // touched: a file that has gone leaves an old TmpBatch.Bat as it was.
    const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(position)];
    const DosPath cartridge = RomDir + entry.Filename;
    Text<12> current;
    const std::uint8_t found = CurrentDosName(cartridge, current);
    if (found != DosOk) CheckedFailure(found, cartridge.View());

    const DosPath path(LaunchBatchName);
    // A read-only or hidden file left from an earlier run is replaced; a missing one makes this fail
    // harmlessly.
    SetFileAttributes(path, 0);
    TextRewrite(LaunchBatchFile, path);
    TextWriteLine(LaunchBatchFile, "@Echo Off");
    TextWriteLine(LaunchBatchFile, "Cls");
    TextWriteLine(LaunchBatchFile, "");
    CommandLine command;
    AppendWord(command, EmuPath.View());
    Append(command, ' ');
    AppendWord(command, RomDir.View(), current.View());
    TextWriteLine(LaunchBatchFile, std::string_view(command.Chars.data(), command.Length));
    TextClose(LaunchBatchFile);
}
