// Runs every *.scenario file of this folder: its files and command line, its key script, and the screen
// pictures (glyphs and colours) of the visit: one after each step of keys that matters, as the program
// waits for the next key, and the last one as the visit leaves the screen when the keys run out or the
// run ends. One file tells a dialog's story.
//
// A scenario file, top to bottom:
//     # what the scenario shows (comments anywhere outside a picture)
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
//     # the next step                   then more keys lines and the picture after them, and so on
//     keys 'mario
//     picture                           (or a picture to be written: a step whose picture is yet to come)
// The keys before a picture are its step; the picture is the screen once the program asks for the key
// after them. The last picture is the screen the visit leaves.
// CARTAVO_REGENERATE=1 rewrites the legends and pictures of every file from the screens the program
// shows, keeping every other line; check the new pictures by eye before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "driver/driver.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"
#include "tests/screen/screen_picture.h"
#include "tests/support/command_words.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr int Rows = ScreenRows;

// The lines of a step (setup, comments and its keys), kept as they stand in the file, and the picture
// that ends it (no rows yet when it is to be written).
struct Step {
    std::vector<std::string> Lines;
    ScreenPicture Picture;
};

struct Scenario {
    fs::path Path;
    std::vector<Step> Steps;
    std::vector<std::string> Trailing;  // lines after the last picture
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

// Lines up to a picture, then the picture as golden files hold it (its legend, 25 rows of glyphs and 25
// of colours), and so on.
Scenario ReadScenario(const fs::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Scenario scenario;
    scenario.Path = path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line == "picture") {
            scenario.Steps.push_back(Step{std::move(lines), {}});
            lines.clear();
            continue;
        }
        if (!StartsPicture(line)) {
            lines.push_back(line);
            continue;
        }
        std::string picture = line + "\n";
        while (line != "colours" && std::getline(in, line))
            picture.append(line).append("\n");
        for (int row = 0; row < Rows && std::getline(in, line); ++row)
            picture.append(line).append("\n");
        std::istringstream pictureLines(picture);
        scenario.Steps.push_back(Step{std::move(lines), ReadPicture(pictureLines, path.string())});
        lines.clear();
    }
    // Lines after the last picture that do more than comment are a last step whose picture is to come (in a
    // new file, the whole script).
    const bool lastStep =
        scenario.Steps.empty() || std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return !line.empty() && line[0] != '#';
        });
    if (lastStep) {
        scenario.Steps.push_back(Step{std::move(lines), {}});
    } else {
        scenario.Trailing = std::move(lines);
    }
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

// A picture as the program showed it, with the words of its legend.
struct TakenPicture {
    ScreenPicture Picture;
    std::map<char, std::string> Words;
};

// The screen now: in the legend of the expected picture, or in a new legend when pictures are written anew.
TakenPicture TakePicture(const ScreenPicture& expected, bool anew) {
    TakenPicture taken;
    taken.Picture = CapturePicture(anew ? LegendOfScreen(taken.Words) : expected.Legend);
    return taken;
}

void WritePictures(const Scenario& scenario, const std::vector<TakenPicture>& pictures) {
    std::ofstream out(scenario.Path);
    for (std::size_t i = 0; i < scenario.Steps.size(); ++i) {
        for (const std::string& line : scenario.Steps[i].Lines)
            out << line << "\n";
        if (i >= pictures.size()) {
            out << "picture\n";
            continue;
        }
        const ScreenPicture& picture = pictures[i].Picture;
        for (const auto& [letter, attribute] : picture.Legend) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", attribute);
            out << "legend " << letter << " " << hex << " " << pictures[i].Words.at(letter) << "\n";
        }
        out << "glyphs\n";
        for (const std::string& row : picture.Glyphs)
            out << row << "\n";
        out << "colours\n";
        for (const std::string& row : picture.Colours)
            out << row << "\n";
    }
    for (const std::string& line : scenario.Trailing)
        out << line << "\n";
}

// The run of a scenario: the keys of each step, given one step at a time, and the pictures taken when a
// step's keys are used up and the program asks for another. The key hook is a plain function, so the
// run it serves is reached through this pointer.
struct StepRun {
    const Scenario* Of = nullptr;
    std::vector<std::vector<RawKey>> Keys;
    std::size_t NextStep = 1;
    bool Anew = false;
    std::vector<TakenPicture> Pictures;
};
StepRun* CurrentRun = nullptr;

void NextStepWhenKeysRunOut() {
    StepRun& run = *CurrentRun;
    if (KeysLeft() != 0 || run.NextStep >= run.Keys.size()) return;
    run.Pictures.push_back(TakePicture(run.Of->Steps[run.NextStep - 1].Picture, run.Anew));
    const std::vector<RawKey>& keys = run.Keys[run.NextStep++];
    SetKeyScript(keys.data(), keys.size());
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

    // The run step by step: each step's keys once the program has used up those before.
    int RunSteps(const std::vector<std::string>& words, StepRun& run) {
        CurrentRun = &run;
        SetKeyReadHook(NextStepWhenKeysRunOut);
        const int exitCode = Run(words, run.Keys.front());
        SetKeyReadHook(nullptr);
        CurrentRun = nullptr;
        return exitCode;
    }

    TempDir dir_;
    InDirectory work_;
};

TEST_P(ScenarioTest, ShowsItsPictures) {
    const Scenario scenario = ReadScenario(GetParam());
    const bool anew = std::getenv("CARTAVO_REGENERATE") != nullptr;
    std::vector<std::string> args;
    StepRun run;
    run.Of = &scenario;
    run.Anew = anew;
    std::string loopBatch = "installed";
    int expectedExit = -1;
    std::vector<std::string> readOnly;
    for (const Step& step : scenario.Steps) {
        std::vector<RawKey>& keys = run.Keys.emplace_back();
        for (const std::string& line : step.Lines) {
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
                const std::vector<RawKey> more = KeyScript(rest);
                keys.insert(keys.end(), more.begin(), more.end());
            } else if (words[0] == "exit") {
                expectedExit = std::stoi(rest.at(0));
            } else {
                FAIL() << "unknown line in " << GetParam() << ": " << line;
            }
        }
    }
    // The loop batch file is written the way a user's first start writes it.
    if (loopBatch != "missing") {
        ASSERT_EQ(Run({"-CreateBatch"}, {}), ExitReport);
        if (loopBatch == "changed") dir_.Write("bin/CARTGO.BAT", "@Echo Off\r\n");
    }
    for (const std::string& name : readOnly)
        fs::permissions(dir_ / "work" / name,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);

    const int exitCode = RunSteps(args, run);
    EXPECT_EQ(exitCode, expectedExit);
    EXPECT_EQ(run.Pictures.size() + 1, scenario.Steps.size()) << "the run ended before its last steps";
    EXPECT_EQ(KeysLeft(), 0u) << "the run ended before its last keys";
    if (run.Pictures.size() + 1 == scenario.Steps.size())
        run.Pictures.push_back(TakePicture(scenario.Steps.back().Picture, anew));

    if (anew) {
        WritePictures(scenario, run.Pictures);
        GTEST_SKIP() << "pictures written anew: " << GetParam();
    }
    for (std::size_t i = 0; i < run.Pictures.size(); ++i) {
        const ScreenPicture& expected = scenario.Steps[i].Picture;
        SCOPED_TRACE("picture " + std::to_string(i + 1) + " of " + std::to_string(scenario.Steps.size()));
        ASSERT_EQ(expected.Glyphs.size(), static_cast<std::size_t>(Rows)) << "no picture in " << GetParam();
        const std::string difference = PictureDifference(expected, run.Pictures[i].Picture);
        EXPECT_TRUE(difference.empty()) << GetParam().filename().string()
                                        << " shows another screen (CARTAVO_REGENERATE=1 writes it anew):\n"
                                        << difference;
    }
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
