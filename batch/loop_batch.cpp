// The loop batch file CARTGO.BAT beside the executable: checked by its CRC-32 at start, rewritten when
// needed.
#include "batch/loop_batch.h"

#include <array>
#include <string_view>

#include "batch/crc32.h"
#include "common/exit_codes.h"
#include "host/dos.h"
#include "screen/console.h"
#include "screen/main_screen.h"

namespace {

constexpr std::string_view LoopBatchName = "CARTGO.BAT";

constexpr std::string_view BoxEdge =
    ":*****************************************************************************";
constexpr std::string_view BoxBlank =
    ":*                                                                           *";
constexpr std::string_view HeaderStart = ":* This batchfile is part of ";
constexpr std::string_view HeaderEnd = "             *";

constexpr std::array<std::string_view, 27> LinesAfterHeader = {
    BoxBlank,
    ":* Please leave it intact.                                                   *",
    BoxBlank,
    BoxEdge,
    "",
    "@Echo Off",
    "Cls",
    "",
    ":Loop",
    "Cartsel.Exe %1 %2 %3 %4 %5 %6 %7 %8 %9",
    // Highest first: 'If ErrorLevel n' holds for every exit code of n or more.
    "If ErrorLevel 3 GoTo :Error",
    "If ErrorLevel 2 GoTo :Finish",
    "If ErrorLevel 1 GoTo :Play!",
    "If ErrorLevel 0 GoTo :FDNE",
    ":Play!",
    "Call TmpBatch.Bat",
    "GoTo :Loop",
    "",
    ":FDNE",
    "Cls",
    "Echo:",
    "Echo Cartavo Critical Error: The 'Cartsel.Exe' executable isn't found in the",
    "Echo                              current path.",
    "Echo                             Like the song: 'I can't do without It!'.",
    "Echo:",
    "Echo:",
    "GoTo :Error",
};
constexpr std::array<std::string_view, 4> ClosingLines = {"", ":Finish", "", ":Error"};

constexpr std::array<std::string_view, 6> MissingReport = {
    "Cartavo Critical Error :",
    "",
    "The CARTGO.BAT necessary for The Cartavo, isn't found in the directory where",
    " the Cartsel.Exe currently is.",
    "Since this batchfile is essential for The Cartavo to work, it will be",
    " created.",
};
constexpr std::array<std::string_view, 6> ChangedReport = {
    "Cartavo Critical Error :",
    "",
    "The CARTGO.BAT necessary for The Cartavo, is tempered with of currupted.",
    "",
    "Since this batchfile is essential for The Cartavo to work, it will be",
    " recreated.",
};
constexpr std::array<std::string_view, 5> WrittenReport = {
    "", "", "The Cartavo batchfile has been created.", "", "Now start the Cartavo by executing CARTGO.BAT",
};

template <std::size_t N>
void WriteLines(const std::array<std::string_view, N>& lines) {
    for (std::string_view line : lines)
        WriteLine(line);
}

// A folder deeper than a DOS path can hold would be cut to one of its ancestors: the loop batch file
// would be looked for, and written, there.
DosPath LoopBatchPath() {
    const Text<TextLimit> directory = ProgramDir();
    if (ParamLength(0) > TextLimit || directory.Length() + LoopBatchName.size() > TextLimit) {
        EndWithReport(ExitReport,
                      "Cartsel: the program's folder is too deep; CARTGO.BAT beside it needs a "
                      "path of at most 255 characters");
    }
    return directory + LoopBatchName;
}

// The output buffer is large; one for the run keeps it off the stack.
TextOutput LoopBatchFile;

}  // namespace

void CheckLoopBatch() {
    const DosPath path = LoopBatchPath();
    if (!FileExists(path)) {
        WriteLines(MissingReport);
        WriteLoopBatch();
    }
    const FileChecksum checksum = FileCrc32(path);
    if (checksum.Found && checksum.Crc == ExpectedLoopBatchCrc) return;
    WriteLines(ChangedReport);
    WriteLoopBatch();
}

void WriteLoopBatch() {
    const DosPath path = LoopBatchPath();
    // A read-only, hidden or system file is replaced too; a missing one makes this fail harmlessly.
    SetFileAttributes(path, 0);
    TextRewrite(LoopBatchFile, path);
    TextWriteLine(LoopBatchFile, BoxEdge);
    Text<TextLimit> header(HeaderStart);
    header += ProductName();
    header += ' ';
    header += CreditText();
    header += HeaderEnd;
    TextWriteLine(LoopBatchFile, header.View());
    for (std::string_view line : LinesAfterHeader)
        TextWriteLine(LoopBatchFile, line);
    for (std::string_view line : ClosingLines)
        TextWriteLine(LoopBatchFile, line);
    TextClose(LoopBatchFile);

    WriteLines(WrittenReport);
    ShowCursor();
    ExitProgram(ExitReport);
}
