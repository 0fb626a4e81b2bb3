// The command-line words, the access mode for opening files, and the ends of a run.
#include <array>
#include <cerrno>

#include "common/printable.h"
#include "host/dos.h"
#include "host/files/dos_host.h"
#include "host/files/name_mapper.h"

namespace {

// A DOS command line holds at most 127 characters, so at most 64 words; further words are dropped.
constexpr int ParamCapacity = 64;
constexpr std::uint8_t StartAccessMode = 2;

struct CommandLine {
    Text<TextLimit> Program;
    std::size_t ProgramLength = 0;
    std::array<Text<TextLimit>, ParamCapacity> Words{};
    std::array<std::size_t, ParamCapacity> Lengths{};
    int Count = 0;
};

CommandLine Params;
std::uint8_t AccessMode = StartAccessMode;

}  // namespace

void SetCommandLine(std::string_view executableHostPath, int wordCount, const char* const* words) {
    Params.Program.Clear();
    for (char c : executableHostPath)
        Params.Program.Append(c == '/' ? '\\' : c);
    Params.ProgramLength = executableHostPath.size();
    Params.Count = 0;
    for (int i = 0; i < wordCount && Params.Count < ParamCapacity; ++i) {
        Params.Lengths[static_cast<std::size_t>(Params.Count)] = std::string_view(words[i]).size();
        Params.Words[static_cast<std::size_t>(Params.Count++)] = Text<TextLimit>(words[i]);
    }
    // Tests run the program many times in one process: each run starts as a fresh process would.
    AccessMode = StartAccessMode;
    CloseLeftoverFiles();
    ResetDirectoryCaches();
    OpenWrittenFilesReport();
    RememberTypedValues(wordCount < ParamCapacity ? wordCount : ParamCapacity, words);
}

int ParamCount() {
    return Params.Count;
}

Text<TextLimit> ParamStr(int index) {
    if (index == 0) return Params.Program;
    if (index < 0 || index > Params.Count) return Text<TextLimit>();
    return Params.Words[static_cast<std::size_t>(index - 1)];
}

std::size_t ParamLength(int index) {
    if (index == 0) return Params.ProgramLength;
    if (index < 0 || index > Params.Count) return 0;
    return Params.Lengths[static_cast<std::size_t>(index - 1)];
}

void SetFileMode(std::uint8_t mode) {
    AccessMode = mode;
}
std::uint8_t FileMode() {
    return AccessMode;
}

std::uint8_t DosErrorOf(int error, IoDirection direction) {
    switch (error) {
        case ENOENT:
            return DosFileNotFound;
        case ENOTDIR:
            return DosPathNotFound;
        case EMFILE:
        case ENFILE:
            return DosTooManyOpenFiles;
        case EXDEV:
            return DosNotSameDevice;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return DosWriteError;
        case EIO:
            if (direction == IoDirection::Reading) return DosReadError;
            if (direction == IoDirection::Writing) return DosWriteError;
            return DosAccessDenied;
        default:
            // Refused access, a directory, a read-only file system, a name that exists: all "access
            // denied" to DOS.
            return DosAccessDenied;
    }
}

std::string_view DosErrorMeaning(std::uint8_t error) {
    switch (error) {
        case DosFileNotFound:
            return "file not found";
        case DosPathNotFound:
            return "path not found";
        case DosTooManyOpenFiles:
            return "too many open files";
        case DosAccessDenied:
            return "access denied";
        case DosInvalidAccessMode:
            return "invalid access mode";
        case DosNotSameDevice:
            return "not the same device";
        case DosReadError:
            return "read past end of file";
        case DosWriteError:
            return "write error";
        default:
            return "unknown error";
    }
}

namespace {

// The text with every byte a terminal could take as a control (C0, DEL and C1, 0x80-0x9F) shown as
// "?": for every report that quotes a name from the disk or the command line.
Text<TextLimit> PrintableReport(std::string_view text) {
    return Text<TextLimit>(PrintableText(text));
}

}  // namespace

void EndWithReport(std::uint8_t exitCode, std::string_view report) {
    CloseLeftoverFiles();
    throw EndOfRun{exitCode, PrintableReport(report)};
}

void FailWithMeaning(std::uint8_t error, std::string_view meaning, std::string_view path) {
    CloseLeftoverFiles();
    Text<TextLimit> report("Cartsel: error ");
    report += NumberToText(error);
    report += " (";
    report += meaning;
    report += ") on '";
    report += path;
    report += "'";
    throw EndOfRun{error, PrintableReport(report.View())};
}

void ExitProgram(std::uint8_t exitCode) {
    CloseLeftoverFiles();
    throw EndOfRun{exitCode, Text<TextLimit>()};
}

void CheckedFailure(std::uint8_t error, std::string_view path) {
    FailWithMeaning(error, DosErrorMeaning(error), path);
}
