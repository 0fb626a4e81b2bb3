// The host's entry point of cartgo: the loop batch file beside this executable, run with the user's words.
#include <cstdlib>
#include <string>
#include <vector>

#include "host/process.h"
#include "runner/batch_runner.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const char* searchPath = std::getenv("PATH");
    return RunCartgo(RunningExecutable(argc > 0 ? argv[0] : nullptr), arguments,
                     searchPath != nullptr ? searchPath : "");
}
