// The loop in a terminal window smaller than the PC's screen: the desktop entry's window (cartgo --hold)
// is asked to grow, a terminal the user opened never is, and the notice meanwhile tells both sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/runner/runner_e2e.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view GrowRequest = "\x1b[8;25;80t";
constexpr std::string_view NoticeStart = "Please make the terminal at least 80 x 25 characters";

// The window manipulations "resize to rows;columns" (CSI 8 ; r ; c t) among the bytes.
std::vector<std::string> ResizeRequests(const std::string& bytes) {
    static const std::regex request("\x1b\\[8;[0-9]*;[0-9]*t");
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(bytes.begin(), bytes.end(), request);
         match != std::sregex_iterator(); ++match)
        found.push_back(match->str());
    return found;
}

TEST(OwnWindowTest, OnlyTheDesktopEntrysWindowIsAskedToGrowAndTheMenuComesWithTheSize) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        std::string What;
        std::vector<std::string> Words;
        bool Asked;
    };
    const std::vector<Case> cases = {
        {"the desktop entry's cartgo --hold", {"--hold"}, true},
        {"cartgo in a terminal the user opened", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        WriteOneGameLoop(dir);
        TmuxOptions options;
        options.Directory = dir / "roms";
        options.Rows = 24;
        options.Environment = {
            {"PS1", std::string(Prompt) + " "}, {"HISTFILE", "/dev/null"}, {"HOME", dir.Path().string()}};
        TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, options);
        ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
        // Everything the programs write to the terminal from now on, escape sequences included. tmux
        // itself does not follow the request: a terminal that ignores it.
        const fs::path written = dir / "written";
        session.Tmux({"pipe-pane", "-t", session.Target(), "cat >> " + Quoted(written)});
        std::string command = Quoted(dir / "bin" / "cartgo");
        for (const std::string& word : c.Words)
            command += " " + word;
        session.TypeAheadLiteral(command);
        session.TypeAhead({"Enter"});
        ASSERT_TRUE(session.WaitForText(NoticeStart)) << session.Capture();
        EXPECT_NE(session.Capture().find("(it is 80 x 24)."), std::string::npos) << session.Capture();
        // The request goes out before the notice, which tells when the bytes have all come through.
        std::string bytes;
        ASSERT_TRUE(Eventually([&] {
            bytes = dir.Exists("written") ? dir.Read("written") : "";
            return bytes.find("(it is 80 x 24).") != std::string::npos;
        })) << bytes;
        EXPECT_EQ(ResizeRequests(bytes),
                  c.Asked ? std::vector<std::string>{std::string(GrowRequest)} : std::vector<std::string>{});
        // The window has the size now: the menu at once, with no key pressed.
        session.Resize(80, 25);
        ASSERT_TRUE(session.WaitForText(OneCartridgeRead)) << session.Capture();
        EXPECT_EQ(session.Capture().find(NoticeStart), std::string::npos) << session.Capture();
        session.SendKeys({"Escape"});
        ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    }
}

}  // namespace
