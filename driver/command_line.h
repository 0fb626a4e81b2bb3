// The command line: help switches, CreateBatch, Emu, RomDir and Color, the settings they give.
#pragma once

#include <cstddef>

#include "common/text.h"

// A switch's value after ":" (the emulator's path, the cartridges' folder) is cut there; a longer one is
// refused before it is used.
constexpr std::size_t ParamValueCapacity = 240;

void ReadCommandLine();
// RomDir and Color alone, with the cartridge folder's checks: all that a listing of the catalogue needs.
void ReadCartridgeFolder();
bool ParamFlag(const Text<15>& name);
Text<ParamValueCapacity> ParamValue(const Text<15>& name);
