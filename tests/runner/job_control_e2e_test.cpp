// cartgo among the shell's jobs and its signals, in a real terminal: stopped and continued from an
// interactive shell, ended by a signal during the menu and during a game, a failed launch shown, and its
// GNU-style information switches.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const std::string StandIn = CARTAVO_STAND_IN;
constexpr std::string_view FirstMessage = "2 cartridge-files read.";
constexpr std::string_view Playing = "stand-in playing";
constexpr std::string_view Prompt = "cartavo-shell>";

bool Gone(int pid) {
    // A zombie is gone too: nothing runs, and its parent is about to collect it.
    const char state = ProcessState(pid);
    return state == 0 || state == 'Z';
}

// The one child of the process, once it has one.
int OnlyChild(int pid) {
    int found = 0;
    Eventually([&] {
        const std::vector<int> children = ChildrenOf(pid);
        if (children.size() == 1) found = children.front();
        return found != 0;
    });
    return found;
}

class JobControlTest : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        fs::create_directories(bin);
        for (const char* name : {"cartsel", "cartgo"})
            fs::copy_file(BuildDirectory / name, bin / name);
        fs::copy_file(BuildDirectory / "CARTGO.BAT", bin / "CARTGO.BAT");
        dir.Write("roms/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
        dir.Write("roms/zelda.gb", CartridgeImage({"ZELDA", 0x00, 0x00}));
        fs::copy_file(StandIn, roms / "gb97.exe");
    }

    TmuxOptions Options(bool pausingGame = true) const {
        TmuxOptions options;
        options.Directory = roms;
        options.Environment = {{"RUNNER_LOG", (dir / "log").string()}};
        if (pausingGame) options.Environment.emplace_back("RUNNER_PAUSE", "1");
        return options;
    }

    // An interactive shell with job control, as a user has it.
    TmuxOptions ShellOptions() const {
        TmuxOptions options = Options();
        options.Environment.emplace_back("PS1", std::string(Prompt) + " ");
        options.Environment.emplace_back("HISTFILE", "/dev/null");
        return options;
    }

    // Types the command line into the shell and waits for the output that only running it gives: the
    // marker is written with an arithmetic expansion, so the echoed command line never shows it.
    static void Shell(TmuxSession& session, const std::string& command, int marker) {
        session.TypeAheadLiteral(command + "; echo marker-$((" + std::to_string(marker) + "))");
        session.TypeAhead({"Enter"});
        ASSERT_TRUE(session.WaitForText("marker-" + std::to_string(marker))) << session.Capture();
    }

    // Starts cartgo from the shell and waits for the menu: cartgo's and the menu's process ids.
    std::pair<int, int> StartLoopFromShell(TmuxSession& session) const {
        EXPECT_TRUE(session.WaitForText(Prompt)) << session.Capture();
        session.TypeAheadLiteral((bin / "cartgo").string());
        session.TypeAhead({"Enter"});
        EXPECT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        const int cartgo = OnlyChild(session.ProgramPid());
        const int menu = cartgo != 0 ? OnlyChild(cartgo) : 0;
        return {cartgo, menu};
    }

    std::string Modes(const std::string& name) const { return dir.Exists(name) ? dir.Read(name) : ""; }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path roms = dir / "roms";
};

// ---- Stopped and continued from the shell ----------------------------------------------------------

TEST_F(JobControlTest, TheMenuStoppedUnderCartgoGivesTheShellTheTerminalAndItsKeysWorkAfterFg) {
    TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "stty -a > '" + (dir / "before").string() + "'", 1);
    // Named one by one, not bound as a pair: clang 14 cannot capture a structured binding in a lambda.
    const std::pair<int, int> started = StartLoopFromShell(session);
    const int cartgo = started.first;
    const int menu = started.second;
    ASSERT_NE(menu, 0) << session.Capture();

    // Ctrl+Z is a key of the menu (26, as on the PC), so the stop comes from outside.
    ASSERT_EQ(kill(menu, SIGTSTP), 0);
    ASSERT_TRUE(session.WaitForText("Stopped")) << session.Capture();
    EXPECT_TRUE(Eventually([&] { return ProcessState(cartgo) == 'T' && ProcessState(menu) == 'T'; }));

    session.TypeAheadLiteral("fg");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText("TETRIS")) << session.Capture();
    ASSERT_TRUE(Eventually([&] { return ProcessState(cartgo) == 'S' && ProcessState(menu) == 'S'; }));
    // The keys reach the menu again: End moves the bar, Enter starts the game under it.
    session.SendKeys({"End"});
    ASSERT_TRUE(session.WaitForTextGone(FirstMessage)) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
    const int game = OnlyChild(cartgo);
    ASSERT_NE(game, 0);
    ASSERT_EQ(kill(game, SIGUSR1), 0);
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "echo status=$?; stty -a > '" + (dir / "after").string() + "'", 2);
    EXPECT_NE(session.Capture().find("status=2"), std::string::npos) << session.Capture();
    EXPECT_EQ(Modes("after"), Modes("before"));
    EXPECT_TRUE(Gone(cartgo));
    EXPECT_TRUE(Gone(menu));
    EXPECT_NE(dir.Read("log").find("[zelda.gb]"), std::string::npos) << dir.Read("log");
}

TEST_F(JobControlTest, AGameStoppedUnderCartgoGivesTheShellTheTerminalAndGoesOnAfterFg) {
    TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
    const int cartgo = StartLoopFromShell(session).first;
    ASSERT_NE(cartgo, 0) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
    const int game = OnlyChild(cartgo);
    ASSERT_NE(game, 0);

    ASSERT_EQ(kill(game, SIGTSTP), 0);
    ASSERT_TRUE(session.WaitForText("Stopped")) << session.Capture();
    EXPECT_TRUE(Eventually([&] { return ProcessState(cartgo) == 'T' && ProcessState(game) == 'T'; }));
    session.TypeAheadLiteral("fg");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(Eventually([&] { return ProcessState(cartgo) == 'S' && ProcessState(game) == 'S'; }));
    // The game goes on and ends by itself; the menu comes back.
    ASSERT_EQ(kill(game, SIGUSR1), 0);
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "echo status=$?", 1);
    EXPECT_NE(session.Capture().find("status=2"), std::string::npos) << session.Capture();
    EXPECT_TRUE(Gone(cartgo));
    EXPECT_TRUE(Gone(game));
}

// Ctrl+C in a terminal game reaches the whole job: the game ends, the loop goes on, and nothing is
// reported, as the user ended the game.
TEST_F(JobControlTest, CtrlCInATerminalGameEndsTheGameButNotTheLoop) {
    TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
    const auto [cartgo, menu] = StartLoopFromShell(session);
    ASSERT_NE(cartgo, 0) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
    const int game = OnlyChild(cartgo);
    // The game is no menu: it gives no key-wait notice.
    session.TypeAhead({"C-c"});
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    EXPECT_TRUE(Gone(game));
    EXPECT_EQ(session.Capture().find("cartgo:"), std::string::npos) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "echo status=$?", 1);
    EXPECT_NE(session.Capture().find("status=2"), std::string::npos) << session.Capture();
}

// ---- Signals to cartgo ---------------------------------------------------------------------------------

enum class Phase { Menu, Game, FailureShown };

struct EndingCase {
    int Signal;
    Phase During;
};

TEST_F(JobControlTest, ASignalToCartgoEndsTheRunningProgramAndThenCartgoLeavingNoProcess) {
    const std::vector<EndingCase> cases = {
        {SIGTERM, Phase::Menu}, {SIGTERM, Phase::Game},        {SIGTERM, Phase::FailureShown},
        {SIGHUP, Phase::Menu},  {SIGHUP, Phase::Game},         {SIGINT, Phase::Menu},
        {SIGINT, Phase::Game},  {SIGINT, Phase::FailureShown},
    };
    const std::vector<std::string> phaseNames = {" during the menu", " during a game",
                                                 " while a failed launch is shown"};
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.Signal)) + phaseNames[static_cast<std::size_t>(c.During)]);
        TmuxOptions options = Options(c.During == Phase::Game);
        if (c.During == Phase::FailureShown) options.Environment.emplace_back("RUNNER_STATUS", "1");
        TmuxSession session({(bin / "cartgo").string()}, options);
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        const int cartgo = session.ProgramPid();
        int running = OnlyChild(cartgo);
        if (c.During != Phase::Menu) {
            session.SendKeys({"Enter"});
        }
        if (c.During == Phase::Game) {
            ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
            running = 0;
            ASSERT_TRUE(Eventually([&] {
                const std::vector<int> children = ChildrenOf(cartgo);
                running = children.size() == 1 ? children.front() : 0;
                return running != 0 && ProcessState(running) == 'S';
            }));
        }
        if (c.During == Phase::FailureShown) {
            ASSERT_TRUE(session.WaitForText("Press Enter to return to the menu.")) << session.Capture();
            ASSERT_TRUE(
                Eventually([&] { return ChildrenOf(cartgo).empty() && ProcessState(cartgo) == 'S'; }));
        }
        ASSERT_NE(running, 0);
        ASSERT_TRUE(session.Signal(c.Signal));
        EXPECT_EQ(session.WaitForExit(), 255) << session.Capture();
        EXPECT_TRUE(Eventually([&] { return Gone(running); })) << "process " << running << " left running";
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    }
}

// ---- A failed launch ---------------------------------------------------------------------------------

struct ShownFailureCase {
    std::string What;
    fs::perms Mode;
    std::string Status;
    std::string Shown;
};

TEST_F(JobControlTest, AFailedLaunchStaysOnTheScreenUntilEnter) {
    const std::vector<ShownFailureCase> cases = {
        {"a status", fs::perms::owner_all, "1", "cartgo: gb97.exe ended with status 1"},
        {"not executable", fs::perms::owner_read | fs::perms::owner_write, "0",
         "cartgo: gb97.exe could not be started: Permission denied"},
    };
    for (const ShownFailureCase& c : cases) {
        SCOPED_TRACE(c.What);
        fs::permissions(roms / "gb97.exe", c.Mode);
        TmuxOptions options = Options(false);
        options.Environment.emplace_back("RUNNER_STATUS", c.Status);
        TmuxSession session({(bin / "cartgo").string()}, options);
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        session.SendKeys({"Enter"});
        ASSERT_TRUE(session.WaitForText(c.Shown)) << session.Capture();
        ASSERT_TRUE(session.WaitForText("Press Enter to return to the menu.")) << session.Capture();
        // cartgo waits for the answer itself, with no menu started.
        const int cartgo = session.ProgramPid();
        EXPECT_TRUE(Eventually([&] { return ChildrenOf(cartgo).empty() && ProcessState(cartgo) == 'S'; }));
        EXPECT_EQ(session.Capture().find(FirstMessage), std::string::npos);
        // cartgo's own question gives no key-wait notice.
        session.TypeAhead({"Enter"});
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        session.SendKeys({"Escape"});
        EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    }
}

// ---- --help and --version --------------------------------------------------------------------------

struct Answer {
    int Status = -1;
    std::string Output;
    std::string Errors;
};

Answer RunAlone(const fs::path& program, const std::vector<std::string>& words, const TempDir& dir) {
    std::string command = "'";  // appended: g++ 12 -O2 misreads "'" + a temporary as an overlapping copy
    command += program.string();
    command += '\'';
    for (const std::string& word : words)
        command += " '" + word + "'";
    command += " < /dev/null > '" + (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out"), dir.Read("err")};
}

TEST(CartgoInformationTest, HelpAndVersionAnswerOnStandardOutputBeforeAnyOtherCheck) {
    // cartgo alone, without the menu or CARTGO.BAT beside it.
    TempDir dir;
    const fs::path alone = dir / "cartgo";
    fs::copy_file(BuildDirectory / "cartgo", alone);
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--help"}, {"-Emu:mgba", "--help"}, {"--help", "--version"}}) {
        SCOPED_TRACE(::testing::PrintToString(words));
        const Answer help = RunAlone(alone, words, dir);
        EXPECT_EQ(help.Status, 0);
        EXPECT_EQ(help.Output.rfind("Usage: cartgo [PARAMETER]...\n", 0), 0U) << help.Output;
        EXPECT_NE(help.Output.find("--version"), std::string::npos);
        EXPECT_EQ(help.Errors, "");
    }
    const Answer version = RunAlone(alone, {"--version"}, dir);
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Output.rfind("cartgo (Cartavo) ", 0), 0U) << version.Output;
    EXPECT_EQ(version.Errors, "");
    // Anything else still needs the loop.
    const Answer other = RunAlone(alone, {"-Emu:mgba"}, dir);
    EXPECT_EQ(other.Status, 127);
}

}  // namespace
