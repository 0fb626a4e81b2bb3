// The Debian package from `cpack -G DEB`, unpacked into a folder of its own with dpkg-deb and run from
// there on a demo folder, as a user would after installing it; what Debian's tools say of it (apt's
// Depends, lintian, desktop-file-validate); and its manual pages, which must format without a warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const fs::path ManualDirectory = CARTAVO_MAN_DIR;
const fs::path SourceDirectory = CARTAVO_SOURCE_DIR;
constexpr const char* ManualPages[] = {"cartsel.1", "cartgo.1"};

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

// The lines of a text.
// The .deb that cpack wrote into the folder; empty when there is none.
fs::path BuiltPackage(const fs::path& folder) {
    std::error_code missing;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing))
        if (entry.path().extension() == ".deb") return entry.path();
    return {};
}

class PackageTest : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!Installed("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed: no Debian package to test";
        // Without it cpack refuses to make the package (its Depends would have no versions).
        if (!Installed("dpkg-shlibdeps"))
            GTEST_SKIP()
                << "dpkg-shlibdeps is not installed (tools/install-deps.sh package installs dpkg-dev)";
        package = BuiltPackage(CARTAVO_PACKAGE_DIR);
        if (package.empty()) {
            // Run by hand, without ctest's package_build: a package of its own.
            std::string build = Quoted(CARTAVO_CPACK);
            build.append(" -G DEB --config ")
                .append(Quoted(BuildDirectory / "CPackConfig.cmake"))
                .append(" -B ")
                .append(Quoted(dir / "out"))
                .append(" >")
                .append(Quoted(dir / "cpack.log"))
                .append(" 2>&1");
            ASSERT_EQ(Shell(build), 0) << dir.Read("cpack.log");
            package = BuiltPackage(dir / "out");
            ASSERT_FALSE(package.empty()) << dir.Read("cpack.log");
        }
        std::string unpack = "dpkg-deb -x ";
        unpack.append(Quoted(package)).append(" ").append(Quoted(root));
        ASSERT_EQ(Shell(unpack), 0);
    }

    // What a shell command wrote to its standard output, and its exit status.
    std::pair<int, std::string> Output(const std::string& command) const {
        const int status = Shell(command + " >" + Quoted(dir / "output") + " 2>&1");
        return {status, dir.Read("output")};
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

TEST_F(PackageTest, HoldsTheProgramsBesideTheirLoopFileWithCartgoAmongTheGames) {
    EXPECT_EQ(Field("Package"), "cartavo\n");
    EXPECT_EQ(Field("Version"), CARTAVO_VERSION "-1\n");
    EXPECT_EQ(Field("Section"), "games\n");
    const fs::path programs = root / "usr/lib/cartavo";
    EXPECT_EQ(SortedNames(programs), (std::vector<std::string>{"CARTGO.BAT", "cartgo", "cartsel"}));
    // The loop file the build wrote, so that the menu's CRC-32 check passes.
    EXPECT_EQ(ReadWholeFile(programs / "CARTGO.BAT"), ReadWholeFile(BuildDirectory / "CARTGO.BAT"));
    EXPECT_FALSE(fs::exists(root / "usr/bin"));
    EXPECT_EQ(SortedNames(root / "usr/games"), std::vector<std::string>{"cartgo"});
    ASSERT_TRUE(fs::is_symlink(root / "usr/games/cartgo"));
    EXPECT_EQ(fs::read_symlink(root / "usr/games/cartgo"), "../lib/cartavo/cartgo");
    // Compressed as Debian wants them: no name and no time stamp in the gzip header.
    for (const char* page : ManualPages) {
        SCOPED_TRACE(page);
        const fs::path compressed = root / "usr/share/man/man1" / (std::string(page) + ".gz");
        const auto [status, text] = Output("gzip -dc " + Quoted(compressed));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(text, ReadWholeFile(ManualDirectory / page));
        const std::string header = ReadWholeFile(compressed).substr(0, 8);
        ASSERT_EQ(header.size(), 8U);
        EXPECT_EQ(header[3] & 0x08, 0) << "a file name in the gzip header";
        EXPECT_EQ(header.substr(4, 4), std::string(4, '\0')) << "a time stamp in the gzip header";
    }
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/doc/cartavo/copyright"));
    EXPECT_EQ(ReadWholeFile(root / "usr/share/lintian/overrides/cartavo"),
              ReadWholeFile(SourceDirectory / "packaging/lintian-overrides"));
    // The shipped menu reads no test hook from the environment: the key-wait notice is the tests' own.
    for (const char* program : {"cartsel", "cartgo"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(ReadWholeFile(programs / program).find("CARTAVO_KEY_NOTICE"), std::string::npos);
    }
    const auto [status, changelog] =
        Output("gzip -dc " + Quoted(root / "usr/share/doc/cartavo/changelog.Debian.gz"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(changelog.rfind("cartavo (" CARTAVO_VERSION "-1) ", 0), 0U) << changelog;
}

// Each library with the lowest version that has what the programs use, so that apt refuses the package on
// a release whose libraries are too old, instead of installing a program that cannot start.
TEST_F(PackageTest, DependsNamesEachLibraryWithAVersionAndTheDescriptionFitsEightyColumns) {
    const std::string depends = Field("Depends");
    EXPECT_NE(depends.find("libc6 (>= "), std::string::npos) << depends;
    EXPECT_NE(depends.find("libstdc++6 (>= "), std::string::npos) << depends;
    EXPECT_NE(depends.find("libncursesw6 (>= "), std::string::npos) << depends;
    std::string rest = depends.substr(0, depends.find_last_not_of('\n') + 1);
    const std::regex versioned(R"(^[a-z0-9.+-]+ \((>=|=) [0-9][^)]*\)$)");
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t comma = rest.find(", ", start);
        const std::string item =
            rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The sanitizer build's runtimes come without version information; no such package is given out.
        const bool sanitizerRuntime = item.rfind("libasan", 0) == 0 || item.rfind("libubsan", 0) == 0;
        if (!(CARTAVO_SANITIZED && sanitizerRuntime)) {
            EXPECT_TRUE(std::regex_match(item, versioned)) << item << " in " << depends;
        }
        if (comma == std::string::npos) break;
        start = comma + 2;
    }

    // The description within 80 columns, the summary not repeated as its first line.
    const std::string description = Field("Description");
    ASSERT_FALSE(description.empty());
    const std::vector<std::string> lines = Lines(description);
    ASSERT_GT(lines.size(), 1U) << description;
    EXPECT_NE(lines[1], " " + lines[0]) << "the summary again as the first line";
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 80U) << line;
}

// Debian's checker, with its default profile: no error and no warning. The spelling of the fixed screen
// texts, which are the PC program's own ("allready", "currupted"), is information only and stays.
TEST_F(PackageTest, LintianFindsNoErrorAndNoWarning) {
    if (!Installed("lintian")) GTEST_SKIP() << "lintian is not installed (tools/install-deps.sh package)";
    // Its own temporary files go into the test's folder: lintian leaves one behind.
    fs::create_directories(dir / "lintian");
    const auto [status, report] = Output("TMPDIR=" + Quoted(dir / "lintian") + " lintian " + Quoted(package));
    for (const std::string& line : Lines(report)) {
        EXPECT_NE(line.rfind("E: ", 0), 0U) << line;
        EXPECT_NE(line.rfind("W: ", 0), 0U) << line;
    }
    EXPECT_EQ(status, 0) << report;
}

TEST_F(PackageTest, TheDesktopEntryIsValidAndStartsTheCommandInATerminal) {
    const fs::path entry = root / "usr/share/applications/cartavo.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    const std::string text = ReadWholeFile(entry);
    EXPECT_NE(text.find("\nTerminal=true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=cartgo --hold\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCategories=Game;"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=cartavo\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_regular_file(root / "usr/share/icons/hicolor/scalable/apps/cartavo.svg"));
    if (!Installed("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed (tools/install-deps.sh package)";
    const auto [status, report] = Output("desktop-file-validate " + Quoted(entry));
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "");
}

// Debian's hardening, as lintian and hardening-check look for it in the programs.
TEST_F(PackageTest, TheProgramsAreHardened) {
    if (!CARTAVO_HARDENED)
        GTEST_SKIP() << "built without the hardening flags (a sanitizer build, or CARTAVO_HARDENING off)";
    if (!Installed("readelf")) GTEST_SKIP() << "readelf is not installed";
    for (const char* program : {"cartgo", "cartsel"}) {
        SCOPED_TRACE(program);
        const fs::path file = root / "usr/lib/cartavo" / program;
        const auto [headerStatus, header] = Output("readelf -h " + Quoted(file));
        EXPECT_NE(header.find("DYN ("), std::string::npos) << "not position-independent:\n" << header;
        const auto [dynamicStatus, dynamic] = Output("readelf -dW " + Quoted(file));
        EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
        const auto [segmentStatus, segments] = Output("readelf -lW " + Quoted(file));
        EXPECT_NE(segments.find("GNU_RELRO"), std::string::npos) << segments;
        const auto [symbolStatus, symbols] = Output("readelf --dyn-syms -W " + Quoted(file));
        EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos) << "no stack protector";
        EXPECT_NE(symbols.find("_chk@"), std::string::npos) << "no fortified function";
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
    TmuxSession session({(root / "usr/games/cartgo").string()}, options);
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
    EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
    EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());
    EXPECT_EQ(SortedNames(root / "usr/lib/cartavo"), programs) << "nothing written beside the programs";
    EXPECT_TRUE(fs::exists(demo / "TmpBatch.Bat"));
}

// A plain install to a prefix (a user's ~/.local) holds what runs and its documents, and nothing of what
// Debian's tools alone read, such as lintian's overrides.
TEST(InstallTest, AnInstallToAPrefixHoldsNothingThatOnlyThePackageNeeds) {
    TempDir dir;
    const fs::path prefix = dir / "prefix";
    const std::string install = Quoted(CARTAVO_CMAKE) + " --install " + Quoted(BuildDirectory) +
                                " --prefix " + Quoted(prefix) + " >" + Quoted(dir / "install.log") + " 2>&1";
    ASSERT_EQ(Shell(install), 0) << dir.Read("install.log");
    std::vector<std::string> installed;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory() || entry.is_symlink())
            installed.push_back(entry.path().lexically_relative(prefix).string());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(installed, (std::vector<std::string>{
                             "bin/cartgo",
                             "lib/cartavo/CARTGO.BAT",
                             "lib/cartavo/cartgo",
                             "lib/cartavo/cartsel",
                             "share/applications/cartavo.desktop",
                             "share/doc/cartavo/copyright",
                             "share/icons/hicolor/scalable/apps/cartavo.svg",
                             "share/man/man1/cartgo.1",
                             "share/man/man1/cartsel.1",
                         }));
}

// Without dpkg-shlibdeps cpack says why it makes no package, and that reason ends its report: no failed
// compression after it, and no package. cpack looks in the system's folders too, whatever PATH says, so the
// program is hidden under an empty file in a mount namespace of the test's own, which ends with cpack.
TEST(InstallTest, WithoutDpkgShlibdepsCpackStopsWithItsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding dpkg-shlibdeps from cpack needs root (a mount of its own)";
    if (!Installed("unshare")) GTEST_SKIP() << "unshare is not installed (util-linux)";
    if (!Installed("dpkg-shlibdeps")) GTEST_SKIP() << "dpkg-shlibdeps is not installed: nothing to hide";
    // In a chroot the root is no mount point, and its propagation cannot be made private: a bind mount
    // there could reach the machine's own dpkg-shlibdeps, so the test does not run at all.
    if (Shell("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "a mount namespace of its own cannot be made private here (a chroot?)";
    TempDir dir;
    dir.Write("hidden", "");
    const std::string build =
        "unshare --mount --propagation private sh -c " +
        Quoted("mount --bind " + Quoted(dir / "hidden") +
               " \"$(realpath \"$(command -v dpkg-shlibdeps)\")\" && exec " + Quoted(CARTAVO_CPACK) +
               " -G DEB --config " + Quoted(BuildDirectory / "CPackConfig.cmake") + " -B " +
               Quoted(dir / "out")) +
        " >" + Quoted(dir / "cpack.log") + " 2>&1";
    EXPECT_EQ(Shell(build), 1);
    const std::string log = dir.Read("cpack.log");
    EXPECT_NE(log.find("cpack: dpkg-shlibdeps is not installed"), std::string::npos) << log;
    for (const char* misleading : {"Problem compressing", "Error when generating package", "Install project"})
        EXPECT_EQ(log.find(misleading), std::string::npos) << misleading << " in\n" << log;
    EXPECT_TRUE(BuiltPackage(dir / "out").empty()) << log;
    EXPECT_TRUE(Installed("dpkg-shlibdeps")) << "hidden outside the test's mount namespace too";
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
