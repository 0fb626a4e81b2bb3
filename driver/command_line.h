// The command line: help switches, CreateBatch, Emu and RomDir, the settings they give.
#pragma once

#include "common/text.h"

void ReadCommandLine();
bool ParamFlag(const Text<15>& name);
Text<240> ParamValue(const Text<15>& name);
