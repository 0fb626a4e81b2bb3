// The two plain full-screen reports that end the run: the help screen and the fatal error screen.
#pragma once

#include <cstdint>

[[noreturn]] void ShowHelp();
// Codes 3 to 6.
[[noreturn]] void FatalError(std::uint8_t code);
