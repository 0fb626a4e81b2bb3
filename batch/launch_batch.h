// The launch batch file TmpBatch.Bat, which starts the emulator with the chosen cartridge.
#pragma once

#include "catalogue/catalogue.h"
#include "common/text.h"

// Writes TmpBatch.Bat for the cartridge the user chose, by the name its file goes by now.
void WriteLaunchBatch(const CartridgeChoice& choice);

// The command line of a launch batch file as the command interpreter reads it back: the program to start
// and its one argument, the path of the cartridge.
struct LaunchLine {
    Text<TextLimit> Program;
    Text<TextLimit> Cartridge;
};
// Reads TmpBatch.Bat of the current directory without ever ending the run: true when it is a launch
// batch file of the shape WriteLaunchBatch gives it, "@Echo Off", "Cls", an empty line and a command line
// of two words (double quotes bind a word that holds a blank and are no part of it, "%%" is one "%").
bool ReadLaunchBatch(LaunchLine& line);

constexpr int NoLaunchedEntry = -1;
// The catalogue position of the entry that TmpBatch.Bat of the current directory launches from the
// current RomDir, or NoLaunchedEntry: no such file, another folder, a name not in the catalogue.
int LastLaunchedEntry();
