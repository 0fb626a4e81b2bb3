// A stand-in for the menu and the emulator in the runner's tests: records how it was started and exits
// with the code it is told.
//
// RUNNER_LOG      file that gets one line per start: "run PROGRAM [ARG] [ARG] ..."
// RUNNER_CODES    file of exit codes, one a line, taken one per start by the program named RUNNER_MENU
//                 (its file name, default "cartsel"); when none is left it exits with 2
// RUNNER_STATUS   exit code of every other program (default 0)
// RUNNER_SIGNAL   when set, every other program ends by that signal instead
// RUNNER_TTY      when set, each line also tells whether the terminal came in its normal modes: "{cooked}"
// RUNNER_TITLES   when set, each line also tells the title bytes of every argument that is a cartridge
//                 file, and the tag of the program's own file: "<TETRIS>" and "#tag" (see below)
// RUNNER_PAUSE    when set, every other program shows "stand-in playing" and waits for a signal (at most
//                 20 s); SIGUSR1 lets it go on as if it had ended by itself
// RUNNER_WRITES   file whose bytes the menu writes as TmpBatch.Bat in the current directory when it exits
//                 with 1, as the menu does (a new file put in place), and reports on the descriptor that
//                 CARTAVO_WRITTEN_FILES_FD names, when it is set
// RUNNER_AFTER    file that the menu then renames over TmpBatch.Bat, as another loop in the same folder
//                 or another user would put theirs there before the runner reads it
//
// No test starts the stand-ins more than a few dozen times into one log: a start past StartLimit is a
// loop that does not end (a fault in reading the exit codes, say). It tells so on standard error and in
// the log, and ends the runner that started it as a user would, with SIGTERM, so that the test fails in
// a second instead of running into ctest's timeout.
//
// A copy of this program can carry a tag after its last byte ("\n#tag:NAME\n"), so that a test can tell
// which copy ran by the file's content rather than by its name.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/files/files.h"

namespace {

constexpr std::streamoff TitleOffset = 0x134;
constexpr std::size_t TitleLength = 16;
constexpr std::string_view TagMark = "\n#tag:";
constexpr int StartLimit = 64;
constexpr int PastLimitStatus = 255;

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

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The title of a cartridge file the argument names, "" for anything else.
std::string Title(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.seekg(TitleOffset)) return "";
    std::string title(TitleLength, '\0');
    if (!in.read(title.data(), static_cast<std::streamsize>(title.size()))) return "";
    title.resize(title.find('\0') == std::string::npos ? title.size() : title.find('\0'));
    return " <" + title + ">";
}

// The tag appended to this copy of the program: the last line of the file, when it is one.
std::string OwnTag() {
    constexpr std::size_t LongestTag = 32;
    const std::string self = WholeFile("/proc/self/exe");
    const std::size_t mark = self.rfind(TagMark);
    if (mark == std::string::npos || self.back() != '\n') return "";
    const std::string tag = self.substr(mark + TagMark.size(), self.size() - 1 - mark - TagMark.size());
    if (tag.empty() || tag.size() > LongestTag ||
        tag.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        return "";
    return " #" + tag;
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

void GoOn(int /*signal*/) {}

// How many stand-ins this log has seen started, this one included.
int StartsInLog(const std::string& log) {
    std::ifstream in(log);
    int starts = 0;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("run ")) ++starts;
    return starts;
}

// The launch file written as the menu writes it, and reported to the runner that asked for it.
void WriteLaunchFile(const std::string& bytesFile) {
    const std::string bytes = WholeFile(bytesFile);
    std::ofstream("TmpBatch.Bat.new", std::ios::binary | std::ios::trunc) << bytes;
    std::rename("TmpBatch.Bat.new", "TmpBatch.Bat");
    const char* descriptor = std::getenv(WrittenFilesVariable);
    std::array<char, 4096> current{};
    if (descriptor == nullptr || getcwd(current.data(), current.size()) == nullptr) return;
    const std::string record = EncodeWrittenFile(std::string(current.data()) + "/TmpBatch.Bat", bytes);
    if (write(std::atoi(descriptor), record.data(), record.size()) < 0) std::perror("report");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string log = Environment("RUNNER_LOG", "");
    if (!log.empty()) {
        std::string line = "run " + std::string(argv[0]);
        for (int i = 1; i < argc; ++i)
            line += " [" + std::string(argv[i]) + "]";
        if (!Environment("RUNNER_TTY", "").empty()) line += TerminalModes();
        if (!Environment("RUNNER_TITLES", "").empty()) {
            for (int i = 1; i < argc; ++i)
                line += Title(argv[i]);
            line += OwnTag();
        }
        std::ofstream(log, std::ios::app) << line << '\n';
        if (StartsInLog(log) > StartLimit) {
            const std::string loop = "stand-in: started more than " + std::to_string(StartLimit) +
                                     " times: the loop does not end\n";
            std::ofstream(log, std::ios::app) << loop;
            if (write(STDERR_FILENO, loop.data(), loop.size()) < 0) return PastLimitStatus;
            kill(getppid(), SIGTERM);
            return PastLimitStatus;
        }
    }
    if (FileName(argv[0]) == Environment("RUNNER_MENU", "cartsel")) {
        const int code = NextCode(Environment("RUNNER_CODES", ""));
        const std::string writes = Environment("RUNNER_WRITES", "");
        if (code == 1 && !writes.empty()) {
            WriteLaunchFile(writes);
            const std::string after = Environment("RUNNER_AFTER", "");
            if (!after.empty()) std::rename(after.c_str(), "TmpBatch.Bat");
        }
        return code;
    }
    if (!Environment("RUNNER_PAUSE", "").empty()) {
        constexpr unsigned PauseLimit = 20;
        signal(SIGUSR1, GoOn);
        const std::string_view playing = "stand-in playing\n";
        if (write(STDOUT_FILENO, playing.data(), playing.size()) < 0) return 1;
        alarm(PauseLimit);
        pause();
    }
    const std::string signalNumber = Environment("RUNNER_SIGNAL", "");
    if (!signalNumber.empty()) {
        const int number = std::atoi(signalNumber.c_str());
        signal(number, SIG_DFL);
        kill(getpid(), number);
    }
    return std::atoi(Environment("RUNNER_STATUS", "0").c_str());
}
