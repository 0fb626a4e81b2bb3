// The launch batch file TmpBatch.Bat in the current directory: the emulator started with the chosen
// cartridge.
#include "batch/launch_batch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "host/dos.h"

namespace {

constexpr std::string_view LaunchBatchName = "TmpBatch.Bat";

TextOutput LaunchBatchFile;

// EmuPath, the blank, RomDir and Filename together can pass 255 characters, and every "%" is doubled and
// a path with a blank quoted: the line is written whole.
constexpr std::size_t CommandLineCapacity = 2 * (decltype(EmuPath)::Capacity + decltype(RomDir)::Capacity +
                                                 decltype(CartridgeEntry::Filename)::Capacity) +
                                            5;

struct CommandLine {
    std::array<char, CommandLineCapacity> Chars{};
    std::size_t Length = 0;
};

void Append(CommandLine& line, char c) {
    line.Chars[line.Length++] = c;
}

// A path as one word of a batch line, read back by the command interpreter exactly as the menu checked
// it: "%" doubled, since "%%" reads as one "%" and "%1" as a parameter (downloads come in folders such as
// "Game%20Boy"), and in double quotes when it holds a blank, so that it stays one word. A value with a
// control character or a double quote never gets here: the command line refuses it at start.
void AppendWord(CommandLine& line, std::string_view first, std::string_view second = {}) {
    const bool quoted =
        first.find(' ') != std::string_view::npos || second.find(' ') != std::string_view::npos;
    if (quoted) Append(line, '"');
    for (const std::string_view part : {first, second}) {
        for (char c : part) {
            Append(line, c);
            if (c == '%') Append(line, '%');
        }
    }
    if (quoted) Append(line, '"');
}

}  // namespace

// The cartridge is named by the name its file has in its directory now, which the check of the choice
// found and the command interpreter will look up anew: after deletions and renames an alias may have
// passed to the file shown.
void WriteLaunchBatch(const CartridgeChoice& choice) {
    const DosPath path(LaunchBatchName);
    // A read-only or hidden file left from an earlier run is replaced; a missing one makes this fail
    // harmlessly.
    SetFileAttributes(path, 0);
    TextRewrite(LaunchBatchFile, path);
    TextWriteLine(LaunchBatchFile, "@Echo Off");
    TextWriteLine(LaunchBatchFile, "Cls");
    TextWriteLine(LaunchBatchFile, "");
    CommandLine command;
    AppendWord(command, EmuPath.View());
    Append(command, ' ');
    AppendWord(command, RomDir.View(), choice.File.CurrentName.View());
    TextWriteLine(LaunchBatchFile, std::string_view(command.Chars.data(), command.Length));
    TextClose(LaunchBatchFile);
}

namespace {

// Longer than any launch batch file the writer can give: the three fixed lines and a command line every
// character of which may have been doubled, with quotes and line ends.
constexpr std::size_t LaunchBatchLimit = std::size_t{2} * BlockSize;
constexpr std::uint8_t AccessReadOnly = 0;
constexpr char EndOfFileMark = '\x1a';
constexpr std::array<std::string_view, 3> FixedLines = {"@Echo Off", "Cls", ""};

// The whole file, read in the read-only access mode so that a read-only file from an earlier run is
// read too. False when it is missing, not an ordinary file, unreadable or longer than any of ours.
bool ReadWholeLaunchBatch(std::array<std::uint8_t, LaunchBatchLimit + 1>& bytes, std::size_t& length) {
    length = 0;
    const std::uint8_t mode = FileMode();
    SetFileMode(AccessReadOnly);
    BlockInput file;
    const std::uint8_t opened = BlockOpen(file, DosPath(LaunchBatchName));
    SetFileMode(mode);
    if (opened != DosOk) return false;
    bool read = true;
    for (;;) {
        std::uint16_t count = 0;
        const std::size_t room = std::min<std::size_t>(bytes.size() - length, BlockSize);
        if (BlockReadUnchecked(file, bytes.data() + length, static_cast<std::uint16_t>(room), count) !=
            DosOk) {
            read = false;
            break;
        }
        length += count;
        if (count == 0 || length == bytes.size()) break;
    }
    const bool closed = BlockCloseUnchecked(file) == DosOk;
    return read && closed && length <= LaunchBatchLimit;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks part the words but inside double quotes; the quotes themselves are dropped, and "%%" gives one
// "%" (a lone "%", as older launch files hold it, stays as it is). False for anything but two words, and
// for an open quote or a word longer than any value the menu takes.
bool SplitCommandLine(std::string_view text, LaunchLine& line) {
    std::array<Text<TextLimit>*, 2> words = {&line.Program, &line.Cartridge};
    line.Program.Clear();
    line.Cartridge.Clear();
    std::size_t count = 0;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quoted && IsBlank(c)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            if (count == words.size()) return false;
            ++count;
            inWord = true;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
        Text<TextLimit>& word = *words[count - 1];
        if (word.Length() == word.Capacity) return false;
        word.Append(c);
    }
    return !quoted && count == words.size() && !line.Program.Empty() && !line.Cartridge.Empty();
}

}  // namespace

bool ReadLaunchBatch(LaunchLine& line) {
    std::array<std::uint8_t, LaunchBatchLimit + 1> bytes{};
    std::size_t length = 0;
    if (!ReadWholeLaunchBatch(bytes, length)) return false;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), length);
    // Lines as the command interpreter takes them: up to the end-of-file mark, each ended by LF with or
    // without the CR before it.
    text = text.substr(0, text.find(EndOfFileMark));
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view current = text.substr(0, end);
        if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (number < FixedLines.size()) {
            if (current != FixedLines[number]) return false;
        } else if (number > FixedLines.size() || !SplitCommandLine(current, line)) {
            return false;
        }
        ++number;
    }
    return number == FixedLines.size() + 1;
}

int LastLaunchedEntry() {
    LaunchLine line;
    if (!ReadLaunchBatch(line)) return NoLaunchedEntry;
    // Folders and names compare as DOS compares them, without regard to case.
    const std::string_view path = line.Cartridge.View();
    const std::size_t folder = RomDir.Length();
    if (path.size() <= folder || !EqualNoCase(path.substr(0, folder), RomDir.View())) return NoLaunchedEntry;
    const std::string_view name = path.substr(folder);
    for (int position = 0; position < EntryCount; ++position) {
        const CartridgeEntry& entry = Catalogue[static_cast<std::size_t>(position)];
        if (!entry.Deleted && EqualNoCase(entry.Filename.View(), name)) return position;
    }
    return NoLaunchedEntry;
}
