// tools/install-deps.sh for a user who is neither root nor may use sudo: it cannot install, so it says
// what root must run, whole, and fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path Script = CARTAVO_INSTALL_DEPS;
const std::string SetPriv = "/usr/bin/setpriv";
constexpr int Nobody = 65534;

TEST(InstallDepsTest, WithoutRootAndSudoTheWholeCommandForRootIsShown) {
    if (geteuid() == 0 && !fs::exists(SetPriv)) GTEST_SKIP() << "as root, setpriv is needed to run as nobody";
    TempDir dir;
    // A search path with the little the script needs, no sudo, and a package database that has nothing.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"bash", "id", "grep", "sed"}) {
        for (const char* folder : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(std::string(folder) + tool)) {
                fs::create_symlink(std::string(folder) + tool, bin / tool);
                break;
            }
        }
    }
    dir.Write("bin/dpkg-query", "#!/bin/sh\nexit 1\n");
    fs::permissions(bin / "dpkg-query", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(bin, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // A copy that nobody may read: the source tree may lie in a folder only its owner enters.
    const fs::path script = dir / "install-deps.sh";
    fs::copy_file(Script, script);
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    struct Case {
        const char* Needs;
        std::string Packages;
    };
    const Case cases[] = {
        {"", "g++ cmake make pkg-config libncurses-dev"},
        {"demo package", "g++ cmake make pkg-config libncurses-dev dpkg-dev lintian desktop-file-utils"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Needs);
        std::string command = "env -i PATH='" + bin.string() + "' ";
        if (geteuid() == 0)
            command += SetPriv + " --reuid=" + std::to_string(Nobody) + " --regid=" + std::to_string(Nobody) +
                       " --clear-groups ";
        command += '\'';
        command += script.string();
        command += "' ";
        command += c.Needs;
        command += " >/dev/null 2>'";
        command += (dir / "err").string();
        command += '\'';
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(dir.Read("err"),
                  "install-deps.sh: not root and no sudo; as root, run:\n"
                  "    apt-get update\n"
                  "    apt-get install --no-install-recommends " +
                      c.Packages +
                      "\n"
                      "then run this script again.\n");
    }
}

}  // namespace
