// A stand-in for the menu and the emulator in the runner's tests: records how it was started and exits
// with the code it is told.
//
// RUNNER_LOG      file that gets one line per start: "run PROGRAM [ARG] [ARG] ..."
// RUNNER_CODES    file of exit codes, one a line, taken one per start by the program named RUNNER_MENU
//                 (its file name, default "cartsel"); when none is left it exits with 2
// RUNNER_STATUS   exit code of every other program (default 0)
// RUNNER_TTY      when set, each line also tells whether the terminal came in its normal modes: "{cooked}"
// RUNNER_PAUSE    when set, every other program waits for a signal (at most 20 s) before it exits
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TerminalModes() {
    termios modes{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &modes) != 0) return " {no terminal}";
    const bool cooked =
        (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0 && (modes.c_lflag & ISIG) != 0;
    return cooked ? " {cooked}" : " {raw}";
}

int NextCode(const std::string& codesFile) {
    std::ifstream in(codesFile);
    std::string first;
    if (!std::getline(in, first)) return 2;
    std::ostringstream rest;
    rest << in.rdbuf();
    in.close();
    std::ofstream(codesFile, std::ios::trunc) << rest.str();
    return std::atoi(first.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string log = Environment("RUNNER_LOG", "");
    if (!log.empty()) {
        std::string line = "run " + std::string(argv[0]);
        for (int i = 1; i < argc; ++i)
            line += " [" + std::string(argv[i]) + "]";
        if (!Environment("RUNNER_TTY", "").empty()) line += TerminalModes();
        std::ofstream(log, std::ios::app) << line << '\n';
    }
    if (FileName(argv[0]) == Environment("RUNNER_MENU", "cartsel")) {
        return NextCode(Environment("RUNNER_CODES", ""));
    }
    if (!Environment("RUNNER_PAUSE", "").empty()) {
        constexpr unsigned PauseLimit = 20;
        alarm(PauseLimit);
        pause();
    }
    return std::atoi(Environment("RUNNER_STATUS", "0").c_str());
}
