// Helpers of the proof tests: cartridge files on disk, the real cartsel in a directory of its own, and
// that program run in a pseudo-terminal with every byte it writes kept.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proof {

// A fixed pseudo-random sequence, the same on every platform (unlike the standard distributions).
struct SplitMix {
    std::uint64_t State = 0;
    std::uint64_t Next() {
        std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
};

// Writes count cartridge files into the directory: varied names (some lower case, some long host
// names that get aliases), titles and software houses, so every sort order and type-to-find has work.
void WriteCartridges(const std::filesystem::path& directory, int count);

// The console and globals as the driver leaves them right before its scan: a cleared light-grey-on-black
// screen, the cursor hidden, no RomDir, Aborted clear and both StatusText lines empty.
void PrepareScan();

// The built cartsel, copied into directory/bin with a valid CARTGO.BAT beside it (written by the program
// itself on a first run). Returns the copy's path. withLoopBatch false leaves CARTGO.BAT out.
std::filesystem::path InstallCartsel(const std::filesystem::path& directory, bool withLoopBatch = true);

// One program run in a pseudo-terminal of 80x25, TERM=xterm-256color.
class PtyProgram {
   public:
    PtyProgram(const std::vector<std::string>& command, const std::filesystem::path& directory,
               std::string_view term = "xterm-256color");
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // What the program writes in answer to something: the wait for its first byte (up to `limit`), then
    // everything until it has written nothing for `quiet`. When `awaited` is given, reading goes on
    // until that text has come as well.
    std::string ReadResponse(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                             std::string_view awaited = {});
    void Type(std::string_view bytes);
    // The exit status (128 + n after signal n), or nullopt when it has not ended within the timeout;
    // what it writes meanwhile is kept in Output().
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    const std::string& Output() const { return output_; }

   private:
    bool ReadSome(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int master_ = -1;
    std::optional<int> status_;
    std::string output_;
};

}  // namespace proof
