// Fuzzes the command-line grammar: arbitrary words through ParamFlag, ParamValue and ReadCommandLine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/settings.h"
#include "driver/command_line.h"
#include "fuzz/fuzz_support.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "host/scripted/scripted_console.h"
#include "screen/console.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splitting stops at the separator after the twelfth word, and the rest of the input is dropped.
constexpr std::size_t MaxWords = 12;
// Matches the Text<15> names that ParamFlag and ParamValue take: a longer name in a word is cut to
// 15 characters before it is compared.
constexpr std::size_t NameLimit = 15;

struct Scratch {
    std::string Executable;  // a cartsel beside which CARTGO.BAT may be written
    std::string LoopBatch;
    std::string WorkDirectory;
};

Scratch Dirs;

// The words as the program reads them, so only the grammar is compared here, not the host's storage.
std::vector<std::string> ProgramWords() {
    std::vector<std::string> words;
    for (int i = 1; i <= ParamCount(); ++i)
        words.emplace_back(ParamStr(i).View());
    return words;
}

// The scan ends at the first word without "-" or "/", so in "-Emu:X game -CreateBatch" the flag
// CreateBatch is not found. The whole rest of the word is compared, colon included: "-Emu:X" does
// not set the flag Emu.
bool ReferenceFlag(const std::vector<std::string>& words, std::string_view name) {
    for (const std::string& word : words) {
        if (word.empty() || (word[0] != '-' && word[0] != '/')) return false;
        if (fuzz::Upper(word.substr(1, NameLimit)) == fuzz::Upper(name)) return true;
    }
    return false;
}

// Stricter than the flag scan: a switch without a colon ends the search too, so "-CreateBatch
// -Emu:X" gives no value for Emu. The first match wins even when its value is empty, and an empty
// result also stands for "not given". Only the first colon splits: "-emu:c:\gb.exe" gives
// "C:\GB.EXE".
std::string ReferenceValue(const std::vector<std::string>& words, std::string_view name) {
    for (const std::string& word : words) {
        const std::size_t colon = word.find(':');
        if (word.empty() || (word[0] != '-' && word[0] != '/') || colon == std::string::npos) return "";
        // The colon is at index 1 or later, because index 0 holds "-" or "/"; colon - 1 therefore
        // cannot wrap around.
        const std::string wordName = word.substr(1, colon - 1).substr(0, NameLimit);
        if (fuzz::Upper(wordName) == fuzz::Upper(name))
            return fuzz::Upper(word.substr(colon + 1)).substr(0, ParamValueCapacity);
    }
    return "";
}

bool IsHelpSwitch(const std::string& word) {
    const std::string upper = fuzz::Upper(word);
    return word == "/?" || word == "-?" || upper == "/H" || upper == "-H";
}

// Columns count from 1. Trailing blanks are dropped, so a row compares equal to its text without
// the padding, or without a final blank that was written.
std::string ScreenRow(int row) {
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column)
        text += static_cast<char>(CellAt(column, row).Character);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = fuzz::MakeScratchDirectory("command-line");
    Dirs.Executable = root + "/cartsel";
    Dirs.LoopBatch = root + "/CARTGO.BAT";
    Dirs.WorkDirectory = root + "/work";
    fuzz::WriteFile(Dirs.Executable, "");
    mkdir(Dirs.WorkDirectory.c_str(), 0755);
    // The default emulator and one cartridge, so that a command line without Emu and RomDir is accepted.
    fuzz::WriteFile(Dirs.WorkDirectory + "/gb97.exe", "");
    fuzz::WriteFile(Dirs.WorkDirectory + "/tetris.gb", std::string(512, '\0'));
    // The default emulator and cartridge lie in the work directory, while CARTGO.BAT is expected
    // one level up, beside the executable.
    if (chdir(Dirs.WorkDirectory.c_str()) != 0) fuzz::Fail("chdir failed");
    return 0;
}

// Words are the input split at bytes 0, as a shell hands them over (a word may hold blanks).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Starts with one empty word, so neighbouring separators give empty words: "a", 0, 0, "b"
    // becomes "a", "", "b".
    std::vector<std::string> given(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            given.back() += static_cast<char>(data[i]);
        } else if (given.size() < MaxWords) {
            given.emplace_back();
        } else {
            break;
        }
    }
    if (size == 0) given.clear();
    // These pointers reach into the strings of given, which must not change from here on.
    std::vector<const char*> argv;
    argv.reserve(given.size());
    for (const std::string& word : given)
        argv.push_back(word.c_str());

    SetCommandLine(Dirs.Executable, static_cast<int>(argv.size()), argv.data());
    fuzz::Expect(ParamCount() >= 0 && static_cast<std::size_t>(ParamCount()) <= given.size(), "word count");
    const std::vector<std::string> words = ProgramWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Only a prefix is required, since the program may hold a word in shortened form.
        fuzz::Expect(given[i].compare(0, words[i].size(), words[i]) == 0, "a word is not what was given");
    }

    for (std::string_view name : {"CreateBatch", "createbatch", "Emu", "EMU", "RomDir", "romdir", "X"}) {
        fuzz::Expect(ParamFlag(Text<15>(name)) == ReferenceFlag(words, name),
                     "ParamFlag differs from the grammar");
        const Text<ParamValueCapacity> value = ParamValue(Text<15>(name));
        fuzz::Expect(value.View() == ReferenceValue(words, name), "ParamValue differs from the grammar");
    }

    // The order of precedence: a help switch as first word beats CreateBatch, and both beat the
    // checks of the values.
    const bool help = !words.empty() && IsHelpSwitch(words[0]);
    const bool createBatch = !help && ReferenceFlag(words, "CreateBatch");
    const std::string emu = ReferenceValue(words, "Emu");
    const std::string romDir = ReferenceValue(words, "RomDir");
    // No batch line can carry a control character or a double quote: such a value is refused at start.
    const auto unwritable = [](std::string_view text) {
        for (const char c : text) {
            // Without the cast, bytes from 128 up would be negative where char is signed and would
            // count as control characters.
            const auto code = static_cast<unsigned char>(c);
            if (code < 32 || code == 127 || c == '"') return true;
        }
        return false;
    };
    const bool refused = !help && !createBatch && (unwritable(emu) || unwritable(romDir));

    // Removed first, so that finding it afterwards proves this input wrote it.
    fuzz::RemoveFile(Dirs.LoopBatch);
    StartConsole();
    ClearScreen();
    // These globals outlive an input; a value left from the last one could hide a missing
    // assignment.
    EmuPath.Clear();
    RomDir.Clear();
    try {
        ReadCommandLine();
        fuzz::Expect(!help && !createBatch, "ReadCommandLine returned after a help switch or CreateBatch");
        fuzz::Expect(!refused, "a value no batch line can carry was taken");
        fuzz::Expect(EmuPath.View() == (emu.empty() ? std::string("GB97.Exe") : emu), "EmuPath");
        if (romDir.empty()) {
            fuzz::Expect(RomDir.Empty(), "RomDir without the parameter");
        } else {
            // "-RomDir:C:\GAMES" and "-RomDir:C:\GAMES\" must both give "C:\GAMES\".
            const std::string expected = romDir.back() == '\\' ? romDir : romDir + '\\';
            fuzz::Expect(RomDir.View() == expected, "RomDir is not the value ending in one backslash");
        }
    } catch (const EndOfRun& end) {
        fuzz::Expect(end.ExitCode == 3, "the command line ended the run with a code other than 3");
        if (help) {
            fuzz::Expect(ScreenRow(2) == "Cartavo CommandlineParameter Help", "no help screen");
        } else if (createBatch) {
            fuzz::Expect(fuzz::FileExists(Dirs.LoopBatch), "CreateBatch wrote no loop batch file");
        } else if (!end.Report.Empty()) {
            fuzz::Expect(end.Report.View().starts_with("Cartsel: the value of -"), "an unknown report");
            // Looks at all words, not just the two values, so this check is looser than refused
            // above.
            bool anyUnwritable = false;
            for (const std::string& word : words)
                anyUnwritable = anyUnwritable || unwritable(word);
            fuzz::Expect(anyUnwritable, "a value was refused that a batch line can carry");
        } else {
            // Row 2, because FatalError leaves the first row blank.
            fuzz::Expect(ScreenRow(2) == "Critical Cartavo Error! :", "no fatal error screen");
            fuzz::Expect(!emu.empty() || !romDir.empty(), "the default emulator and directory were refused");
        }
    }
    // Reached after a normal return and after EndOfRun alike, so each StartConsole is matched
    // before the next input.
    HostConsoleEnd(Text<TextLimit>());
    return 0;
}
