// --help and --version of the real program, as GNU programs give them: on standard output, exit code 0,
// before any check, so they work without a terminal and beside a missing CARTGO.BAT.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Request {
    const char* Word;
    const char* Begins;    // the first line
    const char* Contains;  // further down
};

TEST(InformationTest, HelpAndVersionGoToStandardOutputBeforeAnyCheck) {
    const Request requests[] = {
        {"--help", "Usage: cartsel [{-|/}Parameter{:Value}] ...\n", "  --version"},
        {"--version", "cartsel (Cartavo) " CARTAVO_VERSION "\n", ""},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.Word);
        TempDir dir;
        // A copy without CARTGO.BAT beside it, no terminal, no TERM: any check would end with 3.
        fs::create_directories(dir / "bin");
        fs::copy_file(CARTAVO_CARTSEL, dir / "bin" / "cartsel");
        std::string command = "cd '";
        command.append(dir.Path().string())
            .append("' && env -u TERM bin/cartsel ")
            .append(request.Word)
            .append(" extra-word </dev/null >out 2>err");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string out = dir.Read("out");
        EXPECT_EQ(out.substr(0, std::string(request.Begins).size()), request.Begins) << out;
        EXPECT_NE(out.find(request.Contains), std::string::npos) << out;
        EXPECT_EQ(dir.Read("err"), "");
        EXPECT_FALSE(dir.Exists("bin/CARTGO.BAT"));
        EXPECT_FALSE(dir.Exists("TmpBatch.Bat"));
    }
}

}  // namespace
