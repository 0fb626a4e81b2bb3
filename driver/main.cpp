// The host's entry point: hands the command line over in DOS form and runs the menu once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/exit_codes.h"
#include "driver/driver.h"
#include "host/dos.h"

namespace {

constexpr const char* Usage =
    "Usage: cartsel [{-|/}Parameter{:Value}] ...\n"
    "The menu of Cartavo: lists the Game Boy cartridges (*.gb) of a folder; Enter\n"
    "writes TmpBatch.Bat, which starts the emulator with the cartridge chosen. Start\n"
    "it through cartgo, which runs the loop batch file CARTGO.BAT beside this\n"
    "program and brings the menu back after every game.\n"
    "\n"
    "  -Emu:PATH        the emulator to start instead of GB97.Exe in the current\n"
    "                   folder\n"
    "  -RomDir:DIR      the folder of the cartridges instead of the current one\n"
    "  -CreateBatch     write CARTGO.BAT anew beside cartsel, then stop\n"
    "  -Resume          start with the bar on the cartridge TmpBatch.Bat launched\n"
    "                   last\n"
    "  -Color           list Game Boy Color cartridges (*.gbc) beside *.gb\n"
    "  /?, -?, /H, -H   the help screen (first word only)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "  --list           print the catalogue, one tab-separated line per cartridge,\n"
    "                   and exit (first word; with -RomDir: and -Color)\n"
    "\n"
    "A value follows its colon directly, without a blank.\n"
    "Exit codes: 1 a cartridge was chosen, 2 the menu was left, 3 help, an error\n"
    "screen, CARTGO.BAT written or no terminal, 255 Ctrl+C or a signal, any other\n"
    "number the DOS error of a failed file operation.\n"
    "See cartsel(1) and cartgo(1).\n";

// --help and --version as the first word answer on standard output before anything else happens: no
// terminal is needed and CARTGO.BAT is neither checked nor written.
bool AnswerInformationRequest(int argc, char** argv) {
    if (argc < 2 || argv[1] == nullptr) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
    } else if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("cartsel (Cartavo) " CARTAVO_VERSION "\n", stdout);
    } else {
        return false;
    }
    return true;
}

// Memory kept back for a run that runs out of it: freed when an allocation first fails, so that the C++
// runtime can make the exception that carries the end to main, and the report and the terminal's
// restoring have room. Without it the runtime itself could end the process with an abort.
constexpr std::size_t CushionSize = std::size_t{256} * 1024;
void* Cushion = nullptr;

void OnMemoryShort() {
    std::free(Cushion);
    Cushion = nullptr;
    throw std::bad_alloc();
}

void ReportLackOfMemory() {
    // Before the terminal is taken: the report goes where any program's would.
    std::fputs("Cartsel: error 8 (insufficient memory)\n", stderr);
}

bool IsListRequest(int argc, char** argv) {
    return argc >= 2 && argv[1] != nullptr && std::strcmp(argv[1], "--list") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerInformationRequest(argc, argv)) {
        // A text that could not be written is an error; 3 makes the loop batch file stop.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    }
    Cushion = std::malloc(CushionSize);
    if (Cushion == nullptr) {
        ReportLackOfMemory();
        return ExitOutOfMemory;
    }
    std::set_new_handler(OnMemoryShort);
    const bool listing = IsListRequest(argc, argv);
    try {
        if (listing) {
            // The menu's parameters are the words behind --list, which is no parameter of the menu's.
            argv[1] = argv[0];
            SetCommandLineFromMain(argc - 1, argv + 1);
        } else {
            SetCommandLineFromMain(argc, argv);
        }
    } catch (const std::bad_alloc&) {
        ReportLackOfMemory();
        return ExitOutOfMemory;
    }
    return listing ? RunCatalogueListing() : RunCartsel();
}
