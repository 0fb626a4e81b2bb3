// The launch batch file TmpBatch.Bat, which starts the emulator with the chosen cartridge.
#pragma once

// Writes nothing while Aborted is set.
void WriteLaunchBatch(int position);
