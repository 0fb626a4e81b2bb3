// The catalogue scan of 300 cartridges against the bare system calls it cannot do without; fails when the
// scan costs more than one and a half times those calls. Beside it the listing for scripts (cartsel
// --list) against the scan: it reads the rest of each header in the scan's own open of the file, and
// fails when it costs more than one and a half times the scan.
//
// The verdict comes from rounds that time the two side by side, not from the benchmark families: on a
// shared or virtual machine the cost of a system call drifts by a factor of two over seconds, and two
// families timed seconds apart can land on either side of such a drift.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "driver/driver.h"
#include "host/dos.h"
#include "screen/console.h"
#include "tools/cartridge_image.h"

namespace {

constexpr int CartridgeCount = 300;
constexpr double RatioLimit = 1.5;
// The scan with a longer read and one status call per cartridge, the sort, and the lines.
constexpr double ListRatioLimit = 1.5;

std::filesystem::path RomDirectory;

void MakeCartridges() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cartavo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    RomDirectory = pattern;
    for (int i = 1; i <= CartridgeCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "GAME%03d.GB", i);
        WriteCartridge(RomDirectory / name, CartridgeHeader{"BENCH CARTRIDGE", 0x01, 0x33});
    }
}

void PointAtRomDirectory() {
    RomDir.Clear();
    for (char c : RomDirectory.string())
        RomDir.Append(c == '/' ? '\\' : c);
    RomDir.Append('\\');
    StartConsole();
}

// One scan as a fresh run does it: nothing known about the directory yet. Returns what went wrong, or
// nothing.
std::string ScanOnce() {
    SetCommandLine("/cartsel", 0, nullptr);
    ClearScreen();
    try {
        if (!ScanCatalogue()) return "the scan found no cartridge";
    } catch (const EndOfRun& end) {
        return end.Report.Empty() ? "the scan ended the run" : std::string(end.Report.View());
    }
    benchmark::DoNotOptimize(Catalogue.data());
    if (EntryCount != CartridgeCount) return "the scan did not find every cartridge";
    return {};
}

std::string RomDirWord;
std::FILE* Discarded = nullptr;

// One listing as `cartsel --list -RomDir:...` makes it, its lines thrown away.
std::string ListOnce() {
    const char* words[] = {RomDirWord.c_str()};
    SetCommandLine("/cartsel", 1, words);
    if (RunCatalogueListing(Discarded) != 0) return "the listing failed";
    if (EntryCount != CartridgeCount) return "the listing did not find every cartridge";
    return {};
}

void BM_ListCatalogue(benchmark::State& state) {
    for (auto _ : state) {
        if (const std::string failure = ListOnce(); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}

void BM_ScanCatalogue(benchmark::State& state) {
    PointAtRomDirectory();
    for (auto _ : state) {
        if (const std::string failure = ScanOnce(); !failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}

// The header bytes the scan needs, from the title to the two codes after it: one read takes them all.
constexpr std::size_t HeaderBytes = CartridgeDestinationOffset + 2 - CartridgeTitleOffset;

// What the scan cannot do with less: list the directory, then per cartridge one open, one read of the
// header bytes and one close. Returns what went wrong, or nullptr.
const char* BareCallsOnce(std::vector<std::string>& names) {
    const std::string directory = RomDirectory.string();
    char header[HeaderBytes];
    names.clear();
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return "opendir failed";
    while (const dirent* entry = readdir(listing)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length > 3 && strcasecmp(entry->d_name + length - 3, ".GB") == 0)
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/%s", directory.c_str(), name.c_str());
        const int handle = open(path, O_RDONLY);
        if (handle < 0 || pread(handle, header, sizeof header, CartridgeTitleOffset) != sizeof header) {
            if (handle >= 0) close(handle);
            return "reading a cartridge failed";
        }
        close(handle);
    }
    benchmark::DoNotOptimize(header);
    return nullptr;
}

void BM_BareSystemCalls(benchmark::State& state) {
    std::vector<std::string> names;
    names.reserve(CartridgeCount);
    for (auto _ : state) {
        if (const char* failure = BareCallsOnce(names)) {
            state.SkipWithError(failure);
            return;
        }
    }
}

BENCHMARK(BM_ScanCatalogue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSystemCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCatalogue)->Unit(benchmark::kMicrosecond);

// Whether a run failed: Google Benchmark 1.8 (Debian 13, Ubuntu 24.04) replaced the flag
// Run::error_occurred of 1.7 (Debian 12) by Run::skipped.
template <typename R>
bool RunFailed(const R& run) {
    if constexpr (requires { run.skipped; }) {
        return run.skipped == decltype(run.skipped)::SkippedWithError;
    } else {
        return run.error_occurred;
    }
}

// Shows the runs as usual and notes whether one failed.
class FailureKeeper : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (RunFailed(run)) failed = true;
        ConsoleReporter::ReportRuns(reports);
    }
    bool failed = false;
};

// Processor time (user and system) of the process: the scan waits on nothing but its own system calls on
// cached files, and other work on the machine stretches wall time, not this.
double CpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

constexpr int Rounds = 41;
constexpr int PassesPerRound = 8;

struct Verdict {
    double measured = 0;   // median processor time of one pass of the measured side, microseconds
    double reference = 0;  // the same for the reference it is judged against
    double ratio = 0;      // median of the rounds' ratios
    std::string failure;
};

Verdict Failed(std::string why) {
    Verdict verdict;
    verdict.failure = std::move(why);
    return verdict;
}

// Each round times a few passes of one, then of the other, within milliseconds, swapping which goes first;
// a drift of the machine then moves both sides of a round alike. Each side gives what went wrong, or "".
template <typename Measured, typename Reference>
Verdict JudgeSideBySide(Measured measured, Reference reference) {
    PointAtRomDirectory();
    std::vector<double> measuredTimes, referenceTimes, ratios;
    for (int round = 0; round < Rounds; ++round) {
        double measuredTime = 0;
        double referenceTime = 0;
        for (int side = 0; side < 2; ++side) {
            const bool measuring = (side == 0) == (round % 2 == 0);
            const double start = CpuMicroseconds();
            for (int pass = 0; pass < PassesPerRound; ++pass) {
                if (std::string failure = measuring ? measured() : reference(); !failure.empty()) {
                    return Failed(std::move(failure));
                }
            }
            (measuring ? measuredTime : referenceTime) = (CpuMicroseconds() - start) / PassesPerRound;
        }
        if (referenceTime <= 0) return Failed("the reference took no measurable time");
        measuredTimes.push_back(measuredTime);
        referenceTimes.push_back(referenceTime);
        ratios.push_back(measuredTime / referenceTime);
    }
    const auto median = [](std::vector<double>& values) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        return *middle;
    };
    Verdict verdict;
    verdict.measured = median(measuredTimes);
    verdict.reference = median(referenceTimes);
    verdict.ratio = median(ratios);
    return verdict;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MakeCartridges();
    RomDirWord = "-RomDir:" + RomDirectory.string();
    Discarded = std::fopen("/dev/null", "w");
    if (Discarded == nullptr) {
        std::perror("/dev/null");
        return 1;
    }
    FailureKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::vector<std::string> names;
    names.reserve(CartridgeCount);
    const auto bareCalls = [&names]() -> std::string {
        const char* failure = BareCallsOnce(names);
        return failure == nullptr ? "" : failure;
    };
    const Verdict verdict = reporter.failed ? Verdict{} : JudgeSideBySide(ScanOnce, bareCalls);
    const Verdict listing = reporter.failed ? Verdict{} : JudgeSideBySide(ListOnce, ScanOnce);
    std::fclose(Discarded);
    std::error_code ignored;
    std::filesystem::remove_all(RomDirectory, ignored);

    if (reporter.failed) return 1;
    if (!verdict.failure.empty() || !listing.failure.empty()) {
        std::printf("scan / bare calls, listing / scan: not measured (%s%s)\n", verdict.failure.c_str(),
                    listing.failure.c_str());
        return 1;
    }
    std::printf("side by side, %d rounds: scan of %d files %.1f us CPU, bare calls %.1f us CPU\n", Rounds,
                CartridgeCount, verdict.measured, verdict.reference);
    std::printf("scan / bare calls: %.2f (limit %.2f)\n", verdict.ratio, RatioLimit);
    std::printf("side by side, %d rounds: listing %.1f us CPU, scan %.1f us CPU\n", Rounds, listing.measured,
                listing.reference);
    std::printf("listing / scan: %.2f (limit %.2f)\n", listing.ratio, ListRatioLimit);
    return verdict.ratio > RatioLimit || listing.ratio > ListRatioLimit ? 1 : 0;
}
