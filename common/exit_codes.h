// The exit codes of a run: the loop batch file decides by them what comes next.
#pragma once

#include <cstdint>

// A failed checked file operation ends with its DOS error number instead, which is none of these names.
constexpr std::uint8_t ExitPlay = 1;    // a cartridge was chosen: run the launch batch file
constexpr std::uint8_t ExitFinish = 2;  // the user left the menu
constexpr std::uint8_t ExitReport = 3;  // help, a fatal error, no terminal, or the loop batch file written
constexpr std::uint8_t ExitOutOfMemory = 8;  // DOS error 8, insufficient memory: the run could not go on
constexpr std::uint8_t ExitBreak = 255;      // Ctrl+Break, or the terminal went away
