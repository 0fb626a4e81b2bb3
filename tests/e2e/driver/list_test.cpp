// cartsel --list of the real program in a pipe, without a terminal: one tab-separated line per cartridge
// in the menu's order, the header's own checks, the fatal cases on standard error, and nothing written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

struct Listing {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// The program's standard output read through a pipe, standard input /dev/null, no TERM: a script's view.
Listing RunList(const fs::path& program, const fs::path& folder, const std::string& words) {
    const std::string command = "cd " + Quoted(folder) + " && env -u TERM " + Quoted(program) + " --list " +
                                words + " </dev/null 2>" + Quoted(folder / "err");
    Listing listing;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return listing;
    std::array<char, 4096> buffer{};
    for (std::size_t count; (count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        listing.Out.append(buffer.data(), count);
    const int status = pclose(pipe);
    listing.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    listing.Err = ReadWholeFile(folder / "err");
    fs::remove(folder / "err");
    return listing;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The image with one byte changed, as a bad dump has it.
std::string Damaged(std::string image, std::size_t offset) {
    image[offset] = static_cast<char>(image[offset] ^ 0x01);
    return image;
}

// A copy of the program in bin/ without CARTGO.BAT beside it: the listing must neither need nor write it.
class ListTest : public ::testing::Test {
   protected:
    ListTest() {
        fs::create_directories(dir_ / "bin");
        fs::copy_file(CARTAVO_CARTSEL, dir_ / "bin" / "cartsel");
        const std::string image = CartridgeImage({"TETRIS", 0x01, 0x01});
        dir_.Write("roms/tetris.gb", image);
        dir_.Write("roms/Super Mario Land (World).gb", CartridgeImage({"SUPER MARIOLAND", 0x01, 0x01}));
        dir_.Write("roms/BADSUM.GB", Damaged(CartridgeImage({"BADSUM", 0x01, 0x01}), 0x14D));
        dir_.Write("roms/badlogo.gb", Damaged(CartridgeImage({"BADLOGO", 0x01, 0xA4}), 0x104 + 20));
        dir_.Write("roms/cut.gb", CartridgeImage({"CUT", 0x00, 0x00}, 0x150));
        dir_.Write("roms/padded.gb", CartridgeImage({"PADDED", 0x00, 0x00}, 2 * DefaultCartridgeLength));
        // ROM size code 1 (64 KiB) on a file of 64 KiB; the header checksum made true again.
        std::string big = CartridgeImage({"BIG", 0x01, 0x01}, 2 * DefaultCartridgeLength);
        big[CartridgeRomSizeOffset] = 0x01;
        big[CartridgeHeaderChecksumOffset] = static_cast<char>(big[CartridgeHeaderChecksumOffset] - 1);
        dir_.Write("roms/big.gb", big);
        std::string odd = CartridgeImage({"ODD", 0x01, 0x01});
        odd[CartridgeRomSizeOffset] = 0x20;
        dir_.Write("roms/odd.gb", odd);
        dir_.Write("roms/glyph.gb", CartridgeImage({"GLYPH\x80\xC9\x01", 0x01, 0x01}));
        dir_.Write("roms/pokemon.gbc", CartridgeImage({"POKEMON YELLOW", 0x01, 0x33, 0x80, "01"}));
        dir_.Write("roms/game.gba", image);
    }

    fs::path Roms() const { return fs::canonical(dir_ / "roms"); }
    Listing List(const fs::path& folder, const std::string& words) const {
        return RunList(dir_ / "bin" / "cartsel", folder, words);
    }

    TempDir dir_;
};

struct ListedLine {
    std::string Name;
    std::string HostName;  // in roms/
    std::string Title;
    std::string House;
    std::string Checksum;
    std::string Logo;
    std::string Size;
};

void ExpectLines(const Listing& listing, const fs::path& roms, const std::vector<ListedLine>& expected) {
    const std::vector<std::string> lines = Lines(listing.Out);
    ASSERT_EQ(lines.size(), expected.size()) << listing.Out;
    EXPECT_EQ(listing.Out.back(), '\n');
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ListedLine& line = expected[i];
        SCOPED_TRACE(lines[i]);
        const std::vector<std::string> fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 7u);
        if (line.Name.empty()) {
            EXPECT_EQ(fields[0].substr(0, 5), "SUPE~");
            EXPECT_EQ(fields[0].size(), 11u);
        } else {
            EXPECT_EQ(fields[0], line.Name);
        }
        EXPECT_EQ(fields[1], (roms / line.HostName).string());
        EXPECT_EQ(fields[2], line.Title);
        EXPECT_EQ(fields[3], line.House);
        EXPECT_EQ(fields[4], line.Checksum);
        EXPECT_EQ(fields[5], line.Logo);
        EXPECT_EQ(fields[6], line.Size);
    }
}

TEST_F(ListTest, OneLinePerCartridgeInTheMenusOrderWithTheHeadersChecks) {
    const std::vector<std::string> before = SortedNames(dir_.Path());
    const Listing listing = List(dir_.Path(), "-RomDir:roms");
    EXPECT_EQ(listing.ExitCode, 0);
    EXPECT_EQ(listing.Err, "");
    // File-name order, as the menu starts: the alias of the long name among the others.
    ExpectLines(listing, Roms(),
                {
                    {"BADLOGO.GB", "badlogo.gb", "Badlogo", "Konami", "ok", "bad", "ok"},
                    {"BADSUM.GB", "BADSUM.GB", "Badsum", "Nintendo", "bad", "ok", "ok"},
                    {"BIG.GB", "big.gb", "Big", "Nintendo", "ok", "ok", "ok"},
                    {"CUT.GB", "cut.gb", "Cut", "-= Unknown =-", "ok", "ok", "short"},
                    // The title as the screen shows its bytes: 0x80 'Ç', 0xC9 '╔', 0x01 '☺'.
                    {"GLYPH.GB", "glyph.gb", "Glyph\u00C7\u2554\u263A", "Nintendo", "ok", "ok", "ok"},
                    {"ODD.GB", "odd.gb", "Odd", "Nintendo", "bad", "ok", "unknown"},
                    {"PADDED.GB", "padded.gb", "Padded", "-= Unknown =-", "ok", "ok", "long"},
                    {"", "Super Mario Land (World).gb", "Super Marioland", "Nintendo", "ok", "ok", "ok"},
                    {"TETRIS.GB", "tetris.gb", "Tetris", "Nintendo", "ok", "ok", "ok"},
                });
    EXPECT_EQ(SortedNames(dir_.Path()), before);
    EXPECT_FALSE(dir_.Exists("bin/CARTGO.BAT"));
}

TEST_F(ListTest, WithColorTheColorCartridgesAreListedAsTheMenuShowsThem) {
    const Listing listing = List(dir_ / "roms", "-Color");
    EXPECT_EQ(listing.ExitCode, 0);
    EXPECT_EQ(listing.Err, "");
    const std::vector<std::string> lines = Lines(listing.Out);
    ASSERT_EQ(lines.size(), 10u) << listing.Out;
    const std::vector<std::string> pokemon = Fields(lines[7]);
    ASSERT_EQ(pokemon.size(), 7u);
    EXPECT_EQ(pokemon[0], "POKEMON.GBC");
    EXPECT_EQ(pokemon[1], (Roms() / "pokemon.gbc").string());
    EXPECT_EQ(pokemon[2], "Pokemon Yellow");
    EXPECT_EQ(pokemon[3], "Nintendo R&D1");
    EXPECT_EQ(pokemon[4], "ok");
    EXPECT_EQ(Fields(lines[6])[0], "PADDED.GB");
    // The same cartridges without the flag, and no Color one among them.
    const Listing plain = List(dir_ / "roms", "");
    EXPECT_EQ(plain.Out.find("POKEMON"), std::string::npos);
    EXPECT_EQ(Lines(plain.Out).size(), 9u);
}

// More than 300: the first 300 in search order, in the menu's order, and the menu's notice on standard
// error; the listing itself succeeds.
TEST_F(ListTest, AnOverflowIsNotedOnStandardError) {
    const std::string image = CartridgeImage({"MANY", 0x01, 0x01}, 0x150);
    for (int i = 0; i < 301; ++i)
        dir_.Write("many/z" + std::to_string(1000 - i) + ".gb", image);
    const Listing listing = List(dir_ / "many", "");
    EXPECT_EQ(listing.ExitCode, 0);
    const std::vector<std::string> lines = Lines(listing.Out);
    ASSERT_EQ(lines.size(), 300u);
    // Search order is host byte order, z1000.gb first and z999.gb the one left out.
    EXPECT_EQ(Fields(lines.front())[0], "Z1000.GB");
    EXPECT_EQ(Fields(lines[1])[0], "Z700.GB");
    EXPECT_EQ(Fields(lines.back())[0], "Z998.GB");
    EXPECT_EQ(listing.Err,
              "Cartsel: Non-Critical Error: The number of cartridge-files exceeded the maximum possible. The "
              "first 300 are shown!\n");
}

struct FatalCase {
    const char* Name;
    const char* Folder;
    std::string Words;
    int ExitCode;
    std::string Err;
};

// The fatal cases of a run give their messages on standard error and their exit codes, and no line.
TEST_F(ListTest, FatalCasesReportOnStandardError) {
    dir_.Write("empty/readme.txt", "no cartridges");
    dir_.Write("short/a.gb", CartridgeImage({"A"}));
    dir_.Write("short/b.gb", CartridgeImage({"B"}, 331));
    const std::vector<FatalCase> cases = {
        {"no cartridges here", ".", "", 3,
         "Cartsel: There aren't any cartridge-files (.gb) found in the current directory.\n"},
        {"no cartridges in RomDir", ".", "-RomDir:empty", 3,
         "Cartsel: There aren't any cartridge-files (.gb) found in the directory specified after the "
         "'RomDir'-parameter.\n"},
        {"no RomDir", ".", "-RomDir:missing", 3,
         "Cartsel: There aren't any cartridge-files (.gb) found in the directory specified after the "
         "'RomDir'-parameter.\n"},
        {"a file too short for the header", "short", "", 100,
         "Cartsel: error 100 (read past end of file) on 'B.GB'\n"},
    };
    const std::vector<std::string> before = SortedNames(dir_.Path());
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Listing listing = List(dir_ / c.Folder, c.Words);
        EXPECT_EQ(listing.ExitCode, c.ExitCode);
        EXPECT_EQ(listing.Out, "");
        EXPECT_EQ(listing.Err, c.Err);
    }
    EXPECT_EQ(SortedNames(dir_.Path()), before);
}

}  // namespace
