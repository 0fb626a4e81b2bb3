// The Debian package from `cpack -G DEB`, unpacked into a folder of its own with dpkg-deb and run from
// there on a demo folder, as a user would after installing it; and its manual pages, which must format
// without a warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const fs::path ManualDirectory = CARTAVO_MAN_DIR;
constexpr const char* ManualPages[] = {"cartsel.1", "cartgo.1"};

std::string Quoted(const fs::path& path) {
    std::string quoted = "'";
    quoted.append(path.string()).append("'");
    return quoted;
}

// Runs a shell command; its exit status, or -1 when it did not end normally.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed(const char* program) {
    std::string command = "command -v ";
    command.append(program).append(" >/dev/null 2>&1");
    return Shell(command) == 0;
}

// The text between the n-th and the next "│" of a list row, blanks around it removed.
std::string Column(const std::string& row, int n) {
    static const std::string Bar = "\u2502";
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = row.find(Bar, start);
        if (start == std::string::npos) return "";
        start += Bar.size();
    }
    std::string text = row.substr(start, row.find(Bar, start) - start);
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class PackageTest : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!Installed("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed: no Debian package to test";
        std::string build = Quoted(CARTAVO_CPACK);
        build.append(" -G DEB --config ")
            .append(Quoted(BuildDirectory / "CPackConfig.cmake"))
            .append(" -B ")
            .append(Quoted(dir / "out"))
            .append(" >")
            .append(Quoted(dir / "cpack.log"))
            .append(" 2>&1");
        ASSERT_EQ(Shell(build), 0) << dir.Read("cpack.log");
        for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out"))
            if (entry.path().extension() == ".deb") package = entry.path();
        ASSERT_FALSE(package.empty()) << dir.Read("cpack.log");
        std::string unpack = "dpkg-deb -x ";
        unpack.append(Quoted(package)).append(" ").append(Quoted(root));
        ASSERT_EQ(Shell(unpack), 0);
    }

    std::string Field(const char* name) const {
        std::string command = "dpkg-deb -f ";
        command.append(Quoted(package)).append(" ").append(name).append(" >").append(Quoted(dir / "field"));
        return Shell(command) == 0 ? dir.Read("field") : "";
    }

    TempDir dir;
    fs::path root = dir / "root";
    fs::path package;
};

TEST_F(PackageTest, HoldsTheProgramsBesideTheirLoopFileWithCartgoOnPath) {
    EXPECT_EQ(Field("Package"), "cartavo\n");
    EXPECT_EQ(Field("Version"), CARTAVO_VERSION "\n");
    const fs::path programs = root / "usr/lib/cartavo";
    EXPECT_EQ(SortedNames(programs), (std::vector<std::string>{"CARTGO.BAT", "cartgo", "cartsel"}));
    // The loop file the build wrote, so that the menu's CRC-32 check passes.
    EXPECT_EQ(ReadWholeFile(programs / "CARTGO.BAT"), ReadWholeFile(BuildDirectory / "CARTGO.BAT"));
    EXPECT_EQ(SortedNames(root / "usr/bin"), std::vector<std::string>{"cartgo"});
    ASSERT_TRUE(fs::is_symlink(root / "usr/bin/cartgo"));
    EXPECT_EQ(fs::read_symlink(root / "usr/bin/cartgo"), "../lib/cartavo/cartgo");
    for (const char* page : ManualPages) {
        SCOPED_TRACE(page);
        EXPECT_EQ(ReadWholeFile(root / "usr/share/man/man1" / page), ReadWholeFile(ManualDirectory / page));
    }
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/doc/cartavo/copyright"));
    // The shipped menu reads no test hook from the environment: the key-wait notice is the tests' own.
    for (const char* program : {"cartsel", "cartgo"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(ReadWholeFile(programs / program).find("CARTAVO_KEY_NOTICE"), std::string::npos);
    }
}

TEST_F(PackageTest, TheUnpackedLoopPlaysADemoCartridgeAndEnds) {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    const fs::path demo = dir / "demo";
    ASSERT_EQ(Shell(Quoted(CARTAVO_MAKE_DEMO) + " " + Quoted(demo) + " >/dev/null"), 0);
    int cartridges = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(demo))
        cartridges += entry.path().extension() == ".gb" || entry.path().extension() == ".GB";
    const std::string counted = std::to_string(cartridges) + " cartridge-files read.";
    const std::vector<std::string> programs = SortedNames(root / "usr/lib/cartavo");
    // The menu built for the tests in the shipped one's place: it tells when it waits for a key, so that
    // no key is sent before it can be read.
    fs::copy_file(CARTAVO_TEST_CARTSEL, root / "usr/lib/cartavo/cartsel",
                  fs::copy_options::overwrite_existing);

    // Started through the link on PATH: cartgo finds CARTGO.BAT and cartsel through its real path.
    TmuxOptions options;
    options.Directory = demo;
    TmuxSession session({(root / "usr/bin/cartgo").string()}, options);
    ASSERT_TRUE(session.WaitForText(counted)) << session.Capture();
    // The title under the bar on the first list row, as the menu shows it.
    const std::string title = Column(session.Row(6), 1);
    ASSERT_FALSE(title.empty()) << session.Capture();
    session.SendKeys({"Enter"});
    // The stand-in emulator shows the title it read from the file it was given.
    ASSERT_TRUE(session.WaitForText("Press Enter to return to the menu.")) << session.Capture();
    const std::string screen = session.Capture();
    const std::size_t shown = screen.find("Title:");
    ASSERT_NE(shown, std::string::npos) << screen;
    std::string read = screen.substr(shown + 6, screen.find('\n', shown) - shown - 6);
    read.erase(0, read.find_first_not_of(' '));
    EXPECT_EQ(Upper(read), Upper(title)) << screen;
    // The stand-in is no menu: it gives no key-wait notice.
    session.TypeAhead({"Enter"});

    ASSERT_TRUE(session.WaitForText(counted)) << session.Capture();
    session.SendKeys({"Escape"});
    EXPECT_EQ(session.WaitForExit(), 2) << session.Capture();
    EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    EXPECT_EQ(SortedNames(root / "usr/lib/cartavo"), programs) << "nothing written beside the programs";
    EXPECT_TRUE(fs::exists(demo / "TmpBatch.Bat"));
}

// The pages as man shows them, through groff with all its warnings on (-ww), and through man itself.
TEST(ManualPageTest, PagesFormatWithoutAWarning) {
    const bool groff = Installed("groff");
    const bool man = Installed("man");
    if (!groff && !man) GTEST_SKIP() << "neither groff nor man is installed";
    TempDir dir;
    for (const char* page : ManualPages) {
        SCOPED_TRACE(page);
        const fs::path file = ManualDirectory / page;
        ASSERT_TRUE(fs::is_regular_file(file));
        if (groff) {
            EXPECT_EQ(Shell("groff -man -ww -z " + Quoted(file) + " 2>" + Quoted(dir / "groff.err")), 0);
            EXPECT_EQ(dir.Read("groff.err"), "");
        }
        if (man) {
            EXPECT_EQ(Shell("LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l " + Quoted(file) +
                            " >/dev/null 2>" + Quoted(dir / "man.err")),
                      0);
            EXPECT_EQ(dir.Read("man.err"), "");
        }
        // Every exit code and file of the programs is named.
        const std::string text = ReadWholeFile(file);
        for (const char* fact : {"EXIT STATUS", "ENVIRONMENT", "FILES", "CARTGO.BAT", "TmpBatch.Bat", "mgba",
                                 "\\-\\-help", "\\-\\-version", "PATH", "TERM", "HOME", "LC_ALL"}) {
            EXPECT_NE(text.find(fact), std::string::npos) << fact;
        }
    }
}

}  // namespace
