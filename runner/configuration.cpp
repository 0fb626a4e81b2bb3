// cartgo's defaults from the user's configuration file, and the hint for a user without an emulator.
#include "runner/configuration.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "host/process.h"
#include "runner/batch_runner.h"

namespace {

constexpr std::string_view FileBelowConfigHome = "/cartavo/cartgo.conf";
constexpr std::string_view ConfigHomeBelowHome = "/.config";
constexpr char ValueMark = ':';

// Programs that start a Game Boy cartridge given as their only argument, in the order they are offered.
constexpr std::array<std::string_view, 7> KnownEmulators = {
    "mgba", "mgba-qt", "sameboy", "gambatte_sdl", "gambatte_qt", "visualboyadvance-m", "mednafen"};
constexpr std::string_view ExampleEmulator = "/usr/games/mgba";
// Where Debian puts them, which a root shell's or a desktop session's PATH may leave out.
constexpr std::string_view GamesFolders = "/usr/local/games:/usr/games";

constexpr std::array<std::string_view, 4> HelpSwitches = {"/?", "-?", "/H", "-H"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsParameter(const std::string& word) {
    return !word.empty() && (word[0] == '-' || word[0] == '/');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (Upper(left[i]) != Upper(right[i])) return false;
    return true;
}

// The parameter's name as the menu compares it: between the "-" or "/" and the ":", if any.
std::string_view ParameterName(const std::string& word) {
    const std::string_view view(word);
    const std::size_t mark = view.find(ValueMark);
    return view.substr(1, mark == std::string_view::npos ? std::string_view::npos : mark - 1);
}

std::string Quoted(const std::string& word) {
    return word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
}

std::string Owner(unsigned owner) {
    return "user " + std::to_string(owner);
}

bool IsHelpSwitch(const std::string& word) {
    for (std::string_view help : HelpSwitches)
        if (SameNoCase(word, help)) return true;
    return false;
}

// The menu stops looking for a value at the first parameter without a ":", but looks for a flag in every
// parameter: with the valued words first, a flag such as -Resume, typed or configured, hides no -Emu: or
// -RomDir:. Each kind keeps its order, so the word that won before still wins. Only the words the menu
// reads are moved: those up to the first word that is no parameter, within the nine places, and behind a
// help switch that stands first, which counts only there.
void OrderForTheMenu(std::vector<std::string>& words) {
    std::size_t read = 0;
    while (read < words.size() && read < HighestParameter && IsParameter(words[read]))
        ++read;
    const std::size_t first = read > 0 && IsHelpSwitch(words.front()) ? 1 : 0;
    std::stable_partition(words.begin() + static_cast<std::ptrdiff_t>(first),
                          words.begin() + static_cast<std::ptrdiff_t>(read),
                          [](const std::string& word) { return word.find(ValueMark) != std::string::npos; });
}

}  // namespace

std::string ConfigurationFilePath(const char* xdgConfigHome, const char* home) {
    // Relative values are to be ignored, as the base directory rules say.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome) + std::string(FileBelowConfigHome);
    if (home != nullptr && home[0] == '/') {
        std::string folder(home);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder == "/") folder.clear();
        return folder + std::string(ConfigHomeBelowHome) + std::string(FileBelowConfigHome);
    }
    return "";
}

std::string ConfigurationFilePath() {
    return ConfigurationFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

SplitWords SplitConfigurationWords(std::string_view text) {
    SplitWords split;
    std::string word;
    bool inWord = false;
    char quote = '\0';
    int line = 1;
    int quoteLine = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != '\0') {
            if (c == quote) {
                quote = '\0';
            } else if (c == '\n') {
                // A value holding a line break could not reach the menu in one batch line.
                break;
            } else {
                word.push_back(c);
            }
            continue;
        }
        if (c == '\n') ++line;
        if (IsBlank(c)) {
            if (inWord) split.Words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
            quoteLine = line;
            inWord = true;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quote != '\0') {
        split.Words.clear();
        split.Problem = "line " + std::to_string(quoteLine) + ": a " + (quote == '"' ? "double" : "single") +
                        " quote is not closed on its line";
        return split;
    }
    if (inWord) split.Words.push_back(word);
    return split;
}

Configuration ReadConfiguration(const std::string& file) {
    Configuration configuration;
    configuration.File = file;
    if (file.empty()) return configuration;
    const ConfigurationText text = ReadConfigurationFile(file);
    switch (text.Problem) {
        case BatchFileProblem::None:
            break;
        case BatchFileProblem::Missing:
            return configuration;
        case BatchFileProblem::NotRegularFile:
            configuration.Problem = "it is not a regular file";
            break;
        case BatchFileProblem::ForeignOwner:
            configuration.Problem = "it belongs to " + Owner(text.Owner) + ", not to you or root";
            break;
        case BatchFileProblem::WritableByOthers:
            configuration.Problem = "others may change it (chmod go-w)";
            break;
        case BatchFileProblem::SymbolicLink:
        case BatchFileProblem::SeveralLinks:
        case BatchFileProblem::NotAsWritten:
        case BatchFileProblem::Unreadable:
            configuration.Problem = "it cannot be read: " + text.Reason;
            break;
    }
    if (!configuration.Problem.empty()) return configuration;
    SplitWords split = SplitConfigurationWords(text.Bytes);
    configuration.Words = std::move(split.Words);
    configuration.Problem = std::move(split.Problem);
    return configuration;
}

MenuWords CombineWords(const std::vector<std::string>& typed, const std::vector<std::string>& configured) {
    std::size_t parameters = 0;
    while (parameters < typed.size() && IsParameter(typed[parameters]))
        ++parameters;
    MenuWords words;
    words.Words.assign(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(parameters));
    for (const std::string& word : configured) {
        bool typedAlready = false;
        if (IsParameter(word)) {
            for (std::size_t i = 0; i < parameters && !typedAlready; ++i)
                typedAlready = SameNoCase(ParameterName(typed[i]), ParameterName(word));
        }
        if (typedAlready) continue;
        if (words.Words.size() < HighestParameter) {
            words.Words.push_back(word);
        } else {
            words.LeftOut.push_back(word);
        }
    }
    words.Words.insert(words.Words.end(), typed.begin() + static_cast<std::ptrdiff_t>(parameters),
                       typed.end());
    OrderForTheMenu(words.Words);
    return words;
}

bool DefaultEmulatorWanted(const std::vector<std::string>& words) {
    std::vector<std::string> read = words;
    if (read.size() > HighestParameter) read.resize(HighestParameter);
    if (!read.empty() && IsHelpSwitch(read.front())) return false;
    // The menu's own scans: a word that is no parameter ends both, a parameter without ":" ends the
    // scan for a value.
    bool valuesRead = true;
    for (const std::string& word : read) {
        if (!IsParameter(word)) break;
        if (SameNoCase(ParameterName(word), "CreateBatch")) return false;
        if (word.find(ValueMark) == std::string::npos) valuesRead = false;
        if (valuesRead && SameNoCase(ParameterName(word), "Emu")) return false;
    }
    return true;
}

std::vector<std::string> EmulatorsOnSearchPath(const std::string& searchPath) {
    std::vector<std::string> found;
    for (std::string_view name : KnownEmulators) {
        const std::string places =
            searchPath.empty() ? std::string(GamesFolders) : searchPath + ":" + std::string(GamesFolders);
        const FoundProgram program = FindProgram(name, SearchPlaces{"", places});
        if (program.HostPath) found.push_back(*program.HostPath);
    }
    return found;
}

std::string EmulatorHint(const std::string& configurationFile, const std::vector<std::string>& emulators) {
    const std::string example = Quoted(emulators.empty() ? std::string(ExampleEmulator) : emulators.front());
    const std::string file =
        configurationFile.empty() ? "$XDG_CONFIG_HOME" + std::string(FileBelowConfigHome) : configurationFile;
    std::string hint = "cartgo: no emulator was named, and there is no GB97.Exe in this folder.\n";
    hint += "Name one for this run:\n    cartgo -Emu:" + example + "\n";
    hint += "or for every run, as a line of the configuration file " + file + ":\n";
    hint += "    -Emu:" + example + "\n";
    if (emulators.empty()) {
        hint +=
            "No emulator that takes a cartridge path (mgba, mgba-qt, sameboy, gambatte_sdl, ...) was found\n"
            "on PATH; Debian's package mgba-sdl installs /usr/games/mgba.\n";
    } else {
        hint += "Emulators found:";
        // Piece by piece: g++ 12 at -O2 takes " " + a temporary string for an overlapping copy.
        for (const std::string& emulator : emulators) {
            hint += ' ';
            hint += Quoted(emulator);
        }
        hint += "\n";
    }
    return hint;
}
