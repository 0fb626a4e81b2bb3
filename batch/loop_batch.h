// The loop batch file CARTGO.BAT beside the executable: the check at start-up and the writer.
#pragma once

#include <cstdint>

// The CRC-32 of exactly the text WriteLoopBatch writes, CR LF line ends included. It follows from the two
// title texts of the main screen, so it changes only when they do.
constexpr std::uint32_t ExpectedLoopBatchCrc = 0xBE7EAB32;

// Returns only when CARTGO.BAT is present with the expected CRC-32; otherwise reports, writes it and ends.
void CheckLoopBatch();
[[noreturn]] void WriteLoopBatch();
