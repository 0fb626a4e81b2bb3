// The loop's quick check, run before every end-to-end test that drives the loop: one game and Esc. When
// it fails, ctest runs none of those tests (they require it as a fixture), so a broken loop fails the
// suite at once instead of in every test that would wait out its limits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/e2e/runner/runner_e2e.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

// The loop answers in well under a second; a step that takes longer than this is broken.
constexpr std::chrono::milliseconds StepLimit{5000};

TEST(LoopReady, TheMenuStartsTheGameComesBackAndEscEndsTheLoop) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    WriteOneGameLoop(dir);
    TmuxOptions options;
    options.Directory = dir / "roms";
    options.Environment = {{"RUNNER_LOG", (dir / "log").string()}};
    TmuxSession session({(dir / "bin" / "cartgo").string()}, options);
    const auto games = [&] { return dir.Exists("log") ? CompleteLines(dir.Read("log")).size() : 0; };

    ASSERT_TRUE(session.WaitForText(OneCartridgeRead, StepLimit)) << session.Capture();
    session.SendKeys({"Enter"});
    // Gives up as soon as the loop has ended: a loop that ends instead of starting the game is broken too.
    ASSERT_TRUE(Eventually([&] { return games() == 1 || session.Exited(); }, StepLimit)) << session.Capture();
    ASSERT_EQ(games(), 1u) << "the loop did not start the game; the pane shows:\n" << session.Capture();
    ASSERT_TRUE(session.WaitForText(OneCartridgeRead, StepLimit)) << session.Capture();
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(StepLimit), ExitFinish) << session.Capture();
}

}  // namespace
