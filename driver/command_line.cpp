// The command line: help switches, CreateBatch, Emu, RomDir and Color.
#include "driver/command_line.h"

#include <array>
#include <string_view>

#include "batch/loop_batch.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "driver/screens.h"
#include "host/dos.h"
#include "screen/console.h"

namespace {

constexpr std::size_t NameLength = 15;
constexpr std::string_view DefaultEmulator = "GB97.Exe";
constexpr std::string_view CartridgePattern = "*.gb";
constexpr std::string_view ColorCartridgePattern = "*.gbc";
constexpr char ValueMark = ':';
constexpr char PathSeparator = '\\';

constexpr unsigned char FirstPrintable = 32;
constexpr unsigned char Delete = 127;

constexpr std::array<std::string_view, 4> HelpSwitches = {"/?", "-?", "/H", "-H"};

bool HasPrefix(const Text<TextLimit>& word) {
    return !word.Empty() && (word[0] == '-' || word[0] == '/');
}

bool SameName(std::string_view given, const Text<NameLength>& name) {
    return UpperCase(Text<NameLength>(given)) == UpperCase(name);
}

// Only the whole word counts: "/Help" is no help switch.
bool IsHelpSwitch(const Text<TextLimit>& word) {
    const Text<TextLimit> upper = UpperCase(word);
    for (std::string_view help : HelpSwitches) {
        if (upper == help) return true;
    }
    return false;
}

}  // namespace

// A word without "-" or "/" ends the scan: whatever stands behind it is never looked at.
bool ParamFlag(const Text<NameLength>& name) {
    for (int index = 1; index <= ParamCount(); ++index) {
        const Text<TextLimit> word = ParamStr(index);
        if (!HasPrefix(word)) return false;
        if (SameName(word.View().substr(1), name)) return true;
    }
    return false;
}

// Unlike ParamFlag, a prefixed word without ":" ends this scan too.
Text<ParamValueCapacity> ParamValue(const Text<NameLength>& name) {
    for (int index = 1; index <= ParamCount(); ++index) {
        const Text<TextLimit> word = ParamStr(index);
        const std::size_t mark = word.View().find(ValueMark);
        if (!HasPrefix(word) || mark == std::string_view::npos) return {};
        if (SameName(word.View().substr(1, mark - 1), name)) {
            return UpperCase(Text<ParamValueCapacity>(word.View().substr(mark + 1)));
        }
    }
    return {};
}

namespace {

// The length of the value as typed, before any cut; 0 when ParamValue finds none.
std::size_t TypedValueLength(const Text<NameLength>& name) {
    for (int index = 1; index <= ParamCount(); ++index) {
        const Text<TextLimit> word = ParamStr(index);
        const std::size_t mark = word.View().find(ValueMark);
        if (!HasPrefix(word) || mark == std::string_view::npos) return 0;
        if (SameName(word.View().substr(1, mark - 1), name)) return ParamLength(index) - (mark + 1);
    }
    return 0;
}

// A cut value would name another file or folder (a parent of the one meant): the run ends instead.
void RefuseLongValue(const Text<NameLength>& name) {
    if (TypedValueLength(name) <= ParamValueCapacity) return;
    EndWithReport(ExitReport, ("Cartsel: the value of -" + name + ": is longer than 240 characters").View());
}

// A control character (a newline) would split the launch line written from the value, and a double
// quote cannot stand inside a quoted word of a batch line: such a value is refused as a whole rather
// than written as another command.
void RefuseUnwritableValue(const Text<NameLength>& name) {
    for (int index = 1; index <= ParamCount(); ++index) {
        const Text<TextLimit> word = ParamStr(index);
        const std::size_t mark = word.View().find(ValueMark);
        if (!HasPrefix(word) || mark == std::string_view::npos) return;
        if (!SameName(word.View().substr(1, mark - 1), name)) continue;
        for (const char c : word.View().substr(mark + 1)) {
            const auto code = static_cast<unsigned char>(c);
            if (code < FirstPrintable || code == Delete) {
                EndWithReport(ExitReport,
                              ("Cartsel: the value of -" + name + ": holds a control character").View());
            }
            if (c == '"') {
                EndWithReport(ExitReport, ("Cartsel: the value of -" + name + ": holds a '\"'").View());
            }
        }
        return;
    }
}

// With -Color a folder of Color cartridges alone is a folder of cartridges too.
bool CartridgesIn(const Text<TextLimit>& folder) {
    return FileExists(folder + CartridgePattern) ||
           (ColorCartridges && FileExists(folder + ColorCartridgePattern));
}

// A name without a folder, other than the default, is a program of the search path, as the command
// interpreter finds it: never a file of the current folder, where on a shared machine anyone may have put
// a program of that name.
bool EmulatorExists() {
    const bool searched = EmuPath.View().find_first_of("\\/:") == std::string_view::npos &&
                          !EqualNoCase(EmuPath.View(), DefaultEmulator);
    return searched ? ProgramOnSearchPath(EmuPath.View()) : FileExists(EmuPath);
}

}  // namespace

void ReadCommandLine() {
    if (ParamCount() > 0) {
        if (IsHelpSwitch(ParamStr(1))) ShowHelp();
        if (ParamFlag("CreateBatch")) {
            ClearScreen();
            WriteLoopBatch();
        }
    }

    RefuseLongValue("Emu");
    RefuseLongValue("RomDir");
    RefuseUnwritableValue("Emu");
    RefuseUnwritableValue("RomDir");
    const Text<ParamValueCapacity> emu = ParamValue("Emu");
    if (!emu.Empty()) {
        EmuPath = emu;
        if (!EmulatorExists()) FatalError(FatalEmuNotFound);
    } else {
        EmuPath = DefaultEmulator;
        if (!FileExists(EmuPath)) FatalError(FatalDefaultEmuNotFound);
    }

    ReadCartridgeFolder();
}

void ReadCartridgeFolder() {
    RefuseLongValue("RomDir");
    RefuseUnwritableValue("RomDir");
    ColorCartridges = ParamFlag("Color");
    const Text<ParamValueCapacity> romDir = ParamValue("RomDir");
    if (!romDir.Empty()) {
        RomDir = romDir;
        if (RomDir.Last() != PathSeparator) RomDir += PathSeparator;
        if (!CartridgesIn(RomDir)) FatalError(FatalRomDirEmpty);
    } else {
        RomDir.Clear();
        if (!CartridgesIn(RomDir)) FatalError(FatalCurrentDirEmpty);
    }
}
