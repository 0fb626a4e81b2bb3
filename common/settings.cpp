// The run's global settings: defined here, below every room that reads or sets them.
#include "common/settings.h"

bool Aborted = false;
Text<TextLimit> EmuPath;
Text<TextLimit> RomDir;
bool ColorCartridges = false;
