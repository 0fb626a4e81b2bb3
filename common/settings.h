// The run's global settings, set once at start-up and read by every room.
#pragma once

#include "common/text.h"

extern bool Aborted;             // the user left the browser without choosing
extern Text<TextLimit> EmuPath;  // the emulator the launch batch file starts
extern Text<TextLimit> RomDir;   // empty for the current directory, else ending in "\"
// -Color: Game Boy Color cartridges (*.GBC) are listed beside *.GB, and their headers read as such
extern bool ColorCartridges;
