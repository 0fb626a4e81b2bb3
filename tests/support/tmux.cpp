// Private tmux sessions that run one program in a real 80x25 terminal for the end-to-end tests.
#include "tests/support/tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/support/test_support.h"

// Starts a command in a detached tmux session on a server of its own, types into it and reads back
// what its pane shows. The constructor writes a configuration and the wrapper script into a
// temporary directory and hands both to tmux through RunCommand, which also carries the later tmux
// calls. From then on news of the program comes by files: the wrapper leaves its process id, exit
// status and terminal modes, read by ReadState, and the program appends key-wait notices, counted
// by KeyWaits. The senders that wait compare that count with waitsSeen_, so a key goes out after a
// notice newer than the last send. The waits poll through Eventually, and the destructor stops the
// server before it removes the directory.
extern char** environ;

namespace {

// Records the terminal modes around the program, its process id (the inner shell execs the program,
// so its $$ is the program's) and its exit status; each file appears whole, by rename. The pane then
// stays alive and untouched, so what the program left on the terminal can be captured as it is.
constexpr const char* WrapperScript = R"(state="$1"; shift
stty -g > "$state/before.tmp" 2>/dev/null; mv "$state/before.tmp" "$state/before"
sh -c 'echo $$ > "$0/pid.tmp"; mv "$0/pid.tmp" "$0/pid"; exec "$@"' "$state" "$@"
status=$?
stty -g > "$state/after.tmp" 2>/dev/null; mv "$state/after.tmp" "$state/after"
echo "$status" > "$state/status.tmp"; mv "$state/status.tmp" "$state/status"
exec sleep 86400
)";

struct CommandResult {
    // Stays -1 when the program could not be started, a value no ended program gives.
    int Status = -1;
    std::string Output;
};

// Runs a program with its arguments (no shell) and collects its standard output.
CommandResult RunCommand(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes as
    // its standard output stays open across the exec.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    // One more than the words, for the null pointer that ends argv. The pointers borrow the
    // strings of arguments, which outlive the spawn.
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH and returns the error number itself instead of setting errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the reading starts: read reports the end only when no
    // write end is open, so the loop below would otherwise never finish.
    close(pipeEnds[1]);
    CommandResult result;
    if (spawned != 0) {
        close(pipeEnds[0]);
        return result;
    }
    char buffer[4096];
    // Reads to the end before waitpid, because a program that fills the pipe blocks until someone
    // reads and would never exit. An interrupted read is tried again; another error ends the
    // output with what has come so far.
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.Output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Folds a death by signal into one number as a shell does: exit 3 gives 3, SIGTERM (15) gives
    // 143.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Names the tmux socket. The process id separates test programs running at once, the atomic
// counter separates sessions within one of them, and the random part guards against a process id
// used again later: for example "cartavo-4711-0-52318".
std::string UniqueName() {
    static std::atomic<int> counter{0};
    std::random_device random;
    return "cartavo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 100000);
}

std::filesystem::path MakeStateDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cartavo-tmux-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. The directory
    // is open to its owner alone (0700) until the constructor widens it.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Cuts line ends and spaces from the end of the whole text, not of each line: "a \nb \n\n" becomes
// "a \nb".
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

// Walks the capture once with a running state that escapes change and each glyph copies, so
// colours carry on over line ends until another escape alters them. "\033[1;31mA\033[0mB" gives a
// bold A with foreground 1 and a B with the defaults.
PaneCells ParseEscapedCapture(std::string_view capture) {
    // Begins with one row, so rows.back() is valid before the first line end; an empty capture
    // gives one empty row.
    PaneCells rows(1);
    PaneCell state;
    std::size_t i = 0;
    while (i < capture.size()) {
        const char c = capture[i];
        if (c == '\n') {
            rows.emplace_back();
            ++i;
        } else if (c == '\033' && i + 1 < capture.size() && capture[i + 1] == '[') {
            // Finds the letter that ends the sequence, past its digits and separators. An 'm'
            // changes the state, the other letters are skipped, and a sequence cut off before its
            // letter ends the parse with the cells read so far.
            const std::size_t end = capture.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
            if (end == std::string_view::npos) break;
            if (capture[end] == 'm') {
                std::vector<int> codes;
                std::string number;
                for (char p : capture.substr(i + 2, end - i - 2)) {
                    if (p == ';' || p == ':') {
                        codes.push_back(number.empty() ? 0 : std::stoi(number));
                        number.clear();
                    } else {
                        number += p;
                    }
                }
                // The last parameter has no separator behind it and is added here: "1;31" yields 1
                // in the loop and 31 now. An empty parameter counts as 0, so "\033[m" resets just
                // as "\033[0m" does.
                codes.push_back(number.empty() ? 0 : std::stoi(number));
                for (std::size_t k = 0; k < codes.size(); ++k) {
                    const int code = codes[k];
                    if (code == 0) {
                        state = PaneCell{};
                    } else if (code == 1) {
                        state.Bold = true;
                    } else if (code == 22) {
                        state.Bold = false;
                    } else if (code == 4) {
                        state.Underline = true;
                    } else if (code == 24) {
                        state.Underline = false;
                    } else if (code == 7) {
                        state.Reverse = true;
                    } else if (code == 27) {
                        state.Reverse = false;
                    } else if (code >= 30 && code <= 37) {
                        state.Foreground = code - 30;
                    } else if (code >= 90 && code <= 97) {
                        // Bright colours follow the eight plain ones: 94 becomes 12, where 34
                        // becomes 4.
                        state.Foreground = code - 90 + 8;
                    } else if (code >= 40 && code <= 47) {
                        state.Background = code - 40;
                    } else if (code >= 100 && code <= 107) {
                        state.Background = code - 100 + 8;
                    } else if (code == 39) {
                        state.Foreground = -1;
                    } else if (code == 49) {
                        state.Background = -1;
                    } else if ((code == 38 || code == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                        (code == 38 ? state.Foreground : state.Background) = codes[k + 2];
                        // Steps over the 5 and the colour number so that they are not taken for
                        // codes themselves: in "38;5;1" the 1 would otherwise switch on bold.
                        k += 2;
                    }
                }
            }
            i = end + 1;
        } else {
            const std::size_t length = Utf8Length(static_cast<unsigned char>(c));
            PaneCell cell = state;
            // The glyph goes into the copy, so the running state never carries one. substr stops
            // at the end of the capture if the last character is cut short.
            cell.Glyph = std::string(capture.substr(i, length));
            rows.back().push_back(cell);
            i += length;
        }
    }
    return rows;
}

// Asks for the version alone, which needs no server; a tmux that cannot be started gives a status
// other than 0.
bool TmuxSession::Available() {
    return RunCommand({"tmux", "-V"}).Status == 0;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, const TmuxOptions& options)
    : socket_(UniqueName()), target_("cartavo"), stateDir_(MakeStateDir()) {
    {
        std::ofstream config(stateDir_ / "tmux.conf");
        config << "set -g status off\n"
               << "set -g remain-on-exit on\n"
               << "set -g default-terminal \"" << options.Term << "\"\n"
               << "set -g history-limit 100\n";
    }
    {
        std::ofstream wrapper(stateDir_ / "run.sh");
        wrapper << WrapperScript;
    }
    const char* path = std::getenv("PATH");
    std::vector<std::string> arguments = {"tmux",
                                          "-L",
                                          socket_,
                                          "-f",
                                          (stateDir_ / "tmux.conf").string(),
                                          "new-session",
                                          "-d",
                                          "-s",
                                          target_,
                                          "-x",
                                          std::to_string(options.Columns),
                                          "-y",
                                          std::to_string(options.Rows),
                                          "-c",
                                          options.Directory.string(),
                                          "env",
                                          "-i",
                                          "TERM=" + options.Term,
                                          "LANG=" + options.Lang,
                                          std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
    // A test that reads the key-wait notices itself names the file; otherwise the session keeps its own.
    noticeFile_ = stateDir_ / "key_waits";
    for (const auto& [name, value] : options.Environment) {
        if (name == "CARTAVO_KEY_NOTICE") noticeFile_ = value;
    }
    if (noticeFile_.parent_path() == stateDir_) {
        // The notice file is there for any user the program may run as (a test may run it as nobody).
        std::ofstream(noticeFile_).close();
        std::filesystem::permissions(
            noticeFile_, std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                             ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec);
        std::filesystem::permissions(stateDir_,
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        arguments.push_back("CARTAVO_KEY_NOTICE=" + noticeFile_.string());
    }
    for (const auto& [name, value] : options.Environment)
        arguments.push_back(std::string(name).append("=").append(value));
    // The marks by which the session's processes are found again when it ends (see the destructor).
    if (const char* testProcess = std::getenv(TestProcessVariable))
        arguments.push_back(std::string(TestProcessVariable) + "=" + testProcess);
    arguments.push_back(SessionEntry());
    arguments.push_back("/bin/sh");
    arguments.push_back((stateDir_ / "run.sh").string());
    arguments.push_back(stateDir_.string());
    for (const std::string& word : command)
        arguments.push_back(word);
    const CommandResult result = RunCommand(arguments);
    if (result.Status != 0) throw std::runtime_error("tmux new-session failed");
    started_ = true;
}

// NOLINTNEXTLINE(bugprone-exception-escape): throws only when no pipe is left; the test run may end then
TmuxSession::~TmuxSession() {
    if (started_) {
        // Killing the server hangs up the pane, which ends neither a stopped job nor a program that
        // left the pane's session (script(1) makes one of its own, cartgo puts each job in a process group
        // of its own): every process of the session is ended by its mark first.
        EndProcessesCarrying(SessionEntry());
        // The server leaves its socket file behind; it goes too.
        std::string socketPath = Tmux({"display-message", "-p", "#{socket_path}"});
        while (!socketPath.empty() && socketPath.back() == '\n')
            socketPath.pop_back();
        RunCommand({"tmux", "-L", socket_, "kill-server"});
        if (!socketPath.empty()) unlink(socketPath.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(stateDir_, ignored);
}

std::string TmuxSession::SessionEntry() const {
    return "CARTAVO_TMUX_SESSION=" + socket_;
}

// Gives back the output and drops the exit status, so a failed command looks to the callers like
// one that printed nothing.
std::string TmuxSession::Tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> full = {"tmux", "-L", socket_};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return RunCommand(full).Output;
}

std::string TmuxSession::PaneFormat(std::string_view format) const {
    return Tmux({"display-message", "-p", "-t", target_, std::string(format)});
}

PaneCursor TmuxSession::Cursor() const {
    PaneCursor cursor;
    // Reads for example "1 4 0" as visible, column 4, row 0. When tmux prints nothing, the fields
    // keep their -1.
    std::istringstream(PaneFormat("#{cursor_flag} #{cursor_x} #{cursor_y}")) >> cursor.Visible >>
        cursor.Column >> cursor.Row;
    return cursor;
}

// Counts afresh from the start of the file at every call; a file that cannot be opened counts as
// 0.
int TmuxSession::KeyWaits() const {
    std::ifstream in(noticeFile_);
    int waits = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line == "ready") ++waits;
    }
    return waits;
}

bool TmuxSession::WaitForKeyWait(std::chrono::milliseconds timeout) const {
    // A program that has ended gives no more notices, so its end counts too and spares later sends
    // the full timeout.
    return Eventually([this] { return KeyWaits() > waitsSeen_ || Exited(); }, timeout);
}

void TmuxSession::SendOne(const std::vector<std::string>& sendKeysArguments, std::string_view shown) {
    if (!WaitForKeyWait()) {
        // Marks the test as failed but does not stop it: the key is still sent.
        ADD_FAILURE() << "the program did not come to wait for the key '" << shown << "' within "
                      << DefaultTimeout.count() << " ms; the pane shows:\n"
                      << Capture();
    }
    // With 3 notices on file the next key waits for a 4th. Counted after the send, that 4th could
    // already be included, and the next wait would run into its timeout.
    waitsSeen_ = KeyWaits();
    std::vector<std::string> arguments = {"send-keys", "-t", target_};
    arguments.insert(arguments.end(), sendKeysArguments.begin(), sendKeysArguments.end());
    Tmux(arguments);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        SendOne({key}, key);
}

void TmuxSession::SendLiteral(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Keeps a UTF-8 character in one piece, so a two-byte letter waits for one notice, not
        // two; min guards against a text that ends inside a character.
        const std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string character(text.substr(i, length));
        SendOne({"-l", character}, character);
        i += length;
    }
}

void TmuxSession::TypeAhead(const std::vector<std::string>& keys) {
    // Counted before they go: the program may be waiting for the next key before send-keys returns.
    waitsSeen_ = KeyWaits();
    std::vector<std::string> arguments = {"send-keys", "-t", target_};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    Tmux(arguments);
}

// Neither waits for a notice nor changes waitsSeen_. With -H tmux takes each argument as a
// hexadecimal byte, so no byte is read as a key name.
void TmuxSession::SendBytes(std::string_view bytes) {
    std::vector<std::string> arguments = {"send-keys", "-t", target_, "-H"};
    constexpr const char* digits = "0123456789abcdef";
    for (const char c : bytes) {
        // A plain char may be signed, and a byte from 0x80 up would then give a negative index.
        // Escape, 0x1B, splits into 1 and 11 and becomes "1b".
        const auto byte = static_cast<unsigned char>(c);
        arguments.push_back({digits[byte >> 4], digits[byte & 0x0F]});
    }
    Tmux(arguments);
}

// Blank rows at the bottom vanish with the trimming, so the text can have fewer lines than the
// pane has rows.
std::string TmuxSession::Capture() const {
    return Trimmed(Tmux({"capture-pane", "-p", "-t", target_}));
}

// An escape at the very end stops the trimming, so blanks before it stay and the line count can
// differ from Capture().
std::string TmuxSession::CaptureWithEscapes() const {
    return Trimmed(Tmux({"capture-pane", "-p", "-e", "-t", target_}));
}

std::string TmuxSession::Row(int row) const {
    std::istringstream lines(Tmux({"capture-pane", "-p", "-t", target_}));
    std::string line;
    // Rows count from 1; a row of 0 or less matches nothing and gives "", the same as a blank row.
    for (int i = 1; std::getline(lines, line); ++i) {
        if (i == row) return line;
    }
    return "";
}

bool TmuxSession::WhileRunning(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout) const {
    std::optional<std::chrono::steady_clock::time_point> ended;
    bool gaveUp = false;
    const bool held = Eventually(
        [&] {
            if (condition()) return true;
            if (!Exited()) return false;
            const auto now = std::chrono::steady_clock::now();
            if (!ended) ended = now;
            gaveUp = now - *ended > ExitGrace;
            return gaveUp;
        },
        timeout);
    return held && !gaveUp;
}

bool TmuxSession::WaitForText(std::string_view text, std::chrono::milliseconds timeout) const {
    return WhileRunning([&] { return Capture().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::WaitForRow(int row, std::string_view text, std::chrono::milliseconds timeout) const {
    return WhileRunning(
        [&] {
            std::string line = Row(row);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            return line == text;
        },
        timeout);
}

bool TmuxSession::WaitForTextGone(std::string_view text, std::chrono::milliseconds timeout) const {
    return WhileRunning([&] { return Capture().find(text) == std::string::npos; }, timeout);
}

// A file not yet written reads as "", which the callers take as "not known yet".
std::string TmuxSession::ReadState(std::string_view name) const {
    std::ifstream in(stateDir_ / name);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return Trimmed(text.str());
}

// The wrapper writes the status last, so once this is true the terminal modes after the run are on
// file as well.
bool TmuxSession::Exited() const {
    return !ReadState("status").empty();
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) const {
    std::optional<int> code;
    Eventually(
        [&] {
            const std::string status = ReadState("status");
            // The optional tells an exit status of 0 from no status at all.
            if (!status.empty()) code = std::stoi(status);
            return code.has_value();
        },
        timeout);
    return code;
}

// The wrapper's inner shell writes the number just before its exec, so it can be known a moment
// before the program itself runs.
int TmuxSession::ProgramPid(std::chrono::milliseconds timeout) const {
    int number = 0;
    Eventually(
        [&] {
            const std::string pid = ReadState("pid");
            if (!pid.empty()) number = std::stoi(pid);
            return number != 0;
        },
        timeout);
    return number;
}

bool TmuxSession::Signal(int signalNumber) const {
    const int pid = ProgramPid();
    // After a timeout the id is 0, and kill would send the signal to the test's own process group;
    // the check prevents that.
    return pid > 0 && kill(pid, signalNumber) == 0;
}

std::string TmuxSession::TerminalModesBefore() const {
    return ReadState("before");
}

std::string TmuxSession::TerminalModesAfter() const {
    return ReadState("after");
}

// No client is attached whose terminal could set the size, so the window itself is resized. The
// program may redraw only after this returns.
void TmuxSession::Resize(int columns, int rows) {
    Tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::TypeAheadLiteral(std::string_view text) {
    // Brings the count up to date before sending, so a later SendKeys waits for a notice newer
    // than this text.
    waitsSeen_ = KeyWaits();
    Tmux({"send-keys", "-t", target_, "-l", std::string(text)});
}
