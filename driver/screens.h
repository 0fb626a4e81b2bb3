// The two plain full-screen reports that end the run: the help screen and the fatal error screen.
#pragma once

#include <cstdint>

// The fatal errors, by the number of the message FatalError shows; every one ends the run with ExitReport.
constexpr std::uint8_t FatalEmuNotFound = 3;
constexpr std::uint8_t FatalDefaultEmuNotFound = 4;
constexpr std::uint8_t FatalRomDirEmpty = 5;
constexpr std::uint8_t FatalCurrentDirEmpty = 6;

[[noreturn]] void ShowHelp();
[[noreturn]] void FatalError(std::uint8_t code);
// From now on FatalError gives its message as a one-line report on standard error, as a listing of the
// catalogue has no screen: "Cartsel: " and the message's lines joined.
void FatalErrorsAsReports();
