// The program's entry: one visit of the menu from console start-up to the exit code.
#pragma once

#include <cstdio>

// Runs the program on the command line given to SetCommandLine and returns its exit code.
int RunCartsel();
// cartsel --list: the catalogue of the command line's RomDir (and Color) on standard output, one line per
// cartridge in file-name order; 0, or the exit code of a run that ended on a fatal case.
int RunCatalogueListing(std::FILE* out = stdout);
