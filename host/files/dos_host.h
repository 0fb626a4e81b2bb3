// What the pieces of the DOS file services share inside the host layer: error numbers from errno,
// the end of a run on a checked failure, attribute bits kept in an extended attribute.
#pragma once

#include <cstdint>
#include <string_view>

struct SearchRec;
struct ResolvedPath;
struct FileIdentity;

enum class IoDirection : std::uint8_t { Other, Reading, Writing };

// The DOS error number for a host errno: 2, 3, 4, 5, 17, 100 (reading), 101 (writing), else 5.
std::uint8_t DosErrorOf(int error, IoDirection direction);
std::string_view DosErrorMeaning(std::uint8_t error);
// Ends the run with the report "Cartsel: error N (meaning) on 'PATH'" and exit code N.
[[noreturn]] void FailWithMeaning(std::uint8_t error, std::string_view meaning, std::string_view path);

// Closes every file the services still hold open and removes unfinished text output: on every way
// out of a run, and before a new one.
void CloseLeftoverFiles();

// The host name of the entry a search found last, "" once the host no longer keeps the search; for the
// tests.
std::string_view SearchHostName(const SearchRec& search);

// Hidden (0x02) and system (0x04) as Wine and DOSBox keep them in user.DOSATTRIB, as hex text.
std::uint8_t ExtendedAttributeBits(const char* hostPath);
// The DOS attribute word of the file a resolved path leads to, as it was met.
std::uint16_t AttributeWord(const ResolvedPath& resolved, const FileIdentity& status);

// The report of written files to the loop that started the menu: the descriptor named by the variable
// WrittenFilesVariable, read once at start and used only when it is a pipe open for writing.
void OpenWrittenFilesReport();
// After a text file has taken its place: its host directory ("" the current one), its name and the
// bytes written. Never fails and never waits long; without a report descriptor it does nothing.
void ReportWrittenFile(std::string_view directory, std::string_view name, std::string_view bytes);
