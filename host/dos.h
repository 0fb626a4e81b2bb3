// DOS file, parameter and exit services as the program asks for them, provided on a POSIX host.
// Every path here is a DOS path text ("ROMS\TETRIS.GB", "C:\GAMES\", "*.GB"); the host layer alone knows
// how it maps onto the host's file names.
// A name a directory search returned keeps leading to the file it named then (its device and inode) for
// the rest of the run: a service on it whose file has gone or been replaced fails with 2 and touches
// nothing. Paths that begin with a value typed on the command line are looked for in the typed spelling
// first; "~" in front of a separator at the start of a path is the home folder.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/text.h"

using DosPath = Text<TextLimit>;

// DOS error numbers the program and its reports use.
enum DosError : std::uint8_t {
    DosOk = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosTooManyOpenFiles = 4,
    DosAccessDenied = 5,
    DosInvalidAccessMode = 12,
    DosNotSameDevice = 17,
    DosNoMoreFiles = 18,
    DosReadError = 100,  // a read past the end of a file, or a read that failed
    DosWriteError = 101,
};

// Attribute bits of a directory entry.
enum DosAttribute : std::uint8_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrVolume = 0x08,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrAnyEntry = 0x3F,
};

// ---- Parameters ---------------------------------------------------------------------------------------
// The host start-up hands over the executable's host path and argv[1..]; words are kept as given.
void SetCommandLine(std::string_view executableHostPath, int wordCount, const char* const* words);
// The same from main's own arguments: word 0 is the real path of the running executable, wherever it was
// started from.
void SetCommandLineFromMain(int argc, const char* const* argv);
int ParamCount();                     // number of words after word 0
Text<TextLimit> ParamStr(int index);  // word 0: the executable's full path in DOS form ("\" separators)
// Lengths of word 0 and of word i as given, before any cut to the text capacity.
std::size_t ParamLength(int index);
// Whether a program name without a folder (no "\", "/" or ":") names an executable file in one of the
// folders of PATH, as the command interpreter looks it up: the name, case-blind, and for ".EXE" or
// ".COM" also without that extension.
bool ProgramOnSearchPath(std::string_view name);

// ---- Directory search ---------------------------------------------------------------------------------
// One search in progress. Found entries come in byte order of their host names.
struct SearchRec {
    Text<12> Name;  // the entry's DOS name: its upper-cased 8.3 name or its alias
    // Directory (0x10) or archive (0x20), hidden (0x02) for a name with a leading dot, and the hidden and
    // system bits kept in user.DOSATTRIB when the mask had to look at them. The search costs no system
    // call per entry, so read-only is not looked up here: GetFileAttributes gives the whole word.
    std::uint8_t Attribute = 0;
    // Which search this is, as DOS keeps its own part of the record: how it goes on is the host's.
    std::uint32_t Handle = 0;
};
// Status 0 found, 18 no more entries, 3 when the directory does not exist. Sixteen searches go on
// together: a search is over (18) once sixteen others were started after it.
std::uint8_t FindFirst(const DosPath& pattern, std::uint8_t mask, SearchRec& search);
std::uint8_t FindNext(SearchRec& search);
// The DOS name that a fresh look at its directory gives the file the path leads to now (following a
// name the program was shown to the file it was shown for): the name another process finds it by.
// 0, or 2 when the name was shown and its file has gone. A name that was never shown and leads to no
// file is given back as it is.
std::uint8_t CurrentDosName(const DosPath& path, Text<12>& name);

// ---- The file a shown name leads to (unchecked) ---------------------------------------------------------
// What the host found when it looked whether a name a search showed still leads to the file it showed:
// the one check that launch, delete and rename make before they act. Where the file system may answer
// from a cache (FUSE, network and unknown file systems) the look is asked of the file system itself;
// on a local disk or in memory the kernel's word is enough.
struct ShownFile {
    std::uint16_t Attribute = 0;  // the attribute word, as GetFileAttributes gives it
    Text<12> CurrentName;         // the DOS name a look at its directory gives it now (see CurrentDosName)
};
// 0 when the path still leads to an ordinary file, the one its name was shown for (any file, for a name
// no search has shown); 2 when it has gone, or another file or a directory has taken its place; another
// DOS error when the host could not look. Touches nothing.
std::uint8_t CheckShownFile(const DosPath& path, ShownFile& file);

// ---- Attributes (unchecked: a failure is reported, never fatal) ---------------------------------------
// Status 0 and the attribute word, or the DOS error and attribute 0.
std::uint8_t GetFileAttributes(const DosPath& path, std::uint16_t& attribute);
// Only the value 0 is used: read-only, hidden, system and archive cleared. Returns the DOS status.
std::uint8_t SetFileAttributes(const DosPath& path, std::uint16_t attribute);

// ---- Access mode for opening files (0 read only, 1 write only, 2 read and write; 2 at start) ---------
void SetFileMode(std::uint8_t mode);
std::uint8_t FileMode();

// ---- Text output (checked): the whole file appears at Close, or the old one stays --------------------
constexpr std::size_t TextOutputCapacity = 8192;
struct TextOutput {
    int Handle = -1;
    DosPath Path;
    std::uint32_t Length = 0;
    bool Open = false;
    std::array<char, TextOutputCapacity> Buffer{};
};
void TextRewrite(TextOutput& file, const DosPath& path);
void TextWriteLine(TextOutput& file, std::string_view line);  // the line followed by CR LF
void TextClose(TextOutput& file);

// ---- Byte input (checked), opened in the current access mode -----------------------------------------
struct ByteInput {
    int Handle = -1;
    std::uint32_t Position = 0;
    DosPath Path;
    // A small read-ahead, so that reading a header one byte at a time costs one system call: from the
    // title to the codes behind it, or from the boot logo to the header's checksum.
    std::array<std::uint8_t, 80> Buffer{};
    std::uint32_t BufferStart = 0;
    std::uint32_t BufferLength = 0;
};
void ByteOpen(ByteInput& file, const DosPath& path);
void ByteSeek(ByteInput& file, std::uint32_t offset);
std::uint8_t ByteRead(ByteInput& file);       // 100 past the end of the file
std::uint64_t ByteFileSize(ByteInput& file);  // the size of the open file
void ByteClose(ByteInput& file);

// ---- Block input, opened in the current access mode ---------------------------------------------------
constexpr std::uint16_t BlockSize = 1024;
struct BlockInput {
    int Handle = -1;
    DosPath Path;
};
// Unchecked: 0 when opened, else the DOS error (5 for a read-only file in mode 2, 2 when missing ...).
std::uint8_t BlockOpen(BlockInput& file, const DosPath& path);
// Checked: the number of bytes read, up to size; 0 at the end of the file.
std::uint16_t BlockRead(BlockInput& file, std::uint8_t* buffer, std::uint16_t size);
void BlockClose(BlockInput& file);  // checked
// Unchecked forms, for a file whose reading may fail without harm to the run: 0 or the DOS error. A
// read that fails leaves the file open, and the close always lets go of it.
std::uint8_t BlockReadUnchecked(BlockInput& file, std::uint8_t* buffer, std::uint16_t size,
                                std::uint16_t& count);
std::uint8_t BlockCloseUnchecked(BlockInput& file);

// ---- The host's account of a file, for listings made for scripts (unchecked) -------------------------
constexpr std::size_t HostPathLimit = 4096;
struct HostFileFacts {
    std::array<char, HostPathLimit> Path{};  // the whole host path from the root, as the host spells it
    std::size_t PathLength = 0;
    std::uint64_t Size = 0;
};
// 0 and the host path of the file the path leads to (for a name a search showed, the file it showed),
// or the DOS error; Size is left as it is.
std::uint8_t ShownHostPath(const DosPath& path, HostFileFacts& facts);

// The glyphs the PC screen shows for the bytes of a text, in UTF-8: byte 0 as a blank, 1-31 and 127 as
// the PC's pictures, 128-255 as letters, box characters and symbols. Cut where the room ends; the
// length written.
std::size_t GlyphsInUtf8(std::string_view text, char* room, std::size_t roomSize);

// ---- Delete and rename (checked) ----------------------------------------------------------------------
void DeleteFile(const DosPath& path);
// Never replaces another file: a target that exists (in any case, or as a DOS alias) fails with 5.
void RenameFile(const DosPath& oldPath, const DosPath& newPath);

// ---- Ending the run -----------------------------------------------------------------------------------
// The value thrown to unwind to the entry point; nothing but the entry point catches it.
struct EndOfRun {
    std::uint8_t ExitCode = 0;
    // The one-line report of a checked failure, empty otherwise.
    Text<TextLimit> Report;
};
[[noreturn]] void ExitProgram(std::uint8_t exitCode);
// A checked file operation failed: report "Cartsel: error N (meaning) on 'PATH'" and end with N.
[[noreturn]] void CheckedFailure(std::uint8_t error, std::string_view path);
// Ends the run with this one-line report (made printable: every byte a terminal could take as a control
// shown as "?") and exit code.
[[noreturn]] void EndWithReport(std::uint8_t exitCode, std::string_view report);

// ---- Questions of start-up, built on the services above -----------------------------------------------
// True when a search with the mask 0x21 (ordinary files only) finds at least one entry.
bool FileExists(const Text<TextLimit>& pattern);
// The executable's directory, up to and including its last "\".
Text<TextLimit> ProgramDir();
