// Fuzzes the batch-file interpreter of cartgo: any text as CARTGO.BAT and the batch files it calls.
// It is linked with stand-ins for the host side (below), so no input can ever start a host program:
// the programs it names are recorded, and their exit codes come from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/dos.h"
#include "host/process.h"
#include "runner/batch_runner.h"

namespace {

// A batch file may loop for ever (":a", "Goto a"), as it would on DOS; the run is cut off after this
// many lines, which every input that does not loop stays far below.
constexpr int LineBudget = 1000;
constexpr std::size_t MaxExitCodes = 8;
constexpr std::size_t OutputLimit = 1 << 20;

struct LineBudgetSpent {};

struct Stage {
    std::string Directory;
    std::vector<std::uint8_t> ExitCodes;
    std::size_t NextExitCode = 0;
    int LinesRun = 0;
    std::size_t ProgramsRun = 0;
    std::size_t OutputBytes = 0;
};

Stage Run;

constexpr std::string_view FakeProgramDirectory = "/nonexistent/cartavo-fuzz/";

// The DOS name's last component in upper case, without its extension.
std::string BaseName(std::string_view dosName) {
    const std::size_t slash = dosName.find_last_of("\\/:");
    std::string_view name = slash == std::string_view::npos ? dosName : dosName.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    return fuzz::Upper(name);
}

std::string BatchPath(std::string_view base) {
    return Run.Directory + "/" + std::string(base) + ".BAT";
}

}  // namespace

// ---- Stand-ins of the host side ------------------------------------------------------------------------

// Asked before every line the interpreter runs.
bool RunnerEndRequested() {
    if (++Run.LinesRun > LineBudget) throw LineBudgetSpent{};
    return false;
}
void ResetRunnerEndRequest() {}
void StartRunnerSignals() {}

void SetCommandLine(std::string_view, int, const char* const*) {}

FoundProgram FindProgram(std::string_view dosName, const SearchPlaces&) {
    const std::string base = BaseName(dosName);
    FoundProgram found;
    found.Problem = "No such file or directory";
    if (base == "CARTSEL" || base == "GB97" || base == "GAME")
        found.HostPath = std::string(FakeProgramDirectory) + base;
    return found;
}

std::optional<std::string> FindBatchFile(std::string_view dosName, const SearchPlaces&) {
    const std::string base = BaseName(dosName);
    if ((base == "CARTGO" || base == "TMPBATCH" || base == "SUB") && fuzz::FileExists(BatchPath(base))) {
        return BatchPath(base);
    }
    return std::nullopt;
}

std::optional<std::string> ExistingHostPath(std::string_view dosPath) {
    if (fuzz::Upper(dosPath) == "TETRIS.GB") return std::string(FakeProgramDirectory) + "tetris.gb";
    if (fuzz::Upper(dosPath) == "-H.GB") return std::string("-h.gb");
    return std::nullopt;
}

// Batch files are held whole here; Handle numbers them.
std::vector<std::string> OpenTexts;

BatchFile OpenBatchFile(const std::string& hostPath, const std::vector<WrittenFile>&) {
    BatchFile file;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        file.Problem = BatchFileProblem::Missing;
        file.Reason = "No such file or directory";
        return file;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    OpenTexts.push_back(bytes.str());
    file.Handle = static_cast<int>(OpenTexts.size() - 1);
    return file;
}

std::optional<std::size_t> ReadBatchFileAt(const BatchFile& file, std::uint64_t offset, char* buffer,
                                           std::size_t size, std::string&) {
    fuzz::Expect(file.Handle >= 0 && static_cast<std::size_t>(file.Handle) < OpenTexts.size(),
                 "a batch file was read that is not open");
    const std::string& text = OpenTexts[static_cast<std::size_t>(file.Handle)];
    if (offset >= text.size()) return 0;
    return text.copy(buffer, size, offset);
}

void CloseBatchFile(BatchFile& file) {
    file.Handle = -1;
}

ProgramOutcome RunProgram(const std::string& hostPath, const std::vector<std::string>& arguments, bool) {
    fuzz::Expect(hostPath.rfind(FakeProgramDirectory, 0) == 0, "a program was started that was never found");
    for (const std::string& argument : arguments) {
        fuzz::Expect(!argument.empty(), "an empty argument was passed");
        fuzz::Expect(argument != "-h.gb", "a cartridge path was passed as an option");
    }
    ++Run.ProgramsRun;
    ProgramOutcome outcome;
    outcome.Started = true;
    if (!Run.ExitCodes.empty()) {
        outcome.Status = Run.ExitCodes[Run.NextExitCode++ % Run.ExitCodes.size()];
        outcome.ExitCode = outcome.Status;
    }
    return outcome;
}

// cartgo's front end is not linked; every run sets its own console below.
RunnerConsole StandardConsole() {
    return {};
}

std::string SignalDescription(int) {
    return "signal";
}
void WriteStandardOutput(std::string_view) {}
void WriteStandardError(std::string_view) {}
bool StandardOutputIsTerminal() {
    return false;
}
bool StandardInputIsTerminal() {
    return false;
}
void WaitForEnter() {}
std::string CurrentDirectory() {
    return "/nonexistent";
}

// ---- The target ------------------------------------------------------------------------------------------

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Run.Directory = fuzz::MakeScratchDirectory("batch");
    return 0;
}

// Input: a count of exit codes (low 3 bits) and the codes, then the texts of CARTGO.BAT, TMPBATCH.BAT and
// SUB.BAT separated by bytes 0 (a missing one is not there).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t codes = data[0] % MaxExitCodes;
    if (size < 1 + codes) return 0;
    Run.ExitCodes.assign(data + 1, data + 1 + codes);
    Run.NextExitCode = 0;
    Run.LinesRun = 0;
    Run.ProgramsRun = 0;
    Run.OutputBytes = 0;

    const std::string_view text(reinterpret_cast<const char*>(data + 1 + codes), size - 1 - codes);
    const std::string_view names[] = {"CARTGO", "TMPBATCH", "SUB"};
    std::size_t start = 0;
    for (std::string_view name : names) {
        fuzz::RemoveFile(BatchPath(name));
        if (start > text.size()) continue;
        const std::size_t end = std::min(text.find('\0', start), text.size());
        fuzz::WriteFile(BatchPath(name), text.substr(start, end - start));
        start = end + 1;
    }

    BatchRun batch;
    batch.BatchFile = BatchPath("CARTGO");
    batch.Name = "CARTGO";
    batch.Menu = "Cartsel.Exe";
    batch.Arguments = {"-RomDir:C:\\GAMES\\", "a b", "%1"};
    batch.Console.Write = [](std::string_view written) {
        Run.OutputBytes += written.size();
        fuzz::Expect(Run.OutputBytes < OutputLimit * 64, "the interpreter writes without end");
    };
    batch.Console.Clear = [] {};
    batch.Console.Report = batch.Console.Write;
    batch.Console.Acknowledge = [] {};
    try {
        OpenTexts.clear();
        const int status = RunBatchFile(batch).Status;
        fuzz::Expect(status >= 0 && status <= 255, "exit status out of range");
        if (Run.ProgramsRun == 0)
            fuzz::Expect(status == 0 || status == ProgramNotFoundStatus || status == BatchRefusedStatus,
                         "status without a program");
    } catch (const LineBudgetSpent&) {
    }
    return 0;
}
