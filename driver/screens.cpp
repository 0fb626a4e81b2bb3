// The help screen and the fatal error screen: plain rows of text from the top, then the end of the run.
#include "driver/screens.h"

#include <array>
#include <string_view>

#include "common/exit_codes.h"
#include "host/dos.h"
#include "screen/console.h"

namespace {

constexpr std::array<std::string_view, 22> HelpRows = {
    "",
    "Cartavo CommandlineParameter Help",
    "",
    "Syntax:  CARTGO [{-|/}Parameter{: Value}]",
    "",
    "",
    "Emu:         An emulator-executable other than the default one (GB97.Exe).",
    "",
    "RomDir:      A directory, other than the current one, containing the cartridge",
    "              (.gb) files.",
    "",
    "CreateBatch  (Re)Generate the batchfile from which Cartsel.Exe should be called",
    "              from.",
    "",
    "",
    "",
    "Cartavo",
    "Written by the Cartavo developers.",
    "Home page: README.md in the Cartavo repository",
    "E-mail: cartavo@example.org",
    "",
    "Thanks to:",
};

struct FatalMessage {
    std::uint8_t Code;
    std::string_view First;
    std::string_view Second;  // empty when the message has one line
};

constexpr std::array<FatalMessage, 4> FatalMessages = {{
    {FatalEmuNotFound, "The emulator specified after the 'Emu'-parameter isn't found in the current",
     " directory."},
    {FatalDefaultEmuNotFound, "The emulator isn't found in the current directory.", ""},
    {FatalRomDirEmpty, "There aren't any cartridge-files (.gb) found in the directory specified after",
     " the 'RomDir'-parameter."},
    {FatalCurrentDirEmpty, "There aren't any cartridge-files (.gb) found in the current directory.", ""},
}};

bool FatalReports = false;

// Without a screen the message is one line on standard error, its two lines joined as they read.
[[noreturn]] void ReportFatalError(std::uint8_t code) {
    Text<TextLimit> report("Cartsel: ");
    for (const FatalMessage& message : FatalMessages) {
        if (message.Code != code) continue;
        report += message.First;
        report += message.Second;
    }
    if (report == "Cartsel: ") report += "Critical Cartavo Error!";
    EndWithReport(ExitReport, report.View());
}

}  // namespace

void FatalErrorsAsReports() {
    FatalReports = true;
}

void ShowHelp() {
    // The colours the console found at start stay: the help text reads like the shell's own output.
    ClearScreen();
    for (std::string_view row : HelpRows)
        WriteLine(row);
    ShowCursor();
    ExitProgram(ExitReport);
}

void FatalError(std::uint8_t code) {
    if (FatalReports) ReportFatalError(code);
    SetBackground(Black);
    SetForeground(LightGrey);
    ClearScreen();
    WriteLine();
    WriteLine("Critical Cartavo Error! : ");
    WriteLine();
    for (const FatalMessage& message : FatalMessages) {
        if (message.Code != code) continue;
        WriteLine(message.First);
        if (!message.Second.empty()) WriteLine(message.Second);
    }
    WriteLine();
    WriteLine();
    ShowCursor();
    ExitProgram(ExitReport);
}
