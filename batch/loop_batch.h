// The loop batch file CARTGO.BAT beside the executable: the check at start-up and the writer.
#pragma once

#include <cstdint>

// Returns only when CARTGO.BAT is present with the expected CRC-32; otherwise reports, writes it and ends.
void CheckLoopBatch();
[[noreturn]] void WriteLoopBatch();
