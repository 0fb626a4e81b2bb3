// The launch batch file TmpBatch.Bat in the current directory: the emulator started with the chosen
// cartridge.
#include "batch/launch_batch.h"

#include "catalogue/catalogue.h"
#include "driver/settings.h"
#include "host/dos.h"

namespace {

constexpr std::string_view LaunchBatchName = "TmpBatch.Bat";

TextOutput LaunchBatchFile;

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
    Text<TextLimit> command(EmuPath);
    command += ' ';
    command += RomDir;
    command += Catalogue[static_cast<std::size_t>(position)].Filename;
    TextWriteLine(LaunchBatchFile, command.View());
    TextClose(LaunchBatchFile);
}
