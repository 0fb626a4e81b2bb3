// Cartridge images as a console takes them: the header rules it checks before it starts one, checked here
// by their own arithmetic, and a real emulator (mgba under Xvfb) that must not refuse a demo cartridge.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The boot logo as documented for the hardware: the console's boot program compares these 48 bytes at
// 0104h and locks up on any difference.
const std::string BootLogo =
    "\xCE\xED\x66\x66\xCC\x0D\x00\x0B\x03\x73\x00\x83\x00\x0C\x00\x0D"
    "\x00\x08\x11\x1F\x88\x89\x00\x0E\xDC\xCC\x6E\xE6\xDD\xDD\xD9\x99"
    "\xBB\xBB\x67\x63\x6E\x0E\xEC\xCC\xDD\xDC\x99\x9F\xBB\xB9\x33\x3E"s;

std::uint8_t Byte(const std::string& image, std::size_t offset) {
    return static_cast<std::uint8_t>(image.at(offset));
}

// The header checks of a console and of emulators, each from its own rule, for one image.
void ExpectBootableHeader(const std::string& image) {
    ASSERT_EQ(image.size(), 32u * 1024u);
    EXPECT_EQ(image.substr(0x104, 48), BootLogo);
    // The boot program: x = 0; for each byte of 0134h..014Ch: x = x - byte - 1; the low byte must be
    // the one at 014Dh.
    int x = 0;
    for (std::size_t offset = 0x134; offset <= 0x14C; ++offset)
        x = x - Byte(image, offset) - 1;
    EXPECT_EQ(Byte(image, 0x14D), static_cast<std::uint8_t>(x & 0xFF));
    // The global checksum: the sum of every byte but its own two, high byte first.
    unsigned long sum = 0;
    for (std::size_t offset = 0; offset < image.size(); ++offset)
        if (offset != 0x14E && offset != 0x14F) sum += Byte(image, offset);
    EXPECT_EQ(Byte(image, 0x14E) * 256u + Byte(image, 0x14F), sum % 65536);
    EXPECT_EQ(Byte(image, 0x147), 0x00) << "ROM only, no mapper";
    EXPECT_EQ(Byte(image, 0x148), 0x00) << "32 KiB of ROM";
    EXPECT_EQ(Byte(image, 0x149), 0x00) << "no cartridge RAM";
    // The entry point jumps over the header to code of its own.
    EXPECT_EQ(Byte(image, 0x100), 0x00);
    EXPECT_EQ(Byte(image, 0x101), 0xC3);
    const unsigned target = Byte(image, 0x102) + 256u * Byte(image, 0x103);
    EXPECT_GE(target, 0x150u);
    EXPECT_LT(target, image.size());
    EXPECT_NE(Byte(image, target), 0x00) << "code at the jump's target";
}

TEST(CartridgeImageTest, EveryTitleGivesAHeaderAConsoleAccepts) {
    const std::vector<CartridgeHeader> headers = {
        {"", 0x00, 0x00},
        {"QUARRY", 0x01, 0x33},
        {"SIXTEEN LETTERS!", 0x00, 0x01},
        {"CUT AFTER SIXTEEN BYTES", 0x01, 0xB6},
        {"A\0B\x07\x0D\xFF\x80 lower"s, 0xFE, 0xBA},
    };
    for (const CartridgeHeader& header : headers) {
        SCOPED_TRACE(header.Title);
        const std::string image = CartridgeImage(header);
        ExpectBootableHeader(image);
        // The fields the menu reads stand where it reads them.
        std::string title = header.Title.substr(0, 16);
        title.resize(16, '\0');
        EXPECT_EQ(image.substr(0x134, 16), title);
        EXPECT_EQ(Byte(image, 0x14A), header.Destination);
        EXPECT_EQ(Byte(image, 0x14B), header.Licensee);
    }
}

struct ColorImageCase {
    CartridgeHeader Header;
    std::string Title;        // bytes 0x134-0x143
    std::string NewLicensee;  // bytes 0x144-0x145
};

// The Color flag takes the title's last byte and the new licensee code the two bytes behind it; the
// header stays one a console accepts.
TEST(CartridgeImageTest, ColorFlagsAndNewLicenseeCodesStandWhereTheHeaderHasThem) {
    const std::vector<ColorImageCase> cases = {
        {{"POKEMON YELLOW", 0x01, 0x33, 0x80, "01"}, "POKEMON YELLOW\0\x80"s, "01"},
        {{"SIXTEEN LETTERS!", 0x01, 0x33, 0xC0, "A4"}, "SIXTEEN LETTERS\xC0", "A4"},
        {{"NO FLAG", 0x01, 0x33, 0x00, "9"}, "NO FLAG"s + std::string(9, '\0'), "9\0"s},
        {{"CUT CODE", 0x00, 0x33, 0x80, "31X"}, "CUT CODE"s + std::string(7, '\0') + "\x80", "31"},
    };
    for (const ColorImageCase& c : cases) {
        SCOPED_TRACE(c.Header.Title);
        const std::string image = CartridgeImage(c.Header);
        ExpectBootableHeader(image);
        EXPECT_EQ(image.substr(0x134, 16), c.Title);
        EXPECT_EQ(image.substr(0x144, 2), c.NewLicensee);
        TempDir dir;
        WriteCartridge(dir / "x.gbc", c.Header);
        CartridgeHeader read;
        ASSERT_TRUE(ReadCartridgeHeader(dir / "x.gbc", read));
        EXPECT_EQ(read.Title, c.Title);
        EXPECT_EQ(read.NewLicensee, c.NewLicensee);
    }
}

TEST(CartridgeImageTest, OtherLengthsCutOrPadTheSameImage) {
    const CartridgeHeader header{"QUARRY", 0x01, 0x33};
    const std::string full = CartridgeImage(header);
    for (std::size_t length :
         {std::size_t{0}, std::size_t{0x14B}, std::size_t{0x150}, std::size_t{64} * 1024}) {
        SCOPED_TRACE(length);
        const std::string image = CartridgeImage(header, length);
        ASSERT_EQ(image.size(), length);
        EXPECT_EQ(image.substr(0, std::min(length, full.size())),
                  full.substr(0, std::min(length, full.size())));
        if (length > full.size()) {
            EXPECT_EQ(image.substr(full.size()), std::string(length - full.size(), '\0'));
        }
    }
}

// Runs a program with its output in a file; the process id, or nothing when it could not be started.
std::optional<pid_t> Spawn(const std::vector<std::string>& command, const fs::path& output,
                           const std::vector<std::string>& environment = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return std::nullopt;
    return pid;
}

// The exit status once the process has ended within the time, or nothing while it still runs.
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds time) {
    std::optional<int> ended;
    Eventually(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) ended = status;
            return ended.has_value();
        },
        time);
    return ended;
}

// Fills the directory with the demo cartridges as tools/demo.sh does; false when make-demo failed.
bool MakeDemo(const fs::path& directory) {
    std::string command = "'" CARTAVO_MAKE_DEMO "' '";
    command.append(directory.string()).append("' > /dev/null");
    return std::system(command.c_str()) == 0;
}

void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

constexpr const char* Mgba = "/usr/games/mgba";
constexpr const char* Xvfb = "/usr/bin/Xvfb";

// An X server of its own on a free display, which it names once it takes connections.
class VirtualDisplay {
   public:
    explicit VirtualDisplay(const fs::path& directory) {
        const fs::path number = directory / "display";
        // -displayfd writes the display's number to the descriptor when the server is ready.
        const std::optional<pid_t> pid =
            Spawn({Xvfb, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, number);
        if (!pid) return;
        pid_ = *pid;
        Eventually([&] {
            const std::string text = ReadWholeFile(number);
            if (text.find('\n') != std::string::npos) {
                name_.assign(1, ':').append(text, 0, text.find('\n'));
                return true;
            }
            if (WaitForEnd(pid_, std::chrono::milliseconds(0))) {
                pid_ = 0;
                return true;
            }
            return false;
        });
    }
    ~VirtualDisplay() {
        if (pid_ != 0) Stop(pid_);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":n", or "" when the server did not come up.
    const std::string& Name() const { return name_; }

   private:
    pid_t pid_ = 0;
    std::string name_;
};

TEST(CartridgeImageTest, ARealEmulatorRunsADemoCartridge) {
    if (access(Mgba, X_OK) != 0) GTEST_SKIP() << Mgba << " is not installed (Debian package mgba-sdl)";
    if (access(Xvfb, X_OK) != 0) GTEST_SKIP() << Xvfb << " is not installed (Debian package xvfb)";
    TempDir dir;
    const fs::path demo = dir / "demo";
    ASSERT_TRUE(MakeDemo(demo));
    const fs::path cartridge = demo / "Moonlit Castle Adventure.gb";
    ASSERT_TRUE(fs::exists(cartridge));
    ExpectBootableHeader(ReadWholeFile(cartridge));

    VirtualDisplay display(dir.Path());
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start: " << ReadWholeFile(dir / "display");
    const fs::path output = dir / "mgba.log";
    const std::optional<pid_t> mgba =
        Spawn({Mgba, cartridge.string()}, output, {"DISPLAY=" + display.Name(), "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(mgba.has_value());
    // An emulator that refuses a cartridge says so and ends at once; one that runs it goes on.
    const std::optional<int> ended = WaitForEnd(*mgba, std::chrono::seconds(2));
    if (!ended) Stop(*mgba);
    const std::string log = ReadWholeFile(output);
    EXPECT_FALSE(ended.has_value()) << "mgba ended with status " << ended.value_or(0) << ":\n" << log;
    EXPECT_EQ(log.find("Could not run game"), std::string::npos) << log;
}

// Every cartridge of the demo folder keeps the header rules, whatever its title.
TEST(CartridgeImageTest, EveryDemoCartridgeBoots) {
    TempDir dir;
    const fs::path demo = dir / "demo";
    ASSERT_TRUE(MakeDemo(demo));
    int cartridges = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(demo)) {
        if (entry.path().extension() != ".gb" && entry.path().extension() != ".GB") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ExpectBootableHeader(ReadWholeFile(entry.path()));
        ++cartridges;
    }
    EXPECT_GT(cartridges, 10);
}

// make-demo's own words: a help switch prints the usage and makes nothing, an unknown switch is refused
// rather than taken for a folder's name, and a folder whose name begins with "-" is reached through "./".
TEST(MakeDemoTest, TakesOneFolderAndRefusesSwitchesItDoesNotKnow) {
    struct Case {
        const char* Words;
        int Status;
        const char* Output;  // the start of what it prints on standard output and error
    };
    const Case cases[] = {
        {"--help", 0, "usage: make-demo FOLDER\n"},
        {"-h", 0, "usage: make-demo FOLDER\n"},
        {"--folder", 2, "make-demo: unknown option '--folder'"},
        {"", 2, "usage: make-demo FOLDER\n"},
        {"one two", 2, "usage: make-demo FOLDER\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Words);
        TempDir dir;
        dir.Write("output", "");
        // Run inside the empty folder, where a word taken for a folder's name would make one.
        const std::string command = "cd " + Quoted(dir.Path()) + " && " + Quoted(CARTAVO_MAKE_DEMO) + " " +
                                    test.Words + " >output 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), test.Status);
        const std::string text = dir.Read("output");
        EXPECT_EQ(text.rfind(test.Output, 0), 0U) << text;
        EXPECT_EQ(SortedNames(dir.Path()), std::vector<std::string>{"output"}) << "something was made";
    }

    TempDir dir;
    const std::string command =
        "cd " + Quoted(dir.Path()) + " && " + Quoted(CARTAVO_MAKE_DEMO) + " ./-demo >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / "-demo" / "GB97.Exe"));
}

}  // namespace
