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
// brackets (shown by their DOS aliases), and some codes the software-house table does not know.
const std::vector<DemoCartridge> DemoCartridges = {
    {"Super Mario Land (World).gb", {"SUPER MARIOLAND", 0x00, 0x01}},
    {"tetris.gb", {"TETRIS", 0x00, 0x01}},
    {"tetris2.gb", {"TETRIS2", 0x01, 0x01}},
    {"ZELDA.GB", {"ZELDA", 0x01, 0x01}},
    {"Kirby Dream Land.gb", {"KIRBY DREAM LAND", 0x01, 0xB6}},
    {"Metroid II - Return of Samus (World).gb", {"METROID2", 0x01, 0x01}},
    {"megaman.gb", {"MEGAMAN", 0x01, 0x08}},
    {"Castlevania Adventure.gb", {"CASTLEVANIA ADVE", 0x01, 0xA4}},
    {"BOMBER.GB", {"BOMBER BOY", 0x00, 0x18}},
    {"X-MEN.GB", {"X-MEN", 0x01, 0x51}},
    {"lemmings.gb", {"LEMMINGS", 0x01, 0x67}},
    {"Final Fantasy Adventure.gb", {"FINAL FANTASY AD", 0x01, 0xC3}},
    {"A Boy and His Blob.gb", {"A BOY AND HIS BL", 0x01, 0x50}},
    {"Dr. Mario (World).gb", {"DR.MARIO", 0x00, 0x01}},
    {"F1RACE.GB", {"F1RACE", 0x00, 0x01}},
    {"Speedball2.gb", {"SPEEDBALL 2", 0x01, 0x5A}},
    {"Gargoyles Quest.gb", {"GARGOYLES QUEST", 0x01, 0x08}},
    {"RTYPE.gb", {"R-TYPE", 0x01, 0x49}},
    {"Star Genetics.gb", {"STAR GENETICS", 0xFE, 0xBA}},
    {"homebrew.gb", {"HOMEBREW DEMO", 0x00, 0x00}},
    {"Puzzle Prototype (Unl).gb", {"PZL PROTO", 0x02, 0x33}},
};

constexpr const char* EmulatorName = "GB97.Exe";
constexpr const char* EmulatorBuildName = "demo-emulator";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "make-demo");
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
