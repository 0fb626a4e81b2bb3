// A stand-in emulator for the demo: shows which cartridge the menu chose, then waits for Enter.
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "tools/cartridge_image.h"

namespace {

// Header titles are padded with bytes 0x00 and may hold anything; show only what a terminal can print.
std::string PrintableTitle(const std::string& title) {
    std::string shown;
    for (char c : title) {
        if (c == '\0') break;
        const auto byte = static_cast<unsigned char>(c);
        shown += (byte >= 0x20 && byte < 0x7F) ? c : '.';
    }
    return shown;
}

void WaitForEnter() {
    std::fputs("\nPress Enter to return to the menu.", stdout);
    std::fflush(stdout);
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARTRIDGE\n", argc > 0 ? argv[0] : "demo-emulator");
        return 2;
    }
    std::printf("Demo emulator\n\nCartridge:      %s\n", argv[1]);
    CartridgeHeader header;
    int exitCode = 0;
    if (ReadCartridgeHeader(argv[1], header)) {
        const auto key = static_cast<std::uint16_t>(header.Destination | (header.Licensee << 8));
        const Text<25> house = LookupSoftwareHouse(key);
        std::printf("Title:          %s\n", PrintableTitle(header.Title).c_str());
        std::printf("Software house: %.*s\n", static_cast<int>(house.Length()), house.Data());
    } else {
        std::printf("The cartridge header cannot be read.\n");
        exitCode = 1;
    }
    WaitForEnter();
    std::putchar('\n');
    return exitCode;
}
