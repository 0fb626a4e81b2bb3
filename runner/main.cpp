// The host's entry point of cartgo: the loop batch file beside this executable, run with the user's words.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/batch_runner.h"

int main(int argc, char** argv) {
    char executable[PATH_MAX] = {};
    if (realpath("/proc/self/exe", executable) == nullptr && argc > 0 && argv[0] != nullptr) {
        if (realpath(argv[0], executable) == nullptr) executable[0] = '\0';
    }
    std::string directory(executable);
    const std::size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? std::string(".") : directory.substr(0, slash == 0 ? 1 : slash);

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const char* searchPath = std::getenv("PATH");
    return RunLoop(directory, arguments, searchPath != nullptr ? searchPath : "");
}
