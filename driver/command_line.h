// The command line: help switches, CreateBatch, Emu and RomDir, and the existence tests of start-up.
#pragma once

#include "common/text.h"

void ReadCommandLine();
bool ParamFlag(const Text<15>& name);
Text<240> ParamValue(const Text<15>& name);
// True when a search with the mask 0x21 (ordinary files only) finds at least one entry.
bool FileExists(const Text<TextLimit>& pattern);
// The executable's directory, up to and including its last "\".
Text<TextLimit> ProgramDir();
