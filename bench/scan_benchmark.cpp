// The catalogue scan of 300 cartridges against the bare system calls it cannot do without; fails when the
// scan costs more than one and a half times those calls.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/settings.h"
#include "host/dos.h"
#include "screen/console.h"
#include "tools/cartridge_image.h"

namespace {

constexpr int CartridgeCount = 300;
constexpr double RatioLimit = 1.5;
constexpr const char* ScanName = "BM_ScanCatalogue";
constexpr const char* BareName = "BM_BareSystemCalls";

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

void BM_ScanCatalogue(benchmark::State& state) {
    RomDir.Clear();
    for (char c : RomDirectory.string())
        RomDir.Append(c == '/' ? '\\' : c);
    RomDir.Append('\\');
    StartConsole();
    for (auto _ : state) {
        // As a fresh run finds it: nothing known about the directory yet.
        SetCommandLine("/cartsel", 0, nullptr);
        ClearScreen();
        try {
            if (!ScanCatalogue()) {
                state.SkipWithError("the scan found no cartridge");
                return;
            }
        } catch (const EndOfRun& end) {
            state.SkipWithError(end.Report.Empty() ? "the scan ended the run"
                                                   : std::string(end.Report.View()).c_str());
            return;
        }
        benchmark::DoNotOptimize(Catalogue.data());
    }
    if (EntryCount != CartridgeCount) state.SkipWithError("the scan did not find every cartridge");
}

// List the directory, then per cartridge: open, read the title, read the two codes, close.
void BM_BareSystemCalls(benchmark::State& state) {
    const std::string directory = RomDirectory.string();
    std::vector<std::string> names;
    names.reserve(CartridgeCount);
    char title[CartridgeTitleLength];
    char codes[2];
    for (auto _ : state) {
        names.clear();
        DIR* listing = opendir(directory.c_str());
        if (listing == nullptr) {
            state.SkipWithError("opendir failed");
            return;
        }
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
            if (handle < 0 || pread(handle, title, sizeof title, CartridgeTitleOffset) != sizeof title ||
                pread(handle, codes, sizeof codes, CartridgeDestinationOffset) != sizeof codes) {
                state.SkipWithError("reading a cartridge failed");
                if (handle >= 0) close(handle);
                return;
            }
            close(handle);
        }
        benchmark::DoNotOptimize(title);
        benchmark::DoNotOptimize(codes);
    }
}

BENCHMARK(BM_ScanCatalogue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSystemCalls)->Unit(benchmark::kMicrosecond);

// Whether a run failed or was skipped: Google Benchmark 1.8 (Debian 13, Ubuntu 24.04) replaced the flag
// Run::error_occurred of 1.7 (Debian 12) by Run::skipped.
template <typename R>
bool RunFailed(const R& run) {
    if constexpr (requires { run.skipped; }) {
        return run.skipped == decltype(run.skipped)::SkippedWithError;
    } else {
        return run.error_occurred;
    }
}

template <typename R>
bool RunSkipped(const R& run) {
    if constexpr (requires { run.skipped; }) {
        return run.skipped != decltype(run.skipped)::NotSkipped;
    } else {
        return run.error_occurred;
    }
}

// Shows the runs as usual and keeps the time per iteration of each benchmark for the ratio.
class TimeKeeper : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (RunFailed(run)) failed = true;
            if (RunSkipped(run) || run.report_big_o || run.report_rms) continue;
            // With repetitions the median speaks for the family (a busy moment of the machine moves the
            // mean); without, the single run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // Processor time (user and system) of the process: the scan waits on nothing but its own system
            // calls on cached files, and a machine busy with other work stretches wall time, not this.
            cpuTime[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(reports);
    }
    std::map<std::string, double> cpuTime;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MakeCartridges();
    TimeKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(RomDirectory, ignored);

    if (reporter.failed) return 1;
    const auto scan = reporter.cpuTime.find(ScanName);
    const auto bare = reporter.cpuTime.find(BareName);
    if (scan == reporter.cpuTime.end() || bare == reporter.cpuTime.end() || bare->second <= 0) {
        std::printf("scan / bare calls: not measured (both benchmarks must run)\n");
        return 0;
    }
    const double ratio = scan->second / bare->second;
    std::printf(
        "scan of %d files: %.1f us CPU, bare calls: %.1f us CPU, scan / bare calls: %.2f (limit %.2f)\n",
        CartridgeCount, scan->second, bare->second, ratio, RatioLimit);
    return ratio > RatioLimit ? 1 : 0;
}
