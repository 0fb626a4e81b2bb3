// One run of the program, from console start-up to the exit code, in exactly this order.
#include "driver/driver.h"

#include <new>
#include <optional>

#include "batch/launch_batch.h"
#include "batch/loop_batch.h"
#include "browser/browser.h"
#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "driver/command_line.h"
#include "driver/screens.h"
#include "host/console_host.h"
#include "host/dos.h"
#include "screen/console.h"
#include "screen/main_screen.h"

namespace {

[[noreturn]] void VisitMenu() {
    StartConsole();
    ClearScreen();
    HideCursor();
    Aborted = false;
    StatusText[0].Clear();
    StatusText[1].Clear();

    CheckLoopBatch();
    ReadCommandLine();

    SetBackground(Black);
    SetForeground(LightGrey);
    // A scan that finds no entry at all shows the message of an empty current directory.
    if (!ScanCatalogue()) FatalError(FatalCurrentDirEmpty);
    SortCatalogue(SortKey::Filename);
    // The launch batch file of the last game stays in the folder, so the bar can start where it was.
    const int startEntry = ParamFlag("Resume") ? LastLaunchedEntry() : NoLaunchedEntry;

    DrawMainScreen();
    // The browser checked the chosen file once; the launch file names it by what that check found.
    const std::optional<CartridgeChoice> chosen = RunBrowser(startEntry);
    if (chosen) WriteLaunchBatch(*chosen);

    SetBackground(Black);
    SetForeground(LightGrey);
    ClearScreen();
    ShowCursor();
    ExitProgram(chosen ? ExitPlay : ExitFinish);
}

// Memory that runs out ends the run as every fatal end does: files closed, the terminal given back and
// a one-line report, with DOS's error 8 as the exit code.
[[noreturn]] void EndForLackOfMemory() {
    EndWithReport(ExitOutOfMemory, "Cartsel: error 8 (insufficient memory)");
}

}  // namespace

int RunCartsel() {
    try {
        try {
            VisitMenu();
        } catch (const std::bad_alloc&) {
            EndForLackOfMemory();
        }
    } catch (const EndOfRun& end) {
        HostConsoleEnd(end.Report);
        // To the loop, 2 means that the user left the menu: a file not found (DOS error 2) must not end the
        // loop as if nothing had happened. Its report keeps the number; the code is that of the other
        // ends with a report.
        if (end.ExitCode == ExitFinish && !end.Report.Empty()) return ExitReport;
        return end.ExitCode;
    }
}
