// cartgo's front end: --help and --version, the standard console, the signals, and the loop batch file
// beside the executable run with the user's words.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable.h"
#include "host/process.h"
#include "runner/batch_runner.h"
#include "runner/configuration.h"

namespace {

constexpr std::string_view BadCommand = "Bad command or file name";
constexpr std::string_view LoopBatchName = "CARTGO.BAT";
// Given to the batch run as %0, while the file itself is looked up by the full name above.
constexpr std::string_view LoopBatchTyped = "CARTGO";
constexpr std::string_view MenuName = "Cartsel.Exe";

// The menu's exit code after its help, an error screen, or a new CARTGO.BAT.
constexpr int ErrorScreenStatus = 3;

constexpr std::string_view NoTerminalInput = "cartgo: standard input is not a terminal\n";
constexpr std::string_view NoTerminalOutput = "cartgo: standard output is not a terminal\n";

// No line break at the end, so the cursor waits right behind the prompt.
constexpr std::string_view PressEnter = "Press Enter to return to the menu.";
constexpr std::string_view HoldOption = "--hold";
constexpr std::string_view CloseWindow = "Press Enter to close this window.";

constexpr std::string_view Usage =
    "Usage: cartgo [PARAMETER]...\n"
    "Run the Cartavo menu of Game Boy cartridges in a loop: the menu (cartsel) lists\n"
    "the cartridges of a folder, the emulator starts with the one chosen, and the\n"
    "menu comes back when the game ends.\n"
    "\n"
    "cartgo runs CARTGO.BAT from its own folder and hands up to nine PARAMETERs to\n"
    "the menu:\n"
    "  -Emu:PROGRAM     the emulator: a path, or a name without a folder, found on\n"
    "                   PATH only (default: GB97.Exe in the current folder)\n"
    "  -RomDir:FOLDER   the folder of the cartridges (default: the current folder)\n"
    "  -CreateBatch     write CARTGO.BAT anew beside the menu, then stop\n"
    "  -Resume          start on the cartridge played last (typed or in cartgo.conf)\n"
    "  -Color           list Game Boy Color cartridges (*.gbc) too\n"
    "  /?, -?, /H, -H   the menu's help screen (as the first word)\n"
    "  --hold           after an error or the help screen, wait for Enter before\n"
    "                   ending (for a terminal window opened for cartgo alone,\n"
    "                   which the menu asks to grow to 80 x 25 when it is smaller)\n"
    "  --help           display this help and exit\n"
    "  --version        output version information and exit\n"
    "\n"
    "Defaults: cartgo reads ~/.config/cartavo/cartgo.conf ($XDG_CONFIG_HOME/cartavo/\n"
    "cartgo.conf when XDG_CONFIG_HOME is set), words as a POSIX shell splits them\n"
    "(quotes, backslashes, # comments; nothing is expanded), at most 64 KiB. Only\n"
    "-Emu:, -RomDir:, -Resume and -Color may stand there:\n"
    "  -Emu:/usr/games/mgba   # Debian's mgba-sdl\n"
    "  -RomDir:~/roms/Game\\ Boy\n"
    "The menu takes a value that begins with ~/ from your home folder. Configured\n"
    "values go before the words typed, flags behind the typed parameters; a typed\n"
    "parameter leaves its configured word out, so it wins. The file is used only\n"
    "when it is yours, in folders of yours or root's, and no one else may change\n"
    "them (a group write of your private group is yours); else cartgo says why\n"
    "and ends with 126, and nothing is started.\n"
    "\n"
    "The launch file TmpBatch.Bat is written to the current folder. CARTGO.BAT and\n"
    "TmpBatch.Bat are run only when they belong to you or root and no one else may\n"
    "change them; TmpBatch.Bat also when it is just as the menu of this loop wrote\n"
    "it (on a FAT card anyone may change any file).\n"
    "\n"
    "Exit status: 2 when the menu was left, 3 after its help or an error screen or\n"
    "when standard input or output is not a terminal, 255 after a signal, 125 when\n"
    "the menu could not be started, 126 when a batch file or the configuration file\n"
    "was not used, 127 when the menu could not be found; otherwise the menu's own.\n"
    "\n"
    "Example: cd ~/roms && cartgo -Emu:/usr/games/mgba\n";

// CARTAVO_VERSION has to be a macro that expands to a string literal, as it is joined to its
// neighbours by literal concatenation.
constexpr std::string_view Version = "cartgo (Cartavo) " CARTAVO_VERSION
                                     "\n"
                                     "The batch runner of the Cartavo menu for Game Boy emulators.\n";

}  // namespace

// The four functions capture nothing, so the console can be copied into a BatchRun and kept as
// long as needed.
RunnerConsole StandardConsole() {
    // Filled by position: Write, Clear, Report, Acknowledge. Write and Report have the same type,
    // so swapping them would still compile and send the runner's own messages to standard output.
    return RunnerConsole{
        [](std::string_view text) { WriteStandardOutput(text); },
        [] { ClearTerminal(); },
        [](std::string_view text) { WriteStandardError(text); },
        [] {
            // With input from a pipe or a file nobody can press Enter, so neither the prompt nor
            // the wait happens.
            if (!StandardInputIsTerminal()) return;
            WriteStandardError(PressEnter);
            WaitForEnter();
        },
    };
}

// Tries the batch file first and falls back to one direct start of the menu only when the run
// ended normally without naming it. RunWithDefaults calls this with the typed and configured words
// already combined.
int RunLoop(const std::string& programDirectory, const std::vector<std::string>& arguments,
            const std::string& searchPath, const RunnerConsole& console) {
    // An empty directory would turn the paths below into "/CARTGO.BAT" and "/Cartsel.Exe" in the
    // root folder.
    const std::string directory = programDirectory.empty() ? std::string(".") : programDirectory;
    // The host maps the names of the launch line as it maps them for the menu, which is given the same
    // words: a path the user typed is found in the spelling typed.
    std::vector<const char*> words;
    // The pointers collected here borrow from the strings in arguments, so the loop has to go by
    // reference: pointers into copies would dangle after each turn.
    words.reserve(arguments.size());
    for (const std::string& argument : arguments)
        words.push_back(argument.c_str());
    // Gets every word, even those past the ninth, and comes before the first path lookup below.
    SetTypedWords(static_cast<int>(words.size()), words.data());

    std::vector<std::string> parameters = arguments;
    // The size test matters because resize also grows: two words would become nine, seven of them
    // empty. Eleven words are cut to the first nine.
    if (parameters.size() > HighestParameter) parameters.resize(HighestParameter);

    const std::optional<std::string> batchFile =
        ExistingHostPath(directory + "/" + std::string(LoopBatchName));
    if (batchFile) {
        const BatchRun run{*batchFile, std::string(LoopBatchTyped), parameters, searchPath,
                           console,    std::string(MenuName)};
        const BatchEnd end = RunBatchFile(run);
        // A refusal or a signal must not lead to a start of the menu by the back door. A batch
        // file that named the menu is not followed by a second try either, even if that start
        // failed; its status is passed on.
        if (end.Stopped || end.NamedTheMenu) return end.Status;
        console.Report("cartgo: '" + PrintableText(*batchFile) +
                       "' does not start the menu (it is empty, cut short or changed); the menu is started "
                       "once to write it anew\n");
    }
    // The menu puts a missing or broken CARTGO.BAT back itself and tells the user to start again.
    const FoundProgram menu = FindProgram(directory + "/" + std::string(MenuName), SearchPlaces{});
    if (menu.HostPath) {
        const ProgramOutcome outcome = RunProgram(*menu.HostPath, parameters);
        // Asked before the outcome is looked at, so a signal gives 255 whatever status the menu
        // ended with.
        if (RunnerEndRequested()) return RunnerSignalledStatus;
        if (outcome.Started) return outcome.Status;
    }
    console.Write(std::string(BadCommand) + "\n");
    return ProgramNotFoundStatus;
}

namespace {

// The loop with the configured words among the typed ones, and what cartgo adds to the menu's screens.
int RunWithDefaults(const std::string& executable, const std::vector<std::string>& arguments,
                    const std::string& searchPath) {
    const Configuration configuration = ReadConfiguration(ConfigurationFilePath());
    if (!configuration.Problem.empty()) {
        WriteStandardError("cartgo: " + PrintableText(configuration.File) + ": " + configuration.Problem +
                           "; nothing was started\n");
        return BatchRefusedStatus;
    }
    const MenuWords words = CombineWords(arguments, configuration.Words, configuration.Lines);
    if (!words.LeftOut.empty()) {
        std::string leftOut;
        // Appended piece by piece: g++ 12 at -O2 takes " " + a temporary for an overlapping copy.
        for (const std::string& word : words.LeftOut) {
            leftOut += ' ';
            leftOut += PrintableText(word);
        }
        WriteStandardError("cartgo: only nine words reach the menu; left out from " +
                           PrintableText(configuration.File) + ":" + leftOut + "\n");
    }
    // The menu and the games need the terminal; into a file the menu would write escape codes.
    if (!StandardInputIsTerminal() || !StandardOutputIsTerminal()) {
        WriteStandardError(StandardOutputIsTerminal() ? NoTerminalInput : NoTerminalOutput);
        return ErrorScreenStatus;
    }
    StartRunnerSignals();
    const int status = RunLoop(BatchDirectory(executable), words.Words, searchPath);
    // The menu's error screens for a missing emulator tell no way out on this host: cartgo does.
    if (status == ErrorScreenStatus) {
        if (DefaultEmulatorWanted(words.Words) && !ExistingHostPath(DefaultEmulator)) {
            WriteStandardError(EmulatorHint(configuration.File, EmulatorsOnSearchPath(searchPath)));
        } else if (const std::string note = MissingEmulatorNote(words, configuration.File, searchPath);
                   !note.empty()) {
            WriteStandardError(note);
        }
    }
    return status;
}

}  // namespace

int RunCartgo(const std::string& executable, const std::vector<std::string>& arguments,
              const std::string& searchPath) {
    std::vector<std::string> words;
    bool hold = false;
    for (const std::string& argument : arguments) {
        if (argument == "--help") {
            WriteStandardOutput(Usage);
            return 0;
        }
        if (argument == "--version") {
            WriteStandardOutput(Version);
            return 0;
        }
        if (argument == HoldOption) {
            hold = true;
        } else {
            words.push_back(argument);
        }
    }
    SetOwnWindow(hold);
    const int status = RunWithDefaults(executable, words, searchPath);
    // A terminal window opened for cartgo alone (the desktop entry) would close on the last screen.
    if (hold && status >= ErrorScreenStatus && status != RunnerSignalledStatus && !RunnerEndRequested() &&
        StandardInputIsTerminal()) {
        WriteStandardError(CloseWindow);
        WaitForEnter();
    }
    return status;
}
