// What the loop's end-to-end tests share: the programs of the build, the stand-in emulator, and a folder
// with a loop of one game.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

inline const std::filesystem::path BuildDirectory = CARTAVO_BUILD_DIR;
// The same path as the in-process runner tests have it (tests/runner/runner_fixture.h).
inline const std::string StandIn = CARTAVO_STAND_IN;
// What the interactive shells the tests start show when they wait for a command.
inline constexpr std::string_view Prompt = "cartavo-shell>";
// What every visit of the menu first shows in a folder of one cartridge.
inline constexpr std::string_view OneCartridgeRead = "1 cartridge-files read.";

// The loop's programs in bin/ and one cartridge, TETRIS, in roms/ beside the stand-in under the menu's
// default emulator name: everything a start of the loop needs but the terminal.
inline void WriteOneGameLoop(const TempDir& dir) {
    CopyLoopPrograms(BuildDirectory, dir / "bin");
    dir.Write("roms/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    std::filesystem::copy_file(StandIn, dir / "roms" / "gb97.exe");
}

// Plays the one cartridge of a loop started by the command: Enter on the menu's first visit, Esc on the
// next, the loop then ended. The first line the emulator wrote to the log ("" for none).
inline std::string PlayTheOneCartridge(const std::vector<std::string>& command, const TmuxOptions& options,
                                       const std::filesystem::path& log) {
    TmuxSession session(command, options);
    EXPECT_TRUE(session.WaitForText(OneCartridgeRead)) << session.Capture();
    session.SendKeys({"Enter"});
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(log) && !ReadWholeFile(log).empty(); }))
        << session.Capture();
    EXPECT_TRUE(session.WaitForText(OneCartridgeRead)) << session.Capture();
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
    const std::string text = std::filesystem::exists(log) ? ReadWholeFile(log) : "";
    return text.substr(0, text.find('\n'));
}
