// Runs every *.scenario file of this folder: its files and command line, its key script, and the screen
// picture (glyphs and colours) the visit leaves when the keys run out or the run ends.
//
// A scenario file, top to bottom:
//     # what the scenario shows (comments anywhere before the picture)
//     cartridge ALPHA.GB ALPHA 01 33    a cartridge file in the current directory: title, 0x14A, 0x14B
//     file GB97.EXE                     a plain file (a path with "/" makes its directories)
//     readonly ALPHA.GB                 takes the write permission away
//     launchbatch GB97.Exe ALPHA.GB     TmpBatch.Bat as the menu writes it, with this command line
//     loopbatch installed               or missing or changed: CARTGO.BAT beside the program
//     args -RomDir:ROMS                 the command-line words
//     keys Down C-d 'y Enter            named keys; a word starting with ' is typed character by character
//     exit 255                          the exit code: 255 when the keys ran out, as after Ctrl+Break
//     legend <letter> <hex> <words>     the colour letters of the picture
//     glyphs                            25 rows of what the screen shows
//     colours                           25 rows of one legend letter per cell
// CARTAVO_REGENERATE=1 rewrites the legend and picture of every file from the screen the program leaves,
// keeping everything above them; check the new pictures by eye before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/screen/screen_picture.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr int Rows = 25;

struct Scenario {
    fs::path Path;
    std::vector<std::string> Setup;  // the lines above the picture, kept as they stand in the file
    ScreenPicture Picture;
};

// The colours the program uses, with the letters and words a new picture gets for them.
struct KnownColour {
    std::uint8_t Attribute;
    char Letter;
    const char* Words;
};
constexpr KnownColour KnownColours[] = {
    {0x07, '.', "light grey on black"},
    {0x08, 's', "shadow: dark grey on black"},
    {0x21, 't', "title box: blue on green"},
    {0x1B, 'l', "list box: light cyan on blue"},
    {0x1F, 'w', "list entry: white on blue"},
    {0x7E, 'b', "bar: yellow on light grey"},
    {0x3E, 'm', "message box: yellow on cyan"},
    {0x30, 'c', "message text: black on cyan"},
    {0x70, 'h', "help bar or input field: black on light grey"},
    {0x71, 'k', "help bar key: blue on light grey"},
    {0x77, 'g', "help bar blank: cleared in light grey on light grey"},
};

const std::map<std::string, KeyCode> NamedKeys = {
    {"Esc", KeyEsc},   {"Enter", KeyEnter}, {"Tab", KeyTab},   {"Backspace", KeyBackspace},
    {"Up", KeyUp},     {"Down", KeyDown},   {"Left", KeyLeft}, {"Right", KeyRight},
    {"Home", KeyHome}, {"End", KeyEnd},     {"PgUp", KeyPgUp}, {"PgDn", KeyPgDn},
    {"C-d", KeyCtrlD}, {"C-r", KeyCtrlR},   {"C-s", KeyCtrlS}, {"Space", static_cast<KeyCode>(' ')},
};

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool StartsPicture(const std::string& line) {
    return line.rfind("legend ", 0) == 0 || line == "glyphs" || line == "colours";
}

// The setup lines, then from the first line of the picture on, a picture as golden files hold it.
Scenario ReadScenario(const fs::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Scenario scenario;
    scenario.Path = path;
    std::string picture;
    for (std::string line; std::getline(in, line);) {
        if (picture.empty() && !StartsPicture(line)) {
            scenario.Setup.push_back(line);
        } else {
            picture.append(line).append("\n");
        }
    }
    std::istringstream pictureLines(picture);
    scenario.Picture = ReadPicture(pictureLines, path.string());
    return scenario;
}

std::vector<RawKey> KeyScript(const std::vector<std::string>& words) {
    std::vector<RawKey> keys;
    for (const std::string& word : words) {
        if (word.front() == '\'') {
            for (char c : word.substr(1))
                keys.push_back(ScriptChar(static_cast<std::uint8_t>(c)));
            continue;
        }
        const auto named = NamedKeys.find(word);
        if (named == NamedKeys.end()) throw std::runtime_error("unknown key name " + word);
        keys.push_back(ScriptKey(named->second));
    }
    return keys;
}

// The legend of a new picture: the known colours on the screen, then any other under a free letter.
std::map<char, std::uint8_t> LegendOfScreen(std::map<char, std::string>& words) {
    std::map<char, std::uint8_t> legend;
    std::vector<std::uint8_t> seen;
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int column = 1; column <= ScreenColumns; ++column) {
            const std::uint8_t attribute = ScreenAttribute(column, row);
            if (std::find(seen.begin(), seen.end(), attribute) == seen.end()) seen.push_back(attribute);
        }
    }
    std::sort(seen.begin(), seen.end());
    char spare = 'A';
    for (std::uint8_t attribute : seen) {
        const auto known =
            std::find_if(std::begin(KnownColours), std::end(KnownColours),
                         [attribute](const KnownColour& k) { return k.Attribute == attribute; });
        if (known != std::end(KnownColours)) {
            legend[known->Letter] = attribute;
            words[known->Letter] = known->Words;
        } else {
            legend[spare] = attribute;
            words[spare] = "another colour";
            ++spare;
        }
    }
    return legend;
}

void WritePicture(const Scenario& scenario, const ScreenPicture& picture,
                  const std::map<char, std::string>& words) {
    std::ofstream out(scenario.Path);
    for (const std::string& line : scenario.Setup)
        out << line << "\n";
    for (const auto& [letter, attribute] : picture.Legend) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", attribute);
        out << "legend " << letter << " " << hex << " " << words.at(letter) << "\n";
    }
    out << "glyphs\n";
    for (const std::string& row : picture.Glyphs)
        out << row << "\n";
    out << "colours\n";
    for (const std::string& row : picture.Colours)
        out << row << "\n";
}

std::vector<fs::path> ScenarioFiles() {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(CARTAVO_SCENARIOS)) {
        if (entry.path().extension() == ".scenario") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The program in bin/, run from work/, as a user of the loop batch file runs it.
class ScenarioTest : public ::testing::TestWithParam<fs::path> {
   protected:
    ScenarioTest() : work_((fs::create_directories(dir_ / "work"), dir_ / "work")) {
        dir_.Write("bin/cartsel", "");
    }

    int Run(const std::vector<std::string>& words, const std::vector<RawKey>& keys) {
        SetCommandWords((dir_ / "bin" / "cartsel").string(), words);
        SetKeyScript(keys.data(), keys.size());
        return RunCartsel();
    }

    TempDir dir_;
    InDirectory work_;
};

TEST_P(ScenarioTest, LeavesItsPicture) {
    Scenario scenario = ReadScenario(GetParam());
    std::vector<std::string> args;
    std::vector<RawKey> keys;
    std::string loopBatch = "installed";
    int expectedExit = -1;
    std::vector<std::string> readOnly;
    for (const std::string& line : scenario.Setup) {
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        const std::vector<std::string> rest(words.begin() + 1, words.end());
        if (words[0] == "cartridge") {
            ASSERT_GE(rest.size(), 2u) << line;
            CartridgeHeader header{rest[1] == "-" ? "" : rest[1]};
            if (rest.size() >= 4) {
                header.Destination = static_cast<std::uint8_t>(std::stoi(rest[2], nullptr, 16));
                header.Licensee = static_cast<std::uint8_t>(std::stoi(rest[3], nullptr, 16));
            }
            fs::create_directories((dir_ / "work" / rest[0]).parent_path());
            WriteCartridge(dir_ / "work" / rest[0], header);
        } else if (words[0] == "file") {
            dir_.Write("work/" + rest.at(0), "contents");
        } else if (words[0] == "readonly") {
            readOnly.push_back(rest.at(0));
        } else if (words[0] == "launchbatch") {
            std::string commandLine;
            for (const std::string& word : rest)
                commandLine += (commandLine.empty() ? "" : " ") + word;
            dir_.Write("work/TmpBatch.Bat", "@Echo Off\r\nCls\r\n\r\n" + commandLine + "\r\n");
        } else if (words[0] == "loopbatch") {
            loopBatch = rest.at(0);
        } else if (words[0] == "args") {
            args = rest;
        } else if (words[0] == "keys") {
            keys = KeyScript(rest);
        } else if (words[0] == "exit") {
            expectedExit = std::stoi(rest.at(0));
        } else {
            FAIL() << "unknown line in " << GetParam() << ": " << line;
        }
    }
    // The loop batch file is written the way a user's first start writes it.
    if (loopBatch != "missing") {
        ASSERT_EQ(Run({"-CreateBatch"}, {}), 3);
        if (loopBatch == "changed") dir_.Write("bin/CARTGO.BAT", "@Echo Off\r\n");
    }
    for (const std::string& name : readOnly)
        fs::permissions(dir_ / "work" / name,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);

    const int exitCode = Run(args, keys);
    EXPECT_EQ(exitCode, expectedExit);
    EXPECT_EQ(KeysLeft(), 0u) << "the run ended before its last keys";

    if (std::getenv("CARTAVO_REGENERATE") != nullptr) {
        std::map<char, std::string> words;
        const ScreenPicture picture = CapturePicture(LegendOfScreen(words));
        WritePicture(scenario, picture, words);
        GTEST_SKIP() << "picture written anew: " << GetParam();
    }
    ASSERT_EQ(scenario.Picture.Glyphs.size(), static_cast<std::size_t>(Rows))
        << "no picture in " << GetParam();
    const ScreenPicture actual = CapturePicture(scenario.Picture.Legend);
    const std::string difference = PictureDifference(scenario.Picture, actual);
    EXPECT_TRUE(difference.empty()) << GetParam().filename().string()
                                    << " shows another screen (CARTAVO_REGENERATE=1 writes it anew):\n"
                                    << difference;
}

std::string ScenarioName(const ::testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioTest, ::testing::ValuesIn(ScenarioFiles()), ScenarioName);

}  // namespace
