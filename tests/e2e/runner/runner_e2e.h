// What the loop's end-to-end tests share: the programs of the build, the stand-in emulator, and a folder
// with a loop of one game.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

inline const std::filesystem::path BuildDirectory = CARTAVO_BUILD_DIR;
// The same path as the in-process runner tests have it (tests/runner/runner_fixture.h).
inline const std::string StandIn = CARTAVO_STAND_IN;
// What the interactive shells the tests start show when they wait for a command.
inline constexpr std::string_view Prompt = "cartavo-shell>";

// The loop's programs in bin/ and one cartridge, TETRIS, in roms/ beside the stand-in under the menu's
// default emulator name: everything a start of the loop needs but the terminal.
inline void WriteOneGameLoop(const TempDir& dir) {
    CopyLoopPrograms(BuildDirectory, dir / "bin");
    dir.Write("roms/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    std::filesystem::copy_file(StandIn, dir / "roms" / "gb97.exe");
}
