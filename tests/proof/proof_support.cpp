// Cartridge files, an installed copy of cartsel and a pseudo-terminal runner for the proof tests.
#include "tests/proof/proof_support.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "catalogue/catalogue.h"
#include "common/exit_codes.h"
#include "common/settings.h"
#include "host/dos.h"
#include "screen/console.h"
#include "tests/support/test_support.h"
#include "tools/cartridge_image.h"

namespace proof {

void PrepareScan() {
    // A run's start, as the host's start-up makes it: the directory listing's storage is taken there.
    SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    RomDir.Clear();
    Aborted = false;
    StartConsole();
    ClearScreen();
    HideCursor();
    StatusText[0].Clear();
    StatusText[1].Clear();
    SetBackground(Black);
    SetForeground(LightGrey);
}

namespace {

// Just past the header: hundreds of files stay small.
constexpr std::size_t ImageSize = 0x150;

constexpr std::array<std::string_view, 13> TitleWords = {
    "TETRIS",  "SUPER MARIOLAND", "X-MEN", "ALLEYWAY", "BATMAN", "KIRBY DREAMLAND", "ZELDA", "METROID II",
    "PINBALL", "DR.MARIO",        "GOLF",  "QIX",      "YOSHI"};

std::string Padded(int number, int width) {
    std::string digits = std::to_string(number);
    while (static_cast<int>(digits.size()) < width)
        digits.insert(digits.begin(), '0');
    return digits;
}

}  // namespace

void WriteCartridges(const std::filesystem::path& directory, int count) {
    for (int i = 0; i < count; ++i) {
        // Names and titles are appended in place: g++ 12 misreads the temporaries of a chain of
        // std::string operator+ at -O2 as overlapping copies (-Wrestrict, GCC bug 105329).
        std::string name;
        switch (i % 4) {
            case 0:
                name.append("cart").append(Padded(i, 3)).append(".gb");
                break;
            case 1:
                name.append("CART").append(Padded(i, 3)).append(".GB");
                break;
            case 2:
                name.append(1, static_cast<char>('a' + i % 26)).append(Padded(i, 3)).append(".gb");
                break;
            default:
                // A long host name: its DOS alias shows.
                name.append("Game Number ").append(std::to_string(i)).append(".gb");
                break;
        }
        std::string title(TitleWords[static_cast<std::size_t>(i) % TitleWords.size()]);
        title.append(" ").append(Padded(i, 3));
        WriteCartridge(directory / name,
                       {title, static_cast<std::uint8_t>(i % 2), static_cast<std::uint8_t>(i * 37 % 256)},
                       ImageSize);
    }
}

std::filesystem::path InstallCartsel(const std::filesystem::path& directory, bool withLoopBatch) {
    static std::string loopBatch;
    const std::filesystem::path bin = directory / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::path program = bin / "cartsel";
    std::filesystem::copy_file(CARTAVO_CARTSEL, program, std::filesystem::copy_options::overwrite_existing);
    if (!withLoopBatch) return program;

    if (loopBatch.empty()) {
        // The program writes its own loop batch file when it is missing beside it, and ends with 3.
        PtyProgram first({program.string()}, bin);
        const std::optional<int> status = first.WaitForExit(std::chrono::seconds(20));
        if (status != ExitReport)
            throw std::runtime_error("the first run of cartsel did not write CARTGO.BAT");
        loopBatch = ReadWholeFile(bin / "CARTGO.BAT");
        if (loopBatch.empty()) throw std::runtime_error("no CARTGO.BAT beside cartsel after its first run");
    } else {
        WriteWholeFile(bin / "CARTGO.BAT", loopBatch);
    }
    return program;
}

PtyProgram::PtyProgram(const std::vector<std::string>& command, const std::filesystem::path& directory,
                       std::string_view term) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const std::string termVariable = "TERM=" + std::string(term);
    const std::string pathVariable = "PATH=/usr/local/bin:/usr/bin:/bin";
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The test binary's mark too, by which what the program leaves running is found when the binary ends.
    const char* mark = std::getenv(TestProcessVariable);
    const std::string markVariable = std::string(TestProcessVariable) + "=" + (mark != nullptr ? mark : "");
    std::array<char*, 5> environment = {
        const_cast<char*>(termVariable.c_str()), const_cast<char*>("LANG=C.UTF-8"),
        const_cast<char*>(pathVariable.c_str()), const_cast<char*>(markVariable.c_str()), nullptr};
    const std::string where = directory.string();

    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (chdir(where.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), environment.data());
        _exit(127);
    }
}

PtyProgram::~PtyProgram() {
    if (!status_ && pid_ > 0) {
        // The program leads a session of its own on the pseudo-terminal: its whole group goes.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int ignored = 0;
        waitpid(pid_, &ignored, 0);
    }
    if (master_ >= 0) close(master_);
}

bool PtyProgram::ReadSome(std::chrono::milliseconds wait) {
    pollfd request{master_, POLLIN, 0};
    const int ready = poll(&request, 1, static_cast<int>(wait.count()));
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;  // EIO once the program has closed its end
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

std::string PtyProgram::ReadResponse(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                                     std::string_view awaited) {
    const std::size_t start = output_.size();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };
    // A slow machine may take long for the first byte, or for the awaited text; only the end of a
    // response is told by the quiet after it.
    while (left().count() > 0 && output_.size() == start) {
        if (!ReadSome(left())) break;
    }
    while (left().count() > 0 && !awaited.empty() && output_.find(awaited, start) == std::string::npos) {
        if (!ReadSome(left())) break;
    }
    while (left().count() > 0 && ReadSome(quiet)) {
    }
    return output_.substr(start);
}

void PtyProgram::Type(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(master_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
        done += static_cast<std::size_t>(written);
    }
}

std::optional<int> PtyProgram::WaitForExit(std::chrono::milliseconds timeout) {
    // Reading while it waits, so a program that writes much never blocks on a full terminal; the read
    // itself is the pause between looks.
    constexpr std::chrono::milliseconds ReadWait{20};
    Eventually(
        [&] {
            if (status_) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                while (ReadSome(std::chrono::milliseconds(0))) {
                }
                return true;
            }
            ReadSome(ReadWait);
            return false;
        },
        timeout, std::chrono::milliseconds(0));
    return status_;
}

}  // namespace proof
