// Build step: writes CARTGO.BAT into the directory of the executables, with the very text the menu writes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch/loop_batch.h"
#include "common/exit_codes.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "screen/console.h"

namespace {
constexpr std::string_view MenuExecutable = "/cartsel";
constexpr int UsageError = 2;
}  // namespace

// The writer reports on the console. A build step has no screen, so its console keeps screen memory to
// itself and shows nothing; it never waits for a key, and a key asked for ends the step as a break would.
void HostConsoleStart() {
    ScreenMemory.fill(ScreenCell{});
}
void HostConsoleEnd(const Text<TextLimit>& /*report*/) {}
void HostScreenChanged() {}
void HostSetCursor(int /*column*/, int /*row*/, bool /*visible*/) {}
RawKey HostReadKey() {
    ExitProgram(ExitBreak);
}
void HostFlushKeyboard() {}
void HostCheckBreak() {}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_loop_batch DIRECTORY\n");
        return UsageError;
    }
    // The writer puts the file beside the executable of word 0, as when the menu writes it itself.
    const std::string menu = std::string(argv[1]) + std::string(MenuExecutable);
    SetCommandLine(menu, 0, nullptr);
    try {
        StartConsole();
        WriteLoopBatch();
    } catch (const EndOfRun& end) {
        if (end.ExitCode == ExitReport) return EXIT_SUCCESS;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(end.Report.Length()), end.Report.Data());
        return EXIT_FAILURE;
    }
    return EXIT_FAILURE;
}
