// What the presenter sends to a real terminal: the first frame, one Down and one PgDn on 300 entries.
// A key that moves the bar must cost a small part of a frame, since ncurses sends only what changed.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "common/exit_codes.h"
#include "tests/proof/proof_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// The keys as an xterm in keypad mode sends them (terminfo kcud1 and knp of xterm-256color).
constexpr std::string_view DownKey = "\033OB";
constexpr std::string_view PgDnKey = "\033[6~";
constexpr std::string_view EscKey = "\033";
constexpr int Entries = 300;

TEST(TerminalCost, OneDownCostsLessThanATenthOfTheFirstFrame) {
    TempDir place;
    const std::filesystem::path program = proof::InstallCartsel(place.Path());
    const std::filesystem::path roms = place / "roms";
    std::filesystem::create_directories(roms);
    proof::WriteCartridges(roms, Entries);
    WriteWholeFile(roms / "GB97.EXE", "");

    proof::PtyProgram run({program.string()}, roms);
    const std::string frame = run.ReadResponse(300ms, 20s, "cartridge-files read.");
    ASSERT_NE(frame.find("cartridge-files read."), std::string::npos) << "no browser on the terminal";
    run.Type(DownKey);
    const std::string down = run.ReadResponse(300ms, 5s);
    run.Type(PgDnKey);
    const std::string pageDown = run.ReadResponse(300ms, 5s);
    run.Type(EscKey);
    EXPECT_EQ(run.WaitForExit(5s), std::optional<int>(ExitFinish));

    std::cout << "bytes to the terminal: first frame " << frame.size() << ", Down " << down.size()
              << ", PgDn " << pageDown.size() << "\n";
    RecordProperty("FirstFrameBytes", static_cast<int>(frame.size()));
    RecordProperty("DownBytes", static_cast<int>(down.size()));
    RecordProperty("PgDnBytes", static_cast<int>(pageDown.size()));
    EXPECT_GT(down.size(), 0u) << "Down moved nothing on the terminal";
    EXPECT_LT(down.size() * 10, frame.size());
    EXPECT_GT(pageDown.size(), down.size());
    EXPECT_LT(pageDown.size(), frame.size());
}

}  // namespace
