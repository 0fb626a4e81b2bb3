// cartgo among the shell's jobs and its signals, in a real terminal: stopped and continued from an
// interactive shell, also behind a wrapper script and with no shell above it, ended by a signal during
// the menu and during a game, a failed launch and a killed game reported below what the game printed,
// refused without a terminal, and its GNU-style information switches.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/exit_codes.h"
#include "runner/batch_runner.h"
#include "tests/e2e/runner/runner_e2e.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FirstMessage = "2 cartridge-files read.";
constexpr std::string_view Playing = "stand-in playing";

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
        CopyLoopPrograms(BuildDirectory, bin);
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
        EXPECT_EQ(session.WaitForExit(), RunnerSignalledStatus) << session.Capture();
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
        // cartgo waits for the answer itself, with no menu started. It empties the keyboard buffer before
        // it reads, so the Enter goes only once it reads: asleep it may still be on its way there.
        const int cartgo = session.ProgramPid();
        EXPECT_TRUE(Eventually([&] { return ChildrenOf(cartgo).empty() && WaitsInRead(cartgo, 0); }));
        EXPECT_EQ(session.Capture().find(FirstMessage), std::string::npos);
        // cartgo's own question gives no key-wait notice.
        session.TypeAhead({"Enter"});
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        session.SendKeys({"Escape"});
        EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    }
}

// ---- The terminal after a program that died -----------------------------------------------------------

// The modes of the pane's terminal as stty tells them from outside, whoever has the terminal now.
std::string PaneModes(const TmuxSession& session) {
    std::string tty = session.PaneFormat("#{pane_tty}");
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    std::string modes;
    const std::string command = "stty -a -F '" + tty + "' 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> chunk{};
        for (std::size_t got = 0; (got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
            modes.append(chunk.data(), got);
        pclose(pipe);
    }
    return modes;
}

bool AlternateScreen(const TmuxSession& session) {
    return session.PaneFormat("#{alternate_on}") == "1\n";
}

// CPU time the process has used so far, in clock ticks (utime + stime of /proc/PID/stat).
long CpuTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    // Fields 3 to 15 of stat(5): state ... utime stime.
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::atol(field.c_str());
    return ticks;
}

// A line of /proc/PID/status ("SigIgn"), its value.
std::string StatusField(int pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    return "";
}

bool SignalInMask(const std::string& hexMask, int signalNumber) {
    const unsigned long long mask = std::strtoull(hexMask.c_str(), nullptr, 16);
    return ((mask >> (signalNumber - 1)) & 1U) != 0;
}

// The children of a process, for a failure's message: "pid state (name)" each.
std::string DescribeChildren(int pid) {
    std::string description;
    for (const int child : ChildrenOf(pid)) {
        std::ifstream name("/proc/" + std::to_string(child) + "/comm");
        std::string comm;
        std::getline(name, comm);
        description += std::to_string(child) + " " + ProcessState(child) + " (" + comm + ") ";
    }
    return description;
}

// The first child of the process, once it has one.
int FirstChild(int pid) {
    int found = 0;
    Eventually([&] {
        const std::vector<int> children = ChildrenOf(pid);
        if (!children.empty()) found = children.front();
        return found != 0;
    });
    return found;
}

class JobTerminalTest : public JobControlTest {
   protected:
    // The emulator as a shell script, as distributions and users often start one.
    void Emulator(const std::string& body) const {
        fs::remove(roms / "gb97.exe");
        WriteWholeFile(roms / "gb97.exe", "#!/bin/sh\n" + body);
        fs::permissions(roms / "gb97.exe", fs::perms::owner_all);
    }
};

TEST_F(JobTerminalTest, AGameThatDiesInRawModeOrAKilledMenuLeavesTheTerminalAsCartgoFoundIt) {
    enum class Death { GameCrash, MenuKilled };
    for (const Death death : {Death::GameCrash, Death::MenuKilled}) {
        SCOPED_TRACE(death == Death::GameCrash ? "a game that crashes in raw mode" : "the menu killed");
        // A full-screen game: the alternate screen, the cursor hidden, raw modes, then a crash.
        Emulator("tput smcup; tput civis; stty raw -echo -isig; kill -SEGV $$\n");
        TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
        ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
        // The modes the shell gives its commands, not those of its line editor at the prompt.
        Shell(session, "stty -a > " + Quoted(dir / "before"), 1);
        const std::string before = Modes("before");
        const std::pair<int, int> started = StartLoopFromShell(session);
        ASSERT_NE(started.second, 0) << session.Capture();
        if (death == Death::GameCrash) {
            session.SendKeys({"Enter"});
            ASSERT_TRUE(session.WaitForText("Press Enter to return to the menu.")) << session.Capture();
            EXPECT_NE(session.Capture().find("Segmentation fault"), std::string::npos) << session.Capture();
            // Given back before cartgo says anything, and so to the next menu.
            EXPECT_EQ(PaneModes(session), before);
            EXPECT_FALSE(AlternateScreen(session));
            EXPECT_EQ(session.Cursor().Visible, 1);
            session.TypeAhead({"Enter"});
            ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
            session.SendKeys({"Escape"});
        } else {
            ASSERT_EQ(kill(started.second, SIGKILL), 0);
        }
        ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
        Shell(session, "echo status=$?; stty -a > " + Quoted(dir / "after"), 2);
        EXPECT_NE(session.Capture().find(death == Death::GameCrash ? "status=2" : "status=137"),
                  std::string::npos)
            << session.Capture();
        EXPECT_EQ(Modes("after"), before);
        EXPECT_FALSE(AlternateScreen(session));
        EXPECT_EQ(session.Cursor().Visible, 1);
    }
}

// ---- Signals to cartgo with the emulator behind a wrapper ------------------------------------------------

TEST_F(JobTerminalTest, ASignalToCartgoEndsTheWholeJobOfAnEmulatorBehindAWrapperScript) {
    struct Case {
        int Signal;
        bool GameIgnoresIt;  // then only the kill after the grace ends it
    };
    const std::vector<Case> cases = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false},
                                     {SIGTERM, true},  {SIGHUP, true},  {SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.Signal)) + (c.GameIgnoresIt ? ", ignored by the game" : ""));
        std::string script = c.GameIgnoresIt ? "trap '' TERM HUP INT\n" : "";
        // Not exec: the shell stays between cartgo and the emulator, as in most wrappers.
        script += "'" + StandIn + "' \"$@\"\necho wrapper went on\n";
        Emulator(script);
        TmuxSession session({(bin / "cartgo").string()}, Options());
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        const int cartgo = session.ProgramPid();
        session.SendKeys({"Enter"});
        ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
        const int wrapper = OnlyChild(cartgo);
        ASSERT_NE(wrapper, 0);
        const int game = OnlyChild(wrapper);
        ASSERT_NE(game, 0);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(session.Signal(c.Signal));
        EXPECT_EQ(session.WaitForExit(), 255) << session.Capture();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
        EXPECT_TRUE(Gone(wrapper)) << "the wrapper " << wrapper << " was left running";
        EXPECT_TRUE(Gone(game)) << "the game " << game << " was left running";
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    }
}

// ---- A game's leftover -----------------------------------------------------------------------------------

TEST_F(JobTerminalTest, AProcessAGameLeftBehindTakesNoKeyOfTheMenu) {
    const fs::path taken = dir / "taken";
    const fs::path go = dir / "go";
    // The leftover reads the terminal itself, whatever its standard input is, once the test says that
    // the game has ended and the menu is back.
    Emulator("(while [ ! -e " + Quoted(go) + " ]; do sleep 0.02; done; exec dd if=/dev/tty of=" +
             Quoted(taken) + " bs=1 count=64 2>/dev/null) &\necho $! > " + Quoted(dir / "leftover") + "\n");
    TmuxSession session({(bin / "cartgo").string()}, Options(false));
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    session.SendKeys({"Enter"});
    // The game gives no key-wait notice: the next one is the menu's, back after the game.
    ASSERT_TRUE(Eventually([&] { return dir.Exists("leftover") && !dir.Read("leftover").empty(); }));
    ASSERT_TRUE(session.WaitForKeyWait()) << session.Capture();
    const int leftover = std::atoi(dir.Read("leftover").c_str());
    WriteWholeFile(go, "");
    // Stopped by its read from the background (SIGTTIN), or refused it (an orphaned job): it waits for no
    // key.
    ASSERT_TRUE(Eventually([&] { return ProcessState(leftover) == 'T' || Gone(leftover); }))
        << "state " << ProcessState(leftover);
    session.SendKeys({"Down", "Up", "Escape"});
    EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
    kill(leftover, SIGKILL);
    EXPECT_EQ(ReadWholeFile(taken), "");
    EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
}

// ---- What cartgo inherits --------------------------------------------------------------------------------

TEST_F(JobTerminalTest, InheritedSignalStateNeitherLosesExitCodesNorArmsIgnoredSignals) {
    // As some launchers and daemons start children, and as nohup and scripts do.
    TmuxSession session({"env", "--ignore-signal=CHLD", "--ignore-signal=INT", "--block-signal=TERM",
                         (bin / "cartgo").string()},
                        Options());
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    const int cartgo = session.ProgramPid();
    const int menu = OnlyChild(cartgo);
    ASSERT_NE(menu, 0);
    EXPECT_FALSE(SignalInMask(StatusField(menu, "SigBlk"), SIGTERM)) << StatusField(menu, "SigBlk");
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
    const int game = OnlyChild(cartgo);
    ASSERT_NE(game, 0);
    // The kernel's view of the game: SIGINT still ignored, as the user started cartgo, nothing blocked.
    EXPECT_TRUE(SignalInMask(StatusField(game, "SigIgn"), SIGINT)) << StatusField(game, "SigIgn");
    EXPECT_FALSE(SignalInMask(StatusField(game, "SigIgn"), SIGCHLD)) << StatusField(game, "SigIgn");
    EXPECT_EQ(std::strtoull(StatusField(game, "SigBlk").c_str(), nullptr, 16), 0U)
        << StatusField(game, "SigBlk");
    ASSERT_EQ(kill(game, SIGUSR1), 0);
    // The game's status came back: the menu is started again, not the missing-menu message.
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    EXPECT_NE(dir.Read("log").find("[tetris.gb]"), std::string::npos) << dir.Read("log");
    // SIGTERM, blocked when cartgo started, reaches it.
    ASSERT_TRUE(session.Signal(SIGTERM));
    EXPECT_EQ(session.WaitForExit(), 255) << session.Capture();
}

// ---- Stopped and continued ---------------------------------------------------------------------------

TEST_F(JobTerminalTest, CtrlZInAGameThatReadsTheTerminalThenOneFgGivesTheGameTheTerminalAgain) {
    Emulator(
        "echo game reading\nwhile read line; do echo \"game got $line\"; [ \"$line\" = quit ] && exit 0; "
        "done\n");
    TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
    const int cartgo = StartLoopFromShell(session).first;
    ASSERT_NE(cartgo, 0) << session.Capture();
    session.SendKeys({"Enter"});
    ASSERT_TRUE(session.WaitForText("game reading")) << session.Capture();
    const int game = OnlyChild(cartgo);
    ASSERT_NE(game, 0);
    session.TypeAhead({"C-z"});
    ASSERT_TRUE(session.WaitForText("Stopped")) << session.Capture();
    ASSERT_TRUE(Eventually([&] { return ProcessState(cartgo) == 'T' && ProcessState(game) == 'T'; }));
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    session.TypeAheadLiteral("fg");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(Eventually([&] { return ProcessState(game) == 'S'; })) << ProcessState(game);
    // One fg: the game reads what is typed now, not the shell; and cartgo did not stop again.
    session.TypeAheadLiteral("hello");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText("game got hello")) << session.Capture();
    EXPECT_EQ(session.Capture().find("command not found"), std::string::npos) << session.Capture();
    EXPECT_EQ(ProcessState(cartgo), 'S');
    session.TypeAheadLiteral("quit");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "echo status=$?", 1);
    EXPECT_NE(session.Capture().find("status=2"), std::string::npos) << session.Capture();
}

TEST_F(JobTerminalTest, CartgoStartedInTheBackgroundWaitsForFgAndThenRunsTheMenu) {
    TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "stty -a > " + Quoted(dir / "before"), 1);
    session.TypeAheadLiteral(Quoted(bin / "cartgo") + " &");
    session.TypeAhead({"Enter"});
    int cartgo = 0;
    ASSERT_TRUE(Eventually([&] {
        for (const int child : ChildrenOf(session.ProgramPid()))
            if (ProcessState(child) == 'T') cartgo = child;
        return cartgo != 0;
    })) << session.Capture();
    // Stopped before it started anything: the shell keeps the terminal.
    EXPECT_TRUE(ChildrenOf(cartgo).empty());
    session.TypeAheadLiteral("fg");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    session.SendKeys({"End"});
    ASSERT_TRUE(session.WaitForTextGone(FirstMessage)) << session.Capture();
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "echo status=$?; stty -a > " + Quoted(dir / "after"), 2);
    EXPECT_NE(session.Capture().find("status=2"), std::string::npos) << session.Capture();
    EXPECT_EQ(Modes("after"), Modes("before"));
}

// ---- Behind a wrapper script, and with no shell above ----------------------------------------------------

constexpr std::string_view ReadingGame =
    "echo game reading\nwhile read line; do echo \"game got $line\"; [ \"$line\" = quit ] && exit 0; done\n";

int Occurrences(const std::string& text, std::string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The game reads the keys typed now: a line typed reaches it.
void ExpectTheGameGets(TmuxSession& session, const std::string& word) {
    session.TypeAheadLiteral(word);
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText("game got " + word)) << session.Capture();
}

// quit ends the game and brings the menu back.
void QuitTheGame(TmuxSession& session) {
    session.TypeAheadLiteral("quit");
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
}

void ExpectTheGameReadsKeysUntilQuit(TmuxSession& session, const std::string& word) {
    ExpectTheGameGets(session, word);
    QuitTheGame(session);
}

// The processes of the shell's job: the wrapper, and cartgo below it.
std::pair<int, int> WrapperAndCartgo(const TmuxSession& session) {
    std::pair<int, int> found = {0, 0};
    Eventually([&] {
        for (const int child : ChildrenOf(session.ProgramPid())) {
            const std::vector<int> below = ChildrenOf(child);
            if (below.size() == 1) found = {child, below.front()};
        }
        return found.second != 0;
    });
    return found;
}

TEST_F(JobTerminalTest, CtrlZInAGameBehindAWrapperStopsTheWrapperTooAndFgGoesOnInTheForegroundOrBackground) {
    Emulator(std::string(ReadingGame));
    // As users write one: not exec, so the wrapper's own last line comes after the loop.
    const fs::path wrapper = dir / "gbwrap";
    WriteWholeFile(wrapper, "#!/bin/bash\ncd " + Quoted(roms) + "; " + Quoted(bin / "cartgo") +
                                "; echo wrapper went on after the loop\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "gbwrap &, then fg" : "gbwrap in the foreground");
        TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
        ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
        session.TypeAheadLiteral(Quoted(wrapper) + (background ? " &" : ""));
        session.TypeAhead({"Enter"});
        if (background) {
            // The whole job stops before cartgo starts anything, so that the shell knows it stopped.
            const std::pair<int, int> job = WrapperAndCartgo(session);
            ASSERT_NE(job.second, 0) << session.Capture();
            ASSERT_TRUE(Eventually([&] {
                return ProcessState(job.first) == 'T' && ProcessState(job.second) == 'T';
            })) << ProcessState(job.first)
                << ProcessState(job.second);
            EXPECT_TRUE(ChildrenOf(job.second).empty());
            session.TypeAheadLiteral("fg");
            session.TypeAhead({"Enter"});
        }
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        const std::pair<int, int> job = WrapperAndCartgo(session);
        const int cartgo = job.second;
        ASSERT_NE(cartgo, 0);
        session.SendKeys({"Enter"});
        ASSERT_TRUE(session.WaitForText("game reading")) << session.Capture();
        const int game = OnlyChild(cartgo);
        ASSERT_NE(game, 0);

        session.TypeAhead({"C-z"});
        ASSERT_TRUE(Eventually([&] {
            return ProcessState(job.first) == 'T' && ProcessState(cartgo) == 'T' && ProcessState(game) == 'T';
        })) << ProcessState(job.first)
            << ProcessState(cartgo) << ProcessState(game);
        // The prompt is back: the shell reads what is typed, and knows its job stopped.
        Shell(session, "jobs", 1);
        EXPECT_NE(session.Capture().find("Stopped"), std::string::npos) << session.Capture();
        session.TypeAheadLiteral("fg");
        session.TypeAhead({"Enter"});
        ExpectTheGameReadsKeysUntilQuit(session, "hello");
        EXPECT_EQ(session.Capture().find("command not found"), std::string::npos) << session.Capture();
        session.SendKeys({"Escape"});
        ASSERT_TRUE(session.WaitForText("wrapper went on after the loop")) << session.Capture();
        Shell(session, "echo status=$?", 2);
        EXPECT_NE(session.Capture().find("status=0"), std::string::npos) << session.Capture();
        EXPECT_TRUE(Gone(cartgo));
        EXPECT_TRUE(Gone(job.first));
    }
}

TEST_F(JobTerminalTest, CtrlZInAGameWithNoShellAboveCartgoLetsTheGameGoOnReadingKeys) {
    Emulator(std::string(ReadingGame));
    struct Case {
        std::string What;
        std::vector<std::string> Command;
    };
    // script makes cartgo the leader of a session on a terminal of its own, as a terminal window opened
    // for it does; the tests' terminal runs a program in the group of a shell script, which no shell
    // above can continue: orphaned.
    const std::vector<Case> cases = {
        {"cartgo leads its session", {"script", "-qec", Quoted(bin / "cartgo"), "/dev/null"}},
        {"cartgo's group is orphaned", {(bin / "cartgo").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Command.front() == "script" && std::system("script -qec true /dev/null > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "script (util-linux) cannot be run here";
        TmuxSession session(c.Command, Options(false));
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        session.SendKeys({"Enter"});
        ASSERT_TRUE(session.WaitForText("game reading")) << session.Capture();
        int stops = 0;
        for (const std::string word : {"hello", "again"}) {
            session.TypeAhead({"C-z"});
            ++stops;
            // The terminal echoes ^Z once it has sent the signal; the game then reads on.
            ASSERT_TRUE(Eventually([&] { return Occurrences(session.Capture(), "^Z") == stops; }))
                << session.Capture();
            ExpectTheGameGets(session, word);
        }
        QuitTheGame(session);
        session.SendKeys({"Escape"});
        EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    }
}

// ---- The report after a game that died ------------------------------------------------------------------

TEST_F(JobTerminalTest, TheReportOfAKilledGameComesBelowTheLinesItPrinted) {
    const std::vector<std::string> printed = {"the game's first line", "the game's second line",
                                              "the game's third line"};
    for (const bool alternate : {false, true}) {
        SCOPED_TRACE(alternate ? "the game then entered the alternate screen" : "the game printed only");
        std::string body;
        for (const std::string& line : printed)
            body += "echo \"" + line + "\"\n";
        if (alternate) body += "tput smcup\necho in the alternate screen\n";
        body += "echo game ready\nexec sleep 30\n";
        Emulator(body);
        TmuxSession session({(bin / "cartgo").string()}, Options(false));
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        const int cartgo = session.ProgramPid();
        session.SendKeys({"Enter"});
        ASSERT_TRUE(session.WaitForText("game ready")) << session.Capture();
        const int game = OnlyChild(cartgo);
        ASSERT_NE(game, 0);
        ASSERT_EQ(kill(game, SIGKILL), 0);
        ASSERT_TRUE(session.WaitForText("Press Enter to return to the menu.")) << session.Capture();
        const std::string screen = session.Capture();
        std::vector<std::string> rows;
        std::istringstream lines(screen);
        for (std::string row; std::getline(lines, row);)
            rows.push_back(row);
        const auto first = std::find(rows.begin(), rows.end(), printed[0]);
        ASSERT_NE(first, rows.end()) << screen;
        ASSERT_GE(rows.end() - first, 4) << screen;
        EXPECT_EQ(std::vector<std::string>(first, first + 3), printed) << screen;
        const auto report = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
            return row.find("cartgo: ") != std::string::npos &&
                   row.find("was ended by signal 9") != std::string::npos;
        });
        ASSERT_NE(report, rows.end()) << screen;
        EXPECT_GT(report - first, 2) << screen;
        EXPECT_EQ(screen.find("in the alternate screen"), std::string::npos) << screen;
        session.TypeAhead({"Enter"});
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        session.SendKeys({"Escape"});
        EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
    }
}

// ---- As pid 1 of a pid namespace -----------------------------------------------------------------------

TEST_F(JobTerminalTest, AsPidOneCartgoReapsEveryLeftoverAndGoesOnWithAStoppedGameAtOnce) {
    if (std::system("unshare -fp --mount-proc true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "a pid namespace cannot be made here (unshare -fp is not permitted)";
    // The game leaves a child behind that ends by itself a moment after the game.
    Emulator("(sleep 0.2) &\nexec '" + StandIn + "' \"$@\"\n");
    TmuxSession session({"/bin/bash", "--norc", "--noprofile", "-i"}, ShellOptions());
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    session.TypeAheadLiteral("unshare -fp --mount-proc " + Quoted(bin / "cartgo"));
    session.TypeAhead({"Enter"});
    ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
    const int unshare = OnlyChild(session.ProgramPid());
    const int cartgo = unshare != 0 ? OnlyChild(unshare) : 0;
    ASSERT_NE(cartgo, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("game " + std::to_string(round + 1));
        session.SendKeys({"Enter"});
        ASSERT_TRUE(session.WaitForText(Playing)) << session.Capture();
        const int game = FirstChild(cartgo);
        ASSERT_NE(game, 0);
        if (round == 0) {
            // Nothing above to stop for: the game goes on at once, and cartgo waits for it without using
            // the processor.
            session.TypeAhead({"C-z"});
            // The terminal echoes ^Z after it has sent the signal.
            ASSERT_TRUE(session.WaitForText("^Z")) << session.Capture();
            const long ticks = CpuTicks(cartgo);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_LE(CpuTicks(cartgo) - ticks, 2);
            EXPECT_EQ(ProcessState(game), 'S');
            EXPECT_EQ(ProcessState(cartgo), 'S');
        }
        ASSERT_EQ(kill(game, SIGUSR1), 0);
        ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
        // The game's leftover, now cartgo's child, is collected once it ends: no zombie stays.
        EXPECT_TRUE(Eventually([&] {
            const std::vector<int> children = ChildrenOf(cartgo);
            return children.size() == 1 && ProcessState(children.front()) != 'Z';
        })) << DescribeChildren(cartgo);
    }
    session.SendKeys({"Escape"});
    ASSERT_TRUE(session.WaitForText(Prompt)) << session.Capture();
    Shell(session, "echo status=$?", 1);
    EXPECT_NE(session.Capture().find("status=2"), std::string::npos) << session.Capture();
}

// ---- A menu that cannot be started -------------------------------------------------------------------

TEST_F(JobTerminalTest, AMenuThatCannotBeStartedForLackOfProcessesIsReportedWithTheReason) {
    // The process limit does not hold for root: cartgo runs as a user of its own then, whom no other
    // process (such as another test run as nobody) takes a process from.
    std::string asUser;
    if (geteuid() == 0) {
        const std::string user = std::to_string(40000 + getpid() % 20000);
        asUser = "setpriv --reuid=" + user + " --regid=" + user + " --clear-groups ";
        if (std::system((asUser + "true 2> /dev/null").c_str()) != 0)
            GTEST_SKIP() << "setpriv cannot change to another user here";
        for (const fs::path& folder : {dir.Path(), bin, roms})
            fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    }
    // The leak checker of a sanitizer build needs a process of its own at the end. The home is the test's,
    // so that no configuration file of the machine's takes part.
    // In a terminal, which cartgo needs; its errors to a file, as the report is the point.
    const std::string command =
        "cd " + Quoted(roms) + " && export HOME=" + Quoted(dir.Path()) + " && unset XDG_CONFIG_HOME" +
        " && export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 && ulimit -u 1 && exec " +
        asUser + Quoted(bin / "cartgo") + " 2> " + Quoted(dir / "err");
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession session({"/bin/bash", "-c", command}, Options(false));
    EXPECT_EQ(session.WaitForExit(), 125) << dir.Read("err");
    EXPECT_NE(dir.Read("err").find("could not be started: Resource temporarily unavailable"),
              std::string::npos)
        << dir.Read("err");
}

// ---- A read that is never answered -------------------------------------------------------------------

const std::string StalledFileSystem = CARTAVO_STALLED_FS;

// The tests' file system whose one file never answers a read, mounted for the lifetime of the object.
class StalledMount {
   public:
    StalledMount(const fs::path& mountPoint, const fs::path& sign) : mountPoint_(mountPoint) {
        fs::create_directories(mountPoint);
        const pid_t child = fork();
        if (child == 0) {
            execl("/usr/bin/python3", "python3", StalledFileSystem.c_str(), mountPoint.c_str(), sign.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        daemon_ = child;
        mounted_ = Eventually([&] { return fs::exists(mountPoint / "stall.gb"); }, std::chrono::seconds(5));
    }
    ~StalledMount() {
        if (daemon_ > 0) {
            kill(daemon_, SIGKILL);
            waitpid(daemon_, nullptr, 0);
        }
        const std::string unmount = "umount -l '" + mountPoint_.string() +
                                    "' 2> /dev/null || fusermount -uz '" + mountPoint_.string() +
                                    "' 2> /dev/null";
        if (std::system(unmount.c_str()) != 0) fs::remove(mountPoint_);
    }
    StalledMount(const StalledMount&) = delete;
    StalledMount& operator=(const StalledMount&) = delete;
    bool Mounted() const { return mounted_; }

   private:
    fs::path mountPoint_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
};

TEST_F(JobTerminalTest, AnEndingSignalDuringAReadThatIsNeverAnsweredEndsTheRunWithinASecond) {
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: FUSE file systems cannot be mounted here";
    if (std::system("/usr/bin/python3 -c 'import fusepy' 2> /dev/null") != 0)
        GTEST_SKIP() << "python3-fusepy is not installed";
    enum class Stall { MenuToCartgo, MenuToMenu, GameToCartgo };
    for (const Stall stall : {Stall::MenuToCartgo, Stall::MenuToMenu, Stall::GameToCartgo}) {
        SCOPED_TRACE(stall == Stall::MenuToCartgo ? "the menu's scan, SIGTERM to cartgo"
                     : stall == Stall::MenuToMenu ? "the menu's scan, SIGTERM to the menu"
                                                  : "a game that handles SIGTERM, SIGTERM to cartgo");
        const fs::path sign = dir / "reading";
        fs::remove(sign);
        const StalledMount mount(dir / "stalled", sign);
        if (!mount.Mounted()) GTEST_SKIP() << "the tests' FUSE file system could not be mounted";
        std::vector<std::string> command = {(bin / "cartgo").string()};
        if (stall == Stall::GameToCartgo) {
            Emulator(
                "exec /usr/bin/python3 -c 'import signal; signal.signal(signal.SIGTERM, lambda *a: None); "
                "open(\"" +
                (dir / "stalled" / "stall.gb").string() + "\", \"rb\").read()'\n");
        } else {
            command.push_back("-RomDir:" + (dir / "stalled").string() + "/");
        }
        TmuxSession session(command, Options(false));
        if (stall == Stall::GameToCartgo) {
            ASSERT_TRUE(session.WaitForText(FirstMessage)) << session.Capture();
            session.SendKeys({"Enter"});
        }
        ASSERT_TRUE(Eventually([&] { return fs::exists(sign); })) << session.Capture();
        const int cartgo = session.ProgramPid();
        const int program = OnlyChild(cartgo);
        ASSERT_NE(program, 0);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(stall == Stall::MenuToMenu ? program : cartgo, SIGTERM), 0);
        EXPECT_EQ(session.WaitForExit(), 255) << session.Capture();
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
        EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
        EXPECT_FALSE(AlternateScreen(session));
        EXPECT_EQ(session.Cursor().Visible, 1);
    }
}

// ---- --help and --version --------------------------------------------------------------------------

struct Answer {
    int Status = -1;
    std::string Output;
    std::string Errors;
};

Answer RunAlone(const fs::path& program, const std::vector<std::string>& words, const TempDir& dir) {
    std::string command = WithinCommandLimit();
    command += "'";  // appended: g++ 12 -O2 misreads "'" + a temporary as an overlapping copy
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
    // Anything else needs a terminal first.
    const Answer other = RunAlone(alone, {"-Emu:mgba"}, dir);
    EXPECT_EQ(other.Status, 3);
}

// Lines of a program's --help wider than a terminal of 80 columns, which would wrap there.
std::vector<std::string> LinesPastEightyColumns(const std::string& text) {
    std::vector<std::string> wide;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Columns, not bytes: UTF-8 continuation bytes take none.
        const auto columns = std::count_if(
            line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        if (columns > 80 || line.find('\t') != std::string::npos) wide.push_back(line);
    }
    return wide;
}

TEST(CartgoInformationTest, EveryHelpTextFitsAnEightyColumnTerminal) {
    TempDir dir;
    for (const char* program : {"cartgo", "cartsel"}) {
        SCOPED_TRACE(program);
        const Answer help = RunAlone(BuildDirectory / program, {"--help"}, dir);
        EXPECT_EQ(help.Status, 0);
        EXPECT_NE(help.Output.find("--version"), std::string::npos) << help.Output;
        EXPECT_EQ(LinesPastEightyColumns(help.Output), std::vector<std::string>{}) << help.Output;
    }
}

// ---- Without a terminal ----------------------------------------------------------------------------------

TEST(NoTerminalTest, TheMenuAndCartgoRefuseToStartWithOneLineAndThreeDrawingNothing) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        std::string Program;
        std::string Redirection;  // of the program's terminal in the test's pane
        std::string Report;
    };
    const std::vector<Case> cases = {
        {"cartgo", "< /dev/null", "cartgo: standard input is not a terminal"},
        {"cartgo", "> out", "cartgo: standard output is not a terminal"},
        {"cartgo", "< /dev/null > out", "cartgo: standard output is not a terminal"},
        {"cartsel", "< /dev/null", "Cartsel: standard input is not a terminal"},
        {"cartsel", "> out", "Cartsel: standard output is not a terminal"},
        {"cartsel", "< /dev/null > out", "Cartsel: standard output is not a terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program + " " + c.Redirection);
        // The loop's programs as shipped beside each other, with a cartridge and an emulator: everything
        // a start needs but the terminal.
        TempDir dir;
        WriteOneGameLoop(dir);
        TmuxOptions options;
        options.Directory = dir / "roms";
        options.Environment = {{"RUNNER_LOG", (dir / "log").string()}, {"HOME", dir.Path().string()}};
        TmuxSession session(
            {"/bin/sh", "-c", "exec " + Quoted(dir / "bin" / c.Program) + " " + c.Redirection + " 2> ../err"},
            options);
        EXPECT_EQ(session.WaitForExit(), 3) << session.Capture();
        EXPECT_EQ(dir.Read("err"), c.Report + "\n");
        EXPECT_EQ(dir.Exists("roms/out") ? dir.Read("roms/out") : "", "");
        EXPECT_EQ(session.Capture(), "");
        EXPECT_EQ(session.PaneFormat("#{alternate_on}"), "0\n");
        EXPECT_FALSE(dir.Exists("log")) << "a program was started";
        EXPECT_FALSE(dir.Exists("roms/TmpBatch.Bat"));
    }
}

}  // namespace
