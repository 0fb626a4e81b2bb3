// Fills a directory with demo cartridges and the stand-in emulator, so the menu can be tried at once.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/cartridge_image.h"

namespace {

struct DemoCartridge {
    std::string HostName;
    CartridgeHeader Header;
};

// Host names in every shape the menu meets: 8.3 names in either case, long names with blanks and
// brackets (shown by their DOS aliases), and some codes the software-house table does not know. Every
// title and name is made up, so the folder can be shared freely; each image boots and shows its title.
const std::vector<DemoCartridge> DemoCartridges = {
    {"Pocket Orchard (World).gb", {"POCKET ORCHARD", 0x00, 0x01}},
    {"quarry.gb", {"QUARRY", 0x00, 0x01}},
    {"quarry2.gb", {"QUARRY 2", 0x01, 0x01}},
    {"ZIGGURAT.GB", {"ZIGGURAT", 0x01, 0x01}},
    {"Cloud Hopper Land.gb", {"CLOUD HOPPER LAN", 0x01, 0xB6}},
    {"Starfarer II - Return of Vessa (World).gb", {"STARFARER2", 0x01, 0x01}},
    {"gearbot.gb", {"GEARBOT", 0x01, 0x08}},
    {"Moonlit Castle Adventure.gb", {"MOONLIT CASTLE A", 0x01, 0xA4}},
    {"BLASTER.GB", {"BLASTER KID", 0x00, 0x18}},
    {"X-RAYS.GB", {"X-RAYS", 0x01, 0x51}},
    {"lemonade.gb", {"LEMONADE", 0x01, 0x67}},
    {"Final Harbour Adventure.gb", {"FINAL HARBOUR AD", 0x01, 0xC3}},
    {"A Girl and Her Kite.gb", {"A GIRL AND HER K", 0x01, 0x50}},
    {"Dr. Pill (World).gb", {"DR.PILL", 0x00, 0x01}},
    {"F2RALLY.GB", {"F2RALLY", 0x00, 0x01}},
    {"Puckball3.gb", {"PUCKBALL 3", 0x01, 0x5A}},
    {"Owl Tower Quest.gb", {"OWL TOWER QUEST", 0x01, 0x08}},
    {"QTYPE.gb", {"Q-TYPE", 0x01, 0x49}},
    {"Star Botany.gb", {"STAR BOTANY", 0xFE, 0xBA}},
    {"homebrew.gb", {"HOMEBREW DEMO", 0x00, 0x00}},
    {"Puzzle Prototype (Unl).gb", {"PZL PROTO", 0x02, 0x33}},
};

constexpr const char* EmulatorName = "GB97.Exe";
constexpr const char* EmulatorBuildName = "demo-emulator";

constexpr const char* Usage =
    "usage: make-demo FOLDER\n"
    "Fills FOLDER (made when missing) with generated demo cartridges and the stand-in emulator GB97.Exe,\n"
    "for the loop to be started there (tools/demo.sh does all of it). Files of the same names are\n"
    "replaced. A folder whose name begins with \"-\" is named as ./-folder.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string word = argc == 2 ? argv[1] : "";
    if (word == "--help" || word == "-h") {
        std::fputs(Usage, stdout);
        return 0;
    }
    // A mistyped switch would otherwise become a folder of that name.
    if (word.starts_with('-')) {
        std::fprintf(stderr, "make-demo: unknown option '%s'\n%s", word.c_str(), Usage);
        return 2;
    }
    if (argc != 2 || word.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path directory = argv[1];
        fs::create_directories(directory);
        for (const DemoCartridge& cartridge : DemoCartridges)
            WriteCartridge(directory / cartridge.HostName, cartridge.Header);

        // The stand-in emulator is built beside this program.
        const fs::path emulator = fs::read_symlink("/proc/self/exe").parent_path() / EmulatorBuildName;
        if (!fs::exists(emulator)) {
            std::fprintf(stderr, "make-demo: %s not found beside make-demo; build it first\n",
                         emulator.string().c_str());
            return 1;
        }
        const fs::path target = directory / EmulatorName;
        fs::copy_file(emulator, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        std::printf("%zu cartridges and %s written to %s\n", DemoCartridges.size(), EmulatorName,
                    directory.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-demo: %s\n", error.what());
        return 1;
    }
    return 0;
}
