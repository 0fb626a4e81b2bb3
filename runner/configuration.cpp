// cartgo's defaults from the user's configuration file, and the notes for a user without an emulator.
#include "runner/configuration.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/printable.h"
#include "common/text.h"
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

// The parameter's name as the menu compares it: between the "-" or "/" and the ":", if any.
std::string_view ParameterName(const std::string& word) {
    const std::string_view view(word);
    const std::size_t mark = view.find(ValueMark);
    return view.substr(1, mark == std::string_view::npos ? std::string_view::npos : mark - 1);
}

std::string Quoted(const std::string& word) {
    return word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 2> ValuedParameters = {"Emu", "RomDir"};
constexpr std::array<std::string_view, 2> ConfigurableFlags = {"Resume", "Color"};

int LineOf(std::string_view text, std::size_t position) {
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

// The characters a backslash quotes inside double quotes, as a POSIX shell reads them.
bool QuotedInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

// Only what the menu reads from this file can stand in it: a help switch or -CreateBatch there would end
// every run, and a word the menu does not know would be ignored without a word, like a misspelt one.
bool IsConfigurable(const std::string& word) {
    if (word.size() < 2 || !IsParameter(word)) return false;
    const std::string_view name = ParameterName(word);
    if (word.find(ValueMark) == std::string::npos)
        return std::any_of(ConfigurableFlags.begin(), ConfigurableFlags.end(),
                           [&](std::string_view flag) { return EqualNoCase(name, flag); });
    return std::any_of(ValuedParameters.begin(), ValuedParameters.end(),
                       [&](std::string_view valued) { return EqualNoCase(name, valued); });
}

// A path as a shell command takes it back, for the fixes the messages give.
std::string ShellWord(const std::string& path) {
    std::string shown = PrintableText(path);
    if (shown.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,/:@%") ==
        std::string::npos)
        return shown;
    std::string quoted = "'";
    for (const char c : shown) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string OwnerOf(const ConfigurationText& text) {
    const std::string id = "user id " + std::to_string(text.Owner);
    return text.OwnerName.empty() ? id : PrintableText(text.OwnerName) + " (" + id + ")";
}

// The fix for a file or folder that others may change: a chmod where it is the user's own, otherwise
// another place for the file.
std::string ChmodFix(const ConfigurationText& text, const std::string& path, std::string_view who) {
    if (text.OwnedByUser) return " (chmod " + std::string(who) + "-w " + ShellWord(path) + ")";
    return " (keep the file in folders that only you and root may change)";
}

// Why the file is not used, and what makes it usable.
std::string Refusal(const ConfigurationText& text, const std::string& file) {
    const bool folder = !text.Folder.empty();
    const std::string path = folder ? text.Folder : file;
    const std::string what = folder ? std::string(text.Link ? "the link " : "the folder ") +
                                          PrintableText(text.Folder) + " on its way"
                                    : std::string("it");
    switch (text.Problem) {
        case ConfigurationProblem::None:
        case ConfigurationProblem::Missing:
            break;
        case ConfigurationProblem::NotRegularFile:
            return "it is not a regular file (put the words into a plain file there)";
        case ConfigurationProblem::ForeignOwner:
            if (folder)
                return what + " belongs to " + OwnerOf(text) + ", who may " +
                       (text.Link ? "point it elsewhere" : "put another file there") +
                       " (keep the file in folders of your own)";
            return "it belongs to " + OwnerOf(text) + ", not to you (put a file of your own in its place)";
        case ConfigurationProblem::WritableByGroup:
            return what + " may be changed by the group " + PrintableText(text.Group) +
                   ChmodFix(text, path, "g");
        case ConfigurationProblem::WritableByOthers:
            return what + " may be changed by anyone" + ChmodFix(text, path, "o");
        case ConfigurationProblem::TooLarge:
            return "it is larger than " + std::to_string(ConfigurationLimit / 1024) +
                   " KiB, far more than the menu's parameters (keep only them in it)";
        case ConfigurationProblem::Unreadable:
            if (text.Reason == std::strerror(EACCES))
                return "it cannot be read: " + text.Reason + " (chmod u+r " + ShellWord(file) + ")";
            return "it cannot be read: " + text.Reason;
    }
    return {};
}

bool IsHelpSwitch(const std::string& word) {
    for (std::string_view help : HelpSwitches)
        if (EqualNoCase(word, help)) return true;
    return false;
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
    if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) text.remove_prefix(ByteOrderMark.size());
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        split.Problem =
            "line " + std::to_string(LineOf(text, nul)) + ": it holds a NUL byte (save it as plain text)";
        return split;
    }
    std::string word;
    bool inWord = false;
    char quote = '\0';
    int line = 1;
    int wordLine = 1;
    int quoteLine = 0;
    const auto begin = [&] {
        if (!inWord) wordLine = line;
        inWord = true;
    };
    const auto end = [&] {
        if (inWord) {
            split.Words.push_back(word);
            split.Lines.push_back(wordLine);
        }
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && i + 1 < text.size() &&
            (quote == '\0' || (quote == '"' && QuotedInDoubleQuotes(next)))) {
            ++i;
            if (next == '\n') {
                ++line;
            } else {
                begin();
                word.push_back(next);
            }
            continue;
        }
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
        if (IsBlank(c)) {
            end();
            if (c == '\n') ++line;
        } else if (c == '#' && !inWord) {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
        } else if (c == '"' || c == '\'') {
            begin();
            quote = c;
            quoteLine = line;
        } else {
            begin();
            word.push_back(c);
        }
    }
    if (quote != '\0') {
        split.Words.clear();
        split.Lines.clear();
        split.Problem = "line " + std::to_string(quoteLine) + ": a " + (quote == '"' ? "double" : "single") +
                        " quote is not closed on its line (close it there)";
        return split;
    }
    end();
    return split;
}

Configuration ReadConfiguration(const std::string& file) {
    Configuration configuration;
    configuration.File = file;
    if (file.empty()) return configuration;
    const ConfigurationText text = ReadConfigurationFile(file, ConfigurationLimit);
    if (text.Problem == ConfigurationProblem::Missing) return configuration;
    if (text.Problem != ConfigurationProblem::None) {
        configuration.Problem = Refusal(text, file);
        return configuration;
    }
    SplitWords split = SplitConfigurationWords(text.Bytes);
    if (!split.Problem.empty()) {
        configuration.Problem = std::move(split.Problem);
        return configuration;
    }
    for (std::size_t i = 0; i < split.Words.size(); ++i) {
        if (IsConfigurable(split.Words[i])) continue;
        configuration.Problem =
            "line " + std::to_string(split.Lines[i]) + ": '" + PrintableText(split.Words[i]) +
            "' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color (remove it)";
        return configuration;
    }
    configuration.Words = std::move(split.Words);
    configuration.Lines = std::move(split.Lines);
    return configuration;
}

MenuWords CombineWords(const std::vector<std::string>& typed, const std::vector<std::string>& configured,
                       const std::vector<int>& configuredLines) {
    MenuWords words;
    words.Words = typed;
    words.Lines.assign(typed.size(), 0);
    // The help screen shows nothing of them.
    if (!typed.empty() && IsHelpSwitch(typed.front())) return words;
    std::size_t parameters = 0;
    while (parameters < typed.size() && IsParameter(typed[parameters]))
        ++parameters;
    std::size_t free = typed.size() < HighestParameter ? HighestParameter - typed.size() : 0;
    std::vector<std::string> valued;
    std::vector<std::string> flags;
    std::vector<int> valuedLines;
    std::vector<int> flagLines;
    // The values first, each kind in the file's order: a value left out would change more than a flag.
    for (const bool withValue : {true, false}) {
        for (std::size_t i = 0; i < configured.size(); ++i) {
            const std::string& word = configured[i];
            if ((word.find(ValueMark) != std::string::npos) != withValue) continue;
            bool typedAlready = false;
            for (std::size_t t = 0; t < parameters && !typedAlready; ++t)
                typedAlready = EqualNoCase(ParameterName(typed[t]), ParameterName(word));
            if (typedAlready) continue;
            if (free == 0) {
                words.LeftOut.push_back(word);
                continue;
            }
            --free;
            (withValue ? valued : flags).push_back(word);
            (withValue ? valuedLines : flagLines)
                .push_back(i < configuredLines.size() ? configuredLines[i] : 0);
        }
    }
    const auto at = static_cast<std::ptrdiff_t>(parameters);
    words.Words.insert(words.Words.begin() + at, flags.begin(), flags.end());
    words.Lines.insert(words.Lines.begin() + at, flagLines.begin(), flagLines.end());
    words.Words.insert(words.Words.begin(), valued.begin(), valued.end());
    words.Lines.insert(words.Lines.begin(), valuedLines.begin(), valuedLines.end());
    return words;
}

namespace {

// What the menu makes of its words about the emulator: whether it looks for one at all (no help switch
// first, no -CreateBatch), and the -Emu: word with a value that it reads, if any.
struct EmulatorWords {
    bool Looked = true;
    std::optional<std::size_t> Named;
};

EmulatorWords MenuEmulatorWords(const std::vector<std::string>& words) {
    EmulatorWords read;
    const std::size_t count = std::min<std::size_t>(words.size(), HighestParameter);
    if (count > 0 && IsHelpSwitch(words.front())) {
        read.Looked = false;
        return read;
    }
    // The menu's own scans: a word that is no parameter ends both, a parameter without ":" ends the
    // scan for a value, and the first -Emu: decides, an empty value meaning the default.
    bool valuesRead = true;
    bool emuSeen = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& word = words[i];
        if (!IsParameter(word)) break;
        const bool valued = word.find(ValueMark) != std::string::npos;
        if (!valued && EqualNoCase(ParameterName(word), "CreateBatch")) read.Looked = false;
        if (!valued) valuesRead = false;
        if (valuesRead && !emuSeen && EqualNoCase(ParameterName(word), "Emu")) {
            emuSeen = true;
            if (word.size() > word.find(ValueMark) + 1) read.Named = i;
        }
    }
    if (!read.Looked) read.Named.reset();
    return read;
}

std::string SearchedFolders(const std::string& searchPath) {
    std::string folders;
    for (const std::string& folder : SearchPathFolders(searchPath)) {
        if (!folders.empty()) folders += ':';
        folders += folder;
    }
    return folders;
}

}  // namespace

bool DefaultEmulatorWanted(const std::vector<std::string>& words) {
    const EmulatorWords read = MenuEmulatorWords(words);
    return read.Looked && !read.Named;
}

std::string MissingEmulatorNote(const MenuWords& words, const std::string& configurationFile,
                                const std::string& searchPath) {
    const EmulatorWords read = MenuEmulatorWords(words.Words);
    if (!read.Named) return {};
    const std::string& word = words.Words[*read.Named];
    const std::string value = word.substr(word.find(ValueMark) + 1);
    // A pattern is matched by the menu's own search, which the runner has no part of.
    if (value.find_first_of("*?") != std::string::npos) return {};
    const int line = *read.Named < words.Lines.size() ? words.Lines[*read.Named] : 0;
    std::string note = "cartgo: " + PrintableText(word) + " (";
    note += line == 0 ? std::string("typed")
                      : "line " + std::to_string(line) + " of " + PrintableText(configurationFile);
    note += ")";
    if (LookedForOnPathOnly(value)) {
        if (FindProgram(value, SearchPlaces{"", searchPath}).HostPath) return {};
        const std::string folders = SearchedFolders(searchPath);
        note += " names no folder, so it is looked for on PATH only, and ";
        note += folders.empty() ? std::string("PATH names no folder")
                                : "none of " + PrintableText(folders) + " holds it";
        note += "\n";
        if (ExistingHostPath(value)) {
            note += "cartgo: the " + PrintableText(value) +
                    " in the current folder is not run, as anyone may have put it there; -Emu:./" +
                    PrintableText(value) + " names it\n";
        }
        return note;
    }
    if (ExistingHostPath(value)) return {};
    const FoundProgram program = FindProgram(value, SearchPlaces{});
    std::string where = program.Shown;
    if (where.empty() || where.front() != '/') {
        const std::string current = CurrentDirectory();
        if (!current.empty()) where = (current == "/" ? current : current + "/") + where;
    }
    note += " names no file: there is no " + PrintableText(where) + "\n";
    return note;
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
