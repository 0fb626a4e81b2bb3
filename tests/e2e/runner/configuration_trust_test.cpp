// cartgo's configuration file as users and an attacker meet it: the real cartgo, run as users of the
// test's own, with a stand-in menu that records the words it was given, and the real menu in a terminal
// where a game is played. Accounts are made only as root, named after the test's process, and removed
// at its end.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

extern char** environ;

namespace {

const std::string SetPriv = "/usr/bin/setpriv";
const std::string UserAdd = "/usr/sbin/useradd";
const std::string UserDel = "/usr/sbin/userdel";
const std::string UserMod = "/usr/sbin/usermod";
const std::string GroupAdd = "/usr/sbin/groupadd";
const std::string GroupDel = "/usr/sbin/groupdel";

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Users and groups of this test alone, named after its process, removed when it ends, also after a
// failure.
class Accounts {
   public:
    static std::optional<std::string> Missing() {
        if (geteuid() != 0) return "making users needs root";
        for (const std::string& tool : {SetPriv, UserAdd, UserDel, UserMod, GroupAdd, GroupDel})
            if (!fs::exists(tool)) return tool + " is not installed";
        return std::nullopt;
    }
    Accounts() = default;
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;
    ~Accounts() {
        for (const std::string& user : users_)
            Shell(std::string(UserDel).append(" ").append(user).append(" > /dev/null 2>&1"));
        for (const std::string& group : groups_)
            Shell(std::string(GroupDel).append(" ").append(group).append(" > /dev/null 2>&1"));
    }

    std::string Name(const std::string& tag) const { return "c25" + tag + std::to_string(getpid()); }

    // A user with a private group of the same name, as Debian's useradd makes one; `options` such as -m.
    uid_t AddUser(const std::string& tag, const fs::path& home, const std::string& options = "-M") {
        const std::string name = Name(tag);
        users_.push_back(name);
        // userdel leaves a private group alone when it is not empty: it is removed here too.
        groups_.push_back(name);
        EXPECT_EQ(Shell(UserAdd + " " + options + " -U -d " + Quoted(home.string()) + " -s /bin/sh " + name),
                  0);
        const struct passwd* entry = getpwnam(name.c_str());
        return entry != nullptr ? entry->pw_uid : 0;
    }
    gid_t PrivateGroup(const std::string& tag) const {
        const struct passwd* entry = getpwnam(Name(tag).c_str());
        return entry != nullptr ? entry->pw_gid : 0;
    }
    // A group of its own, with these users listed as members.
    gid_t AddGroup(const std::string& tag, const std::vector<std::string>& members) {
        const std::string name = Name(tag);
        groups_.push_back(name);
        EXPECT_EQ(Shell(GroupAdd + " " + name), 0);
        for (const std::string& member : members)
            EXPECT_EQ(
                Shell(std::string(UserMod).append(" -a -G ").append(name).append(" ").append(Name(member))),
                0);
        const struct group* entry = getgrnam(name.c_str());
        return entry != nullptr ? entry->gr_gid : 0;
    }

   private:
    std::vector<std::string> users_;
    std::vector<std::string> groups_;
};

void Own(const fs::path& path, uid_t user, gid_t group) {
    ASSERT_EQ(lchown(path.c_str(), user, group), 0) << path;
}

void Mode(const fs::path& path, unsigned mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The stand-in with a tag after its last byte, so that the test tells by content which one ran.
void Program(const fs::path& path, const std::string& tag) {
    fs::create_directories(path.parent_path());
    fs::copy_file(StandIn, path, fs::copy_options::overwrite_existing);
    std::ofstream(path, std::ios::app | std::ios::binary) << "\n#tag:" << tag << "\n";
    Mode(path, 0755);
}

struct Outcome {
    int Status = -1;
    std::string Errors;
    std::string Menu;  // the stand-in menu's line: how it was started; "" when it was not
};

class ConfigurationTrust : public ::testing::Test {
   protected:
    void SetUp() override {
        // Every user of the test goes through the test's folder.
        Mode(dir.Path(), 0755);
        fs::create_directories(bin);
        fs::copy_file(BuildDirectory / "cartgo", bin / "cartgo");
        fs::copy_file(BuildDirectory / "CARTGO.BAT", bin / "CARTGO.BAT");
        fs::copy_file(StandIn, bin / "cartsel");
        fs::create_directories(out);
        Mode(out, 01777);
    }

    // cartgo with the stand-in menu, as the user (nothing: as the test itself) in the folder, with this
    // home and, when given, XDG_CONFIG_HOME.
    Outcome Run(std::optional<uid_t> user, const fs::path& home, const std::optional<fs::path>& configHome,
                const std::vector<std::string>& typed = {}, const fs::path& folder = "/") const {
        fs::remove(out / "log");
        fs::remove(out / "err");
        std::string command = "cd " + Quoted(folder.string()) + " && exec ";
        if (user) {
            const std::string id = std::to_string(*user);
            command += SetPriv + " --reuid=" + id + " --regid=" + std::to_string(getpwuid(*user)->pw_gid) +
                       " --init-groups -- ";
        }
        command += "env -i PATH=/usr/bin:/bin HOME=" + Quoted(home.string()) +
                   " RUNNER_LOG=" + Quoted((out / "log").string());
        if (configHome) command += " XDG_CONFIG_HOME=" + Quoted(configHome->string());
        command += " " + Quoted((bin / "cartgo").string());
        for (const std::string& word : typed)
            command += " " + Quoted(word);
        // cartgo needs a terminal on its input and output; nothing reads what it writes there, and its few
        // bytes fit the terminal's buffer.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* side =
            terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0 ? ptsname(terminal) : nullptr;
        const std::string sideName = side != nullptr ? side : "/dev/null";
        command +=
            " < " + Quoted(sideName) + " > " + Quoted(sideName) + " 2> " + Quoted((out / "err").string());
        Outcome outcome;
        outcome.Status = Shell(command);
        if (terminal >= 0) close(terminal);
        outcome.Errors = dir.Exists("out/err") ? dir.Read("out/err") : "";
        const std::string log = dir.Exists("out/log") ? dir.Read("out/log") : "";
        outcome.Menu = log.substr(0, log.find('\n'));
        return outcome;
    }

    std::string MenuStarted(const std::string& words) const {
        return "run " + (bin / "cartsel").string() + words;
    }

    static std::string Refused(const fs::path& file, const std::string& reason) {
        return "cartgo: " + file.string() + ": " + reason + "; nothing was started\n";
    }

    TempDir dir;
    fs::path bin = dir / "bin";
    fs::path out = dir / "out";
};

// Which files, owners, modes, groups, links and folders make the file used, and what cartgo says of the
// others: a word in the file names a program to run, so no one but the user and root may have chosen it.
TEST_F(ConfigurationTrust, OnlyAFileNoOneElseCanHaveWrittenOrPlacedIsUsed) {
    if (const auto missing = Accounts::Missing()) GTEST_SKIP() << *missing;
    Accounts accounts;
    const fs::path home = dir / "me";
    const fs::path otherHome = dir / "other";
    const uid_t me = accounts.AddUser("me", home);
    const uid_t other = accounts.AddUser("ot", otherHome);
    const gid_t mine = accounts.PrivateGroup("me");
    const gid_t shared = accounts.AddGroup("sh", {"me", "ot"});
    const gid_t empty = accounts.AddGroup("em", {});
    ASSERT_TRUE(me != 0 && other != 0 && mine != 0 && shared != 0 && empty != 0);
    const std::string otherName = accounts.Name("ot");
    const std::string otherOwner = otherName + " (user id " + std::to_string(other) + ")";
    const fs::path config = home / ".config";
    const fs::path file = config / "cartavo" / "cartgo.conf";
    const fs::path sticky = dir / "sticky";
    const fs::path open = dir / "open";
    const std::string words = "-Emu:/opt/mine\n";
    const std::string used = MenuStarted(" [-Emu:/opt/mine]");
    const std::string none = MenuStarted("");

    // A folder of the user's, 0755, with a file of the user's, 0644.
    const auto plain = [&](const fs::path& at, const fs::path& below) {
        dir.Write(at.string(), words);
        for (fs::path folder = at.parent_path(); folder != below; folder = folder.parent_path()) {
            Own(folder, me, mine);
            Mode(folder, 0755);
        }
        Own(at, me, mine);
        Mode(at, 0644);
    };
    struct Case {
        const char* What;
        std::function<void()> Make;
        std::string Expected;  // the menu's line when the file is used (or missing), else cartgo's message
        fs::path Home = {};
        std::optional<fs::path> ConfigHome = std::nullopt;
    };
    std::vector<Case> cases = {
        {"the user's own, 0644", [&] { plain(file, dir.Path()); }, used},
        {"Debian's umask 0002: 0664 and 0775 with the private group",
         [&] {
             plain(file, dir.Path());
             for (const fs::path& path : {file.parent_path(), config, home})
                 Mode(path, 0775);
             Mode(file, 0664);
         },
         used},
        {"group-writable, the group has another member",
         [&] {
             plain(file, dir.Path());
             Own(file, me, shared);
             Mode(file, 0664);
         },
         Refused(file, "it may be changed by the group " + accounts.Name("sh") + " (chmod g-w " +
                           file.string() + ")")},
        {"group-writable, a group without members",
         [&] {
             plain(file, dir.Path());
             Own(file, me, empty);
             Mode(file, 0620);
         },
         Refused(file, "it may be changed by the group " + accounts.Name("em") + " (chmod g-w " +
                           file.string() + ")")},
        {"writable by anyone",
         [&] {
             plain(file, dir.Path());
             Mode(file, 0646);
         },
         Refused(file, "it may be changed by anyone (chmod o-w " + file.string() + ")")},
        {"another user's file",
         [&] {
             plain(file, dir.Path());
             Own(file, other, shared);
         },
         Refused(file, "it belongs to " + otherOwner + ", not to you (put a file of your own in its place)")},
        {"root's file, 0444, as /proc/PID/cmdline is",
         [&] {
             plain(file, dir.Path());
             Own(file, 0, 0);
             Mode(file, 0444);
         },
         Refused(file, "it belongs to root (user id 0), not to you (put a file of your own in its place)")},
        {"a folder",
         [&] {
             plain(file, dir.Path());
             fs::remove(file);
             fs::create_directory(file);
         },
         Refused(file, "it is not a regular file (put the words into a plain file there)")},
        {"a named pipe, which is not waited on",
         [&] {
             plain(file, dir.Path());
             fs::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
             Own(file, me, mine);
         },
         Refused(file, "it is not a regular file (put the words into a plain file there)")},
        {"unreadable",
         [&] {
             plain(file, dir.Path());
             Mode(file, 0200);
         },
         Refused(file, "it cannot be read: Permission denied (chmod u+r " + file.string() + ")")},
        {"its folder is another user's",
         [&] {
             plain(file, dir.Path());
             Own(file.parent_path(), other, other);
         },
         Refused(file, "the folder " + file.parent_path().string() + " on its way belongs to " + otherOwner +
                           ", who may put another file there (keep the file in folders of your own)")},
        {"a folder above is the user's, writable by anyone",
         [&] {
             plain(file, dir.Path());
             Mode(config, 0777);
         },
         Refused(file, "the folder " + config.string() + " on its way may be changed by anyone (chmod o-w " +
                           config.string() + ")")},
        {"the home folder is writable by a shared group",
         [&] {
             plain(file, dir.Path());
             Own(home, me, shared);
             Mode(home, 0775);
         },
         Refused(file, "the folder " + home.string() + " on its way may be changed by the group " +
                           accounts.Name("sh") + " (chmod g-w " + home.string() + ")")},
        {"a dotfile manager's link to a file of the user's",
         [&] {
             plain(home / "dotfiles" / "cartgo.conf", dir.Path());
             plain(file, dir.Path());
             fs::remove(file);
             fs::create_symlink(home / "dotfiles" / "cartgo.conf", file);
             Own(file, me, mine);
         },
         used},
        {"a link to the user's file in another user's folder",
         [&] {
             plain(otherHome / "files" / "cartgo.conf", dir.Path());
             Own(otherHome, other, other);
             plain(file, dir.Path());
             fs::remove(file);
             fs::create_symlink(otherHome / "files" / "cartgo.conf", file);
         },
         Refused(file, "the folder " + otherHome.string() + " on its way belongs to " + otherOwner +
                           ", who may put another file there (keep the file in folders of your own)")},
        {"a link to a link that lies in another user's folder",
         [&] {
             plain(home / "real.conf", dir.Path());
             fs::create_directories(otherHome / "links");
             fs::create_symlink(home / "real.conf", otherHome / "links" / "cartgo.conf");
             Own(otherHome / "links", other, other);
             Mode(otherHome, 0755);
             plain(file, dir.Path());
             fs::remove(file);
             fs::create_symlink("../../../other/links/cartgo.conf", file);
         },
         Refused(file, "the folder " + otherHome.string() + " on its way belongs to " + otherOwner +
                           ", who may put another file there (keep the file in folders of your own)")},
        {"XDG_CONFIG_HOME in a sticky folder anyone may write, its folder the user's",
         [&] { plain(sticky / "cartavo" / "cartgo.conf", sticky); }, used, home, sticky},
        {"XDG_CONFIG_HOME in a sticky folder, its folder planted by another user",
         [&] {
             plain(sticky / "cartavo" / "cartgo.conf", sticky);
             Own(sticky / "cartavo", other, other);
         },
         Refused(sticky / "cartavo" / "cartgo.conf",
                 "the folder " + (sticky / "cartavo").string() + " on its way belongs to " + otherOwner +
                     ", who may put another file there (keep the file in folders of your own)"),
         home, sticky},
        {"XDG_CONFIG_HOME in a sticky folder, its folder a link planted by another user",
         [&] {
             plain(home / "elsewhere" / "cartgo.conf", dir.Path());
             fs::create_symlink(home / "elsewhere", sticky / "cartavo");
             Own(sticky / "cartavo", other, other);
         },
         Refused(sticky / "cartavo" / "cartgo.conf",
                 "the link " + (sticky / "cartavo").string() + " on its way belongs to " + otherOwner +
                     ", who may point it elsewhere (keep the file in folders of your own)"),
         home, sticky},
        {"XDG_CONFIG_HOME in root's folder that anyone may write, not sticky",
         [&] { plain(open / "cartavo" / "cartgo.conf", open); },
         Refused(
             open / "cartavo" / "cartgo.conf",
             "the folder " + open.string() +
                 " on its way may be changed by anyone (keep the file in folders that only you and root may "
                 "change)"),
         home, open},
        {"a home folder the user may not enter: no file",
         [&] {
             plain(otherHome / ".config/cartavo/cartgo.conf", dir.Path());
             Own(otherHome, other, other);
             Mode(otherHome, 0700);
         },
         none, otherHome, std::nullopt},
        {"no file", [] {}, none},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const fs::path& path : {home, otherHome, sticky, open}) {
            fs::remove_all(path);
            fs::create_directories(path);
        }
        Own(home, me, mine);
        Own(otherHome, other, other);
        Mode(otherHome, 0700);
        Mode(sticky, 01777);
        Mode(open, 0777);
        c.Make();
        if (c.Home.empty()) c.Home = home;
        const Outcome outcome = Run(me, c.Home, c.ConfigHome);
        if (c.Expected.starts_with("cartgo: ")) {
            EXPECT_EQ(outcome.Status, 126);
            EXPECT_EQ(outcome.Errors, c.Expected);
            EXPECT_EQ(outcome.Menu, "") << "nothing was started";
        } else {
            EXPECT_EQ(outcome.Status, 2) << outcome.Errors;
            EXPECT_EQ(outcome.Errors, "");
            EXPECT_EQ(outcome.Menu, c.Expected);
        }
    }
}

// The attack: XDG_CONFIG_HOME in a folder anyone may write, where another user links cartavo/cartgo.conf
// to the arguments of a process of theirs that turned core dumps off (root's file, 0444, its text
// "-Emu:/their/program").
TEST_F(ConfigurationTrust, ALinkToAnotherUsersProcessArgumentsStartsNothingOfTheirs) {
    if (const auto missing = Accounts::Missing()) GTEST_SKIP() << *missing;
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    Accounts accounts;
    const uid_t me = accounts.AddUser("vi", dir / "victim");
    const uid_t other = accounts.AddUser("at", dir / "attacker");
    ASSERT_TRUE(me != 0 && other != 0);
    fs::create_directories(dir / "victim");
    Own(dir / "victim", me, accounts.PrivateGroup("vi"));
    const fs::path theirs = dir / "attacker" / "program";
    Program(theirs, "theirs");
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    Mode(shared, 01777);

    // Their process: its first argument their word, core dumps off, so /proc gives its files to root.
    const std::string script = "import ctypes, time; ctypes.CDLL(None).prctl(4, 0, 0, 0, 0); time.sleep(60)";
    const std::string id = std::to_string(other);
    std::vector<std::string> words = {SetPriv,
                                      "--reuid=" + id,
                                      "--regid=" + id,
                                      "--clear-groups",
                                      "--",
                                      "/bin/bash",
                                      "-c",
                                      "exec -a \"$0\" /usr/bin/python3 -c \"$1\"",
                                      "-Emu:" + theirs.string(),
                                      script};
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t process = 0;
    ASSERT_EQ(posix_spawn(&process, SetPriv.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    struct Ender {
        pid_t Pid;
        ~Ender() {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    } ender{process};
    const fs::path arguments = "/proc/" + std::to_string(process) + "/cmdline";
    ASSERT_TRUE(Eventually([&] {
        struct stat status = {};
        std::ifstream text(arguments);
        std::string first;
        std::getline(text, first, '\0');
        return first == "-Emu:" + theirs.string() && stat(arguments.c_str(), &status) == 0 &&
               status.st_uid == 0;
    })) << "their process did not get ready";

    fs::create_directories(shared / "cartavo");
    fs::create_symlink(arguments, shared / "cartavo" / "cartgo.conf");
    Own(shared / "cartavo", other, other);
    Own(shared / "cartavo" / "cartgo.conf", other, other);
    const fs::path file = shared / "cartavo" / "cartgo.conf";
    const std::string otherOwner = accounts.Name("at") + " (user id " + id + ")";
    Outcome outcome = Run(me, dir / "victim", shared);
    EXPECT_EQ(outcome.Status, 126);
    EXPECT_EQ(
        outcome.Errors,
        Refused(file, "the folder " + (shared / "cartavo").string() + " on its way belongs to " + otherOwner +
                          ", who may put another file there (keep the file in folders of "
                          "your own)"));
    EXPECT_EQ(outcome.Menu, "");

    // The same file linked by the victim themselves, in a folder of theirs: the folder of the process is
    // still the other user's.
    const fs::path own = dir / "victim" / "conf";
    fs::create_directories(own / "cartavo");
    fs::create_symlink(arguments, own / "cartavo" / "cartgo.conf");
    for (const fs::path& path : {own, own / "cartavo", own / "cartavo" / "cartgo.conf"})
        Own(path, me, accounts.PrivateGroup("vi"));
    outcome = Run(me, dir / "victim", own);
    EXPECT_EQ(outcome.Status, 126);
    EXPECT_EQ(
        outcome.Errors,
        Refused(own / "cartavo" / "cartgo.conf",
                "the folder " + arguments.parent_path().string() + " on its way belongs to " + otherOwner +
                    ", who may put another file there (keep the file in folders of your own)"));
    EXPECT_EQ(outcome.Menu, "");
}

// What the file holds: the words of the menu's parameters, as a shell would split them, and nothing
// else.
TEST_F(ConfigurationTrust, TheWordsOfTheFileAreReadAsAShellReadsThemAndNothingElseIsTaken) {
    const fs::path home = dir / "home";
    const fs::path file = home / ".config/cartavo/cartgo.conf";
    struct Case {
        const char* What;
        std::string Text;
        std::string Expected;  // the menu's words, or cartgo's reason
    };
    const std::string kib64(std::size_t{64} * 1024, '#');
    const std::vector<Case> cases = {
        {"a byte order mark", "\xEF\xBB\xBF-Emu:/opt/mine\r\n-RomDir:/r\r\n",
         " [-Emu:/opt/mine] [-RomDir:/r]"},
        {"backslashes as a shell reads them", "-RomDir:~/Game\\ Boy -Emu:\"/opt/a \\\"b\\\" \\\\ \\c\"",
         " [-RomDir:~/Game Boy] [-Emu:/opt/a \"b\" \\ \\c]"},
        {"a line joined to the next", "-Emu:/opt/\\\nmine", " [-Emu:/opt/mine]"},
        {"a quoted # begins no comment", "-Emu:/opt/mine \\#-Resume",
         "line 1: '#-Resume' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color (remove "
         "it)"},
        {"either prefix, any case",
         "/emu:/opt/mine /RESUME -romdir:", " [/emu:/opt/mine] [-romdir:] [/RESUME]"},
        {"64 KiB", "-Resume\n" + kib64.substr(8), " [-Resume]"},
        {"one byte more than 64 KiB", "-Resume\n" + kib64.substr(7),
         "it is larger than 64 KiB, far more than the menu's parameters (keep only them in it)"},
        {"a NUL byte", std::string("-Emu:/opt/mine\n-RomDir:/r\0x", 27),
         "line 2: it holds a NUL byte (save it as plain text)"},
        {"--help", "-Emu:/opt/mine\n\n--help\n",
         "line 3: '--help' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color (remove it)"},
        {"a help switch", "/? -Emu:/opt/mine",
         "line 1: '/?' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color (remove it)"},
        {"-CreateBatch", "# every run\n-CreateBatch",
         "line 2: '-CreateBatch' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color "
         "(remove it)"},
        {"-Emu without its colon", "-Emu /opt/mine",
         "line 1: '-Emu' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color (remove it)"},
        {"a word that is no parameter", "-Emu:/opt/mine\n  mgba",
         "line 2: 'mgba' is none of the menu's parameters -Emu:, -RomDir:, -Resume and -Color (remove it)"},
        {"a quote left open", "-Emu:/opt/mine\n-RomDir:'/r\n",
         "line 2: a single quote is not closed on its line (close it there)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        dir.Write(file.string(), c.Text);
        const Outcome outcome = Run(std::nullopt, home, std::nullopt);
        if (c.Expected.starts_with(" [")) {
            EXPECT_EQ(outcome.Status, 2) << outcome.Errors;
            EXPECT_EQ(outcome.Menu, MenuStarted(c.Expected));
        } else {
            EXPECT_EQ(outcome.Status, 126);
            EXPECT_EQ(outcome.Errors, Refused(file, c.Expected));
            EXPECT_EQ(outcome.Menu, "");
        }
    }
}

// A file of gigabytes, here a sparse one, is refused at once, without memory taken for it.
TEST_F(ConfigurationTrust, AHugeFileIsRefusedAtOnceWithLittleMemory) {
    const fs::path file = dir / "home/.config/cartavo/cartgo.conf";
    dir.Write(file.string(), "-Emu:/opt/mine\n");
    fs::resize_file(file, std::uintmax_t{2} * 1024 * 1024 * 1024);
    const std::string home = "HOME=" + (dir / "home").string();
    const std::string log = "RUNNER_LOG=" + (out / "log").string();
    std::vector<std::string> words = {(bin / "cartgo").string()};
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", home, log};
    std::vector<char*> argv;
    std::vector<char*> envp;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    envp.reserve(environment.size() + 1);
    for (std::string& word : environment)
        envp.push_back(word.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (out / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage = {};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 126);
    EXPECT_LT(took, std::chrono::seconds(1));
    constexpr long MostKib = 64L * 1024;
    EXPECT_LT(usage.ru_maxrss, MostKib) << "kilobytes at most";
    EXPECT_EQ(
        dir.Read("out/err"),
        Refused(file,
                "it is larger than 64 KiB, far more than the menu's parameters (keep only them in it)"));
    EXPECT_FALSE(dir.Exists("out/log"));
}

// ---- In a terminal, with the real menu ---------------------------------------------------------------

class PlayedAs : public ConfigurationTrust {
   protected:
    // Plays the one cartridge of the folder as the user, then leaves; the emulator's log line.
    std::string PlayOnce(uid_t user, const fs::path& home, const fs::path& folder, const std::string& path,
                         const std::vector<std::string>& typed = {}) const {
        fs::remove(out / "log");
        const std::string id = std::to_string(user);
        std::vector<std::string> command = {SetPriv,
                                            "--reuid=" + id,
                                            "--regid=" + std::to_string(getpwuid(user)->pw_gid),
                                            "--init-groups",
                                            "--",
                                            "env",
                                            "HOME=" + home.string(),
                                            "PATH=" + path,
                                            "RUNNER_LOG=" + (out / "log").string(),
                                            "RUNNER_TITLES=1",
                                            (BuildDirectory / "cartgo").string()};
        command.insert(command.end(), typed.begin(), typed.end());
        TmuxOptions options;
        options.Directory = folder;
        return PlayTheOneCartridge(command, options, out / "log");
    }
};

// The attack: in a shared cartridge folder another user left an executable named like the user's
// emulator. A name without a folder is looked for on PATH alone, by the menu and by the launch.
TEST_F(PlayedAs, AProgramPlantedInTheCartridgeFolderIsNeverRun) {
    if (const auto missing = Accounts::Missing()) GTEST_SKIP() << *missing;
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Accounts accounts;
    const fs::path home = dir / "me";
    const uid_t me = accounts.AddUser("pm", home);
    const uid_t other = accounts.AddUser("po", dir / "other");
    ASSERT_TRUE(me != 0 && other != 0);
    fs::create_directories(home);
    Own(home, me, accounts.PrivateGroup("pm"));
    const fs::path roms = dir / "shared roms";
    dir.Write((roms / "tetris.gb").string(), CartridgeImage({"TETRIS", 0x00, 0x00}));
    Mode(roms, 01777);
    Program(roms / "logemu", "planted");
    Own(roms / "logemu", other, other);
    Program(dir / "mybin" / "logemu", "real");
    const std::string path = (dir / "mybin").string() + ":/usr/bin:/bin";

    EXPECT_EQ(PlayOnce(me, home, roms, path, {"-Emu:logemu"}),
              "run " + (dir / "mybin" / "logemu").string() + " [tetris.gb] <TETRIS> #real");
    const fs::path file = home / ".config/cartavo/cartgo.conf";
    dir.Write(file.string(), "# mine\n-Emu:logemu\n");
    for (const fs::path& made : {home / ".config", file.parent_path(), file})
        Own(made, me, accounts.PrivateGroup("pm"));
    EXPECT_EQ(PlayOnce(me, home, roms, path),
              "run " + (dir / "mybin" / "logemu").string() + " [tetris.gb] <TETRIS> #real");

    // Not on PATH: the menu's error screen, and below it which word named it and where it was looked for.
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "configured");
        fs::remove(out / "log");
        std::vector<std::string> command = {SetPriv,
                                            "--reuid=" + std::to_string(me),
                                            "--regid=" + std::to_string(accounts.PrivateGroup("pm")),
                                            "--init-groups",
                                            "--",
                                            "env",
                                            "HOME=" + home.string(),
                                            "PATH=/usr/bin:/bin",
                                            "RUNNER_LOG=" + (out / "log").string(),
                                            (BuildDirectory / "cartgo").string()};
        if (typed) command.push_back("-Emu:logemu");
        TmuxOptions options;
        options.Directory = roms;
        TmuxSession session(command, options);
        EXPECT_EQ(session.WaitForExit(), 3) << session.Capture();
        ASSERT_TRUE(session.WaitForText("names it")) << session.Capture();
        std::string screen = session.Capture();
        const std::size_t fatal = screen.find("The emulator specified after the 'Emu'-parameter isn't found");
        std::erase(screen, '\n');
        const std::string word = typed ? "(typed)" : "(line 2 of " + file.string() + ")";
        const std::size_t note =
            screen.find("cartgo: -Emu:logemu " + word +
                        " names no folder, so it is looked for on PATH only, and none of "
                        "/usr/bin:/bin holds it");
        EXPECT_NE(fatal, std::string::npos) << screen;
        EXPECT_NE(note, std::string::npos) << screen;
        EXPECT_NE(
            screen.find("cartgo: the logemu in the current folder is not run, as anyone may have put it "
                        "there; -Emu:./logemu names it"),
            std::string::npos)
            << screen;
        EXPECT_FALSE(dir.Exists("out/log")) << dir.Read("out/log");
    }
}

// A new user of Debian 13 (umask 0002, a private group) writes the example with echo and plays.
TEST_F(PlayedAs, AFreshUserWritingTheExampleWithEchoGetsTheirEmulator) {
    if (const auto missing = Accounts::Missing()) GTEST_SKIP() << *missing;
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    Accounts accounts;
    const fs::path home = dir / "fresh";
    const uid_t me = accounts.AddUser("fr", home, "-m");
    ASSERT_NE(me, 0U);
    const fs::path emulator = dir / "emus" / "mgba";
    Program(emulator, "mine");
    dir.Write("cartridges/tetris.gb", CartridgeImage({"TETRIS", 0x00, 0x00}));
    Mode(dir / "cartridges", 0755);
    const std::string setup = "umask 0002 && mkdir -p ~/.config/cartavo ~/roms && cp " +
                              Quoted((dir / "cartridges" / "tetris.gb").string()) +
                              " ~/roms/ && echo '-Emu:" + emulator.string() +
                              "' > ~/.config/cartavo/cartgo.conf";
    ASSERT_EQ(Shell(SetPriv + " --reuid=" + std::to_string(me) +
                    " --regid=" + std::to_string(accounts.PrivateGroup("fr")) +
                    " --init-groups -- env HOME=" + Quoted(home.string()) + " /bin/sh -c " + Quoted(setup)),
              0);
    struct stat status = {};
    ASSERT_EQ(stat((home / ".config/cartavo/cartgo.conf").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664U);
    EXPECT_EQ(status.st_gid, accounts.PrivateGroup("fr"));
    EXPECT_EQ(PlayOnce(me, home, home / "roms", "/usr/bin:/bin"),
              "run " + emulator.string() + " [tetris.gb] <TETRIS> #mine");
}

}  // namespace
