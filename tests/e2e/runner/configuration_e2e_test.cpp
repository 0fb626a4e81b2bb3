// cartgo with a configuration file, started as a user starts it: the real cartgo and menu in a real
// terminal, stand-in emulators told apart by the tag in their files, and the environment the user has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/runner/runner_e2e.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MissingEmulator = "The emulator isn't found in the current directory.";
constexpr uid_t Nobody = 65534;

using Environment = std::vector<std::pair<std::string, std::string>>;

class ConfigurationTest : public ::testing::Test {
   protected:
    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(elsewhere);
        dir.Write("Game Boy/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
        Emulator(dir / "my emus" / "configured", "configured");
        Emulator(dir / "my emus" / "typed", "typed");
    }

    // A copy of the stand-in that tells by its tag which one ran.
    static void Emulator(const fs::path& path, const std::string& tag) {
        fs::create_directories(path.parent_path());
        fs::copy_file(StandIn, path);
        std::ofstream(path, std::ios::app | std::ios::binary) << "\n#tag:" << tag << "\n";
    }

    // The user's environment: a home folder, and XDG_CONFIG_HOME when given (empty counts as given).
    Environment UserEnvironment(const std::optional<fs::path>& configHome) const {
        Environment environment = {
            {"HOME", home.string()}, {"RUNNER_LOG", (dir / "log").string()}, {"RUNNER_TITLES", "1"}};
        if (configHome) environment.emplace_back("XDG_CONFIG_HOME", configHome->string());
        return environment;
    }

    // Plays the one cartridge with the loop started in the folder, then leaves; the emulator's log line.
    std::string PlayOnce(const std::vector<std::string>& typed, const Environment& environment,
                         const fs::path& folder) const {
        if (!TmuxSession::Available()) return "(tmux is not installed)";
        std::vector<std::string> command = {(BuildDirectory / "cartgo").string()};
        command.insert(command.end(), typed.begin(), typed.end());
        TmuxOptions options;
        options.Directory = folder;
        options.Environment = environment;
        std::string line = PlayTheOneCartridge(command, options, dir / "log");
        fs::remove(dir / "log");
        return line;
    }

    // cartgo started without a terminal: its exit status, and what it wrote to standard error.
    std::pair<int, std::string> RunWithoutTerminal(const Environment& environment,
                                                   const std::vector<std::string>& typed = {},
                                                   const fs::path& cartgo = BuildDirectory / "cartgo") const {
        std::string command =
            "cd '" + elsewhere.string() + "' && " + WithinCommandLimit() + "env -i PATH=/usr/bin:/bin";
        for (const auto& [name, value] : environment)
            command.append(" '").append(name).append("=").append(value).append("'");
        command.append(" '").append(cartgo.string()).append("'");
        for (const std::string& word : typed)
            command.append(" '").append(word).append("'");
        command.append(" </dev/null >/dev/null 2>'").append((dir / "err").string()).append("'");
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("err")};
    }

    // cartgo started in a terminal of its own, its errors written to a file: its exit status and errors.
    std::pair<int, std::string> RunInTerminal(const Environment& environment,
                                              const std::vector<std::string>& typed,
                                              const fs::path& cartgo) const {
        if (!TmuxSession::Available()) return {-1, "(tmux is not installed)"};
        std::string command = "exec " + Quoted(cartgo);
        for (const std::string& word : typed)
            command += " " + Quoted(word);
        command += " 2> " + Quoted(dir / "err");
        TmuxOptions options;
        options.Directory = elsewhere;
        options.Environment = environment;
        options.Environment.emplace_back("PATH", "/usr/bin:/bin");
        TmuxSession session({"/bin/sh", "-c", command}, options);
        const std::optional<int> status = session.WaitForExit();
        return {status.value_or(-1), dir.Read("err")};
    }

    TempDir dir;
    fs::path home = dir / "home";
    fs::path elsewhere = dir / "elsewhere";
    const std::string configuration =
        "# the emulator and the cartridges for every run\n"
        "-Emu:\"" +
        (dir / "my emus" / "configured").string() +
        "\"  # mine\n"
        "   # -RomDir:/nowhere\n"
        "'-RomDir:" +
        (dir / "Game Boy").string() + "'\n";
};

// The folder of the file as XDG_CONFIG_HOME gives it, or ~/.config when it is unset or empty.
TEST_F(ConfigurationTest, TheConfiguredEmulatorAndFolderAreUsedWithoutTypingThem) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* What;
        std::optional<fs::path> ConfigHome;
        fs::path Folder;
    };
    const std::vector<Case> cases = {
        {"XDG_CONFIG_HOME", dir / "xdg", dir / "xdg"},
        {"XDG_CONFIG_HOME unset", std::nullopt, home / ".config"},
        {"XDG_CONFIG_HOME empty", fs::path(), home / ".config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        dir.Write((c.Folder / "cartavo" / "cartgo.conf").string(), configuration);
        EXPECT_EQ(PlayOnce({}, UserEnvironment(c.ConfigHome), elsewhere),
                  "run " + (dir / "my emus" / "configured").string() + " [" +
                      (dir / "Game Boy" / "tetris.gb").string() + "] <TETRIS> #configured");
        fs::remove_all(c.Folder / "cartavo");
    }
}

// -Color in the file, before the values, reaches the menu behind them: a folder of Color cartridges alone
// is listed, and the one chosen is played.
TEST_F(ConfigurationTest, TheColorFlagMayBeConfigured) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir.Write("Color Boy/Link's Awakening DX.gbc", CartridgeImage({"ZELDA", 0x01, 0x33, 0x80, "01"}));
    dir.Write("home/.config/cartavo/cartgo.conf", "-Color\n-Emu:\"" +
                                                      (dir / "my emus" / "configured").string() +
                                                      "\"\n'-RomDir:" + (dir / "Color Boy").string() + "'\n");
    const std::string line = PlayOnce({}, UserEnvironment(std::nullopt), elsewhere);
    EXPECT_EQ(line.find("run " + (dir / "my emus" / "configured").string() + " [" +
                        (dir / "Color Boy" / "Link's Awakening DX.gbc").string() + "]"),
              0u)
        << line;
}

TEST_F(ConfigurationTest, ATypedEmulatorWinsOverTheConfiguredOne) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir.Write("home/.config/cartavo/cartgo.conf", configuration);
    std::string line =
        PlayOnce({"-Emu:" + (dir / "my emus" / "typed").string()}, UserEnvironment(std::nullopt), elsewhere);
    EXPECT_NE(line.find("<TETRIS> #typed"), std::string::npos) << line;
    // cartgo's own --hold is not the menu's (which would stop reading at it), and Esc ends without a wait.
    line = PlayOnce({"--hold", "-Emu:" + (dir / "my emus" / "typed").string()}, UserEnvironment(std::nullopt),
                    elsewhere);
    EXPECT_NE(line.find("<TETRIS> #typed"), std::string::npos) << line;
}

// The file as a shell user writes it: a blank quoted with a backslash, the home folder as "~/", which the
// menu takes from HOME.
TEST_F(ConfigurationTest, ABackslashQuotedFolderBelowTheHomeFolderIsPlayedFrom) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir.Write("home/Game Boy/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    const std::string emu = (dir / "my emus" / "configured").string();
    dir.Write("home/.config/cartavo/cartgo.conf", "\xEF\xBB\xBF-Emu:\"" + emu + "\"\n-RomDir:~/Game\\ Boy\n");
    const std::string line = PlayOnce({}, UserEnvironment(std::nullopt), elsewhere);
    EXPECT_EQ(line,
              "run " + emu + " [" + (home / "Game Boy" / "tetris.gb").string() + "] <TETRIS> #configured");
}

// cartgo and the menu given the same typed words choose alike: a flag typed before -Emu: ends the menu's
// search for a value, so the default emulator plays.
TEST_F(ConfigurationTest, TypedWordsChooseTheEmulatorAsTheyWouldForTheMenu) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Emulator(dir / "Game Boy" / "gb97.exe", "default");
    dir.Write("home/.config/cartavo/cartgo.conf", "-Resume\n");
    const std::string line =
        PlayOnce({"-X", "-Emu:NOPE.EXE"}, UserEnvironment(std::nullopt), dir / "Game Boy");
    EXPECT_EQ(line, "run gb97.exe [tetris.gb] <TETRIS> #default");
}

// No file: the default emulator of the current folder, as without any configuration.
TEST_F(ConfigurationTest, WithoutAFileTheDefaultEmulatorOfTheCurrentFolderPlays) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Emulator(dir / "Game Boy" / "gb97.exe", "default");
    fs::create_directories(dir / "xdg" / "cartavo");
    const std::string line = PlayOnce({}, UserEnvironment(dir / "xdg"), dir / "Game Boy");
    EXPECT_EQ(line, "run gb97.exe [tetris.gb] <TETRIS> #default");
}

// After the menu's error screen for a missing GB97.Exe, cartgo tells how to name an emulator.
TEST_F(ConfigurationTest, WithoutAnEmulatorTheErrorScreenIsFollowedByHowToNameOne) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Emulator(dir / "p" / "mgba", "on path");
    const char* path = std::getenv("PATH");
    Environment environment = UserEnvironment(std::nullopt);
    environment.emplace_back("PATH", (dir / "p").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    TmuxOptions options;
    options.Directory = dir / "Game Boy";
    options.Environment = environment;
    TmuxSession session({(BuildDirectory / "cartgo").string()}, options);
    EXPECT_EQ(session.WaitForExit(), 3) << session.Capture();
    ASSERT_TRUE(session.WaitForText("Emulators found:")) << session.Capture();
    const std::string screen = session.Capture();
    const std::size_t error = screen.find(MissingEmulator);
    const std::size_t hint =
        screen.find("cartgo: no emulator was named, and there is no GB97.Exe in this folder.");
    ASSERT_NE(error, std::string::npos) << screen;
    ASSERT_NE(hint, std::string::npos) << screen;
    EXPECT_LT(error, hint) << screen;
    EXPECT_NE(screen.find("cartgo -Emu:" + (dir / "p" / "mgba").string()), std::string::npos) << screen;
    // The pane wraps long lines: the file's name is looked for without them.
    std::string unwrapped = screen;
    std::erase(unwrapped, '\n');
    EXPECT_NE(unwrapped.find("configuration file " + (home / ".config/cartavo/cartgo.conf").string() + ":"),
              std::string::npos)
        << screen;

    // With --hold, as the desktop entry starts it, the terminal window stays until Enter.
    TmuxSession held({(BuildDirectory / "cartgo").string(), "--hold"}, options);
    ASSERT_TRUE(held.WaitForText("Press Enter to close this window.")) << held.Capture();
    EXPECT_NE(held.Capture().find("cartgo: no emulator was named"), std::string::npos) << held.Capture();
    held.TypeAhead({"Enter"});
    EXPECT_EQ(held.WaitForExit(), 3) << held.Capture();

    // A named emulator that is missing has a screen of its own, which says what to fix.
    TmuxSession named({(BuildDirectory / "cartgo").string(), "-Emu:/nowhere/mgba"}, options);
    EXPECT_EQ(named.WaitForExit(), 3) << named.Capture();
    EXPECT_TRUE(named.WaitForText("isn't found")) << named.Capture();
    EXPECT_EQ(named.Capture().find("cartgo: no emulator was named"), std::string::npos) << named.Capture();
}

// A value there names a program to run: a file that someone else could have written is not used.
TEST_F(ConfigurationTest, AFileOthersMayHaveWrittenIsNotUsed) {
    const fs::path file = home / ".config/cartavo/cartgo.conf";
    struct Case {
        const char* What;
        std::function<void()> Make;
        std::string Problem;
    };
    std::vector<Case> cases = {
        {"writable by others",
         [&] {
             dir.Write(file.string(), configuration);
             fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
         },
         "it may be changed by anyone (chmod o-w " + file.string() + ")"},
        {"a folder", [&] { fs::create_directories(file); },
         "it is not a regular file (put the words into a plain file there)"},
        {"a quote left open", [&] { dir.Write(file.string(), "-Emu:\"mgba\n"); },
         "line 1: a double quote is not closed on its line (close it there)"},
    };
    if (geteuid() == 0) {
        cases.push_back(
            {"another user's",
             [&] {
                 dir.Write(file.string(), configuration);
                 ASSERT_EQ(chown(file.c_str(), Nobody, Nobody), 0);
             },
             "it belongs to nobody (user id 65534), not to you (put a file of your own in its place)"});
        // Root's own group has no other member; nogroup is not root's.
        cases.push_back({"writable by a group that is not the user's own",
                         [&] {
                             dir.Write(file.string(), configuration);
                             ASSERT_EQ(chown(file.c_str(), 0, Nobody), 0);
                             fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
                         },
                         "it may be changed by the group nogroup (chmod g-w " + file.string() + ")"});
        // Root reads anything: a file it cannot read is shown as a user sees it.
    } else {
        cases.push_back({"unreadable",
                         [&] {
                             dir.Write(file.string(), configuration);
                             fs::permissions(file, fs::perms::owner_read, fs::perm_options::remove);
                         },
                         "it cannot be read: Permission denied (chmod u+r " + file.string() + ")"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Make();
        const auto [status, errors] = RunWithoutTerminal(UserEnvironment(std::nullopt));
        EXPECT_EQ(status, 126);
        EXPECT_EQ(errors, "cartgo: " + file.string() + ": " + c.Problem + "; nothing was started\n");
        EXPECT_FALSE(dir.Exists("log")) << "no program ran";
        fs::remove_all(file);
    }
}

// The words the menu is given, as a stand-in menu beside a copy of cartgo and its loop file records them.
TEST_F(ConfigurationTest, TheMenuGetsTheTypedWordsInTheirOrderAndTheConfiguredOnesUpToNine) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(BuildDirectory / "cartgo", bin / "cartgo");
    fs::copy_file(BuildDirectory / "CARTGO.BAT", bin / "CARTGO.BAT");
    fs::copy_file(StandIn, bin / "cartsel");
    const fs::path file = home / ".config/cartavo/cartgo.conf";
    dir.Write(file.string(), "-Emu:mgba -RomDir:/roms\n");
    struct Case {
        const char* What;
        std::vector<std::string> Typed;
        std::string Menu;
        std::string Warning;
    };
    const std::vector<Case> cases = {
        {"nothing typed", {}, " [-Emu:mgba] [-RomDir:/roms]", ""},
        {"a typed parameter in another spelling", {"/emu:typed"}, " [-RomDir:/roms] [/emu:typed]", ""},
        {"a typed flag before a typed value stays before it",
         {"-X", "-Emu:NOPE.EXE"},
         " [-RomDir:/roms] [-X] [-Emu:NOPE.EXE]",
         ""},
        {"before a typed word that is no parameter",
         {"-X", "stray", "-Emu:late"},
         " [-Emu:mgba] [-RomDir:/roms] [-X] [stray] [-Emu:late]",
         ""},
        {"eight typed",
         {"-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8"},
         " [-Emu:mgba] [-1] [-2] [-3] [-4] [-5] [-6] [-7] [-8]",
         "cartgo: only nine words reach the menu; left out from " + file.string() + ": -RomDir:/roms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto [status, errors] = RunInTerminal(UserEnvironment(std::nullopt), c.Typed, bin / "cartgo");
        EXPECT_EQ(status, 2);
        EXPECT_EQ(errors, c.Warning);
        EXPECT_EQ(dir.Exists("log") ? dir.Read("log") : "",
                  "run " + (bin / "cartsel").string() + c.Menu + "\n");
        fs::remove(dir / "log");
    }
}

}  // namespace
