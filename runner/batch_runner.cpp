// The statements of the two batch files the menu writes, run as the DOS command interpreter runs them.
#include "runner/batch_runner.h"

#include <array>
#include <cstdint>
#include <optional>

#include "common/printable.h"
#include "common/text.h"
#include "host/process.h"

namespace {

constexpr std::string_view BadCommand = "Bad command or file name";
constexpr std::string_view LabelNotFound = "Label not found";
// DOS tells labels apart by their first eight characters.
constexpr std::size_t LabelSignificance = 8;
constexpr char EndOfFileMark = '\x1a';

// DOS commands of its own that neither batch file uses: they are refused rather than looked for as
// programs, so that "Dir" or "Set" can never start a host program of that name.
constexpr std::array<std::string_view, 33> UnsupportedInternals = {
    "BREAK", "CD",       "CHCP", "CHDIR",  "COPY",     "CTTY",   "DATE",  "DEL",   "DIR",
    "ERASE", "EXIT",     "FOR",  "LH",     "LOADHIGH", "LOCK",   "MD",    "MKDIR", "PATH",
    "PAUSE", "PROMPT",   "RD",   "REM",    "REN",      "RENAME", "RMDIR", "SET",   "SHIFT",
    "TIME",  "TRUENAME", "TYPE", "UNLOCK", "VER",      "VERIFY",
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipBlanks(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Word {
    std::size_t Start = 0;
    std::size_t End = 0;
};

std::vector<Word> SplitWords(std::string_view text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size()) break;
        Word word{i, i};
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        word.End = i;
        words.push_back(word);
    }
    return words;
}

}  // namespace

std::string BatchDirectory(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

namespace {

std::string AbsolutePath(const std::string& hostPath) {
    if (!hostPath.empty() && hostPath.front() == '/') return hostPath;
    const std::string current = CurrentDirectory();
    return current.empty() ? hostPath : current + (current.back() == '/' ? "" : "/") + hostPath;
}

std::string OctalMode(unsigned mode) {
    std::string digits;
    for (int shift = 9; shift >= 0; shift -= 3)
        digits += static_cast<char>('0' + ((mode >> shift) & 7U));
    return digits;
}

// Why a batch file is not run, or nothing when it may be.
std::optional<std::string> Refusal(const BatchFileText& text, const std::string& hostPath) {
    // Appended piece by piece: g++ 12 at -O2 takes "'" + a temporary string for an overlapping copy.
    std::string name = "'";
    name += PrintableText(AbsolutePath(hostPath));
    name += '\'';
    switch (text.Problem) {
        case BatchFileProblem::None:
            return std::nullopt;
        case BatchFileProblem::Missing:
        case BatchFileProblem::Unreadable:
            return "cannot read " + name + ": " + text.Reason;
        case BatchFileProblem::SymbolicLink:
            return "not running " + name + ": it is a symbolic link";
        case BatchFileProblem::NotRegularFile:
            return "not running " + name + ": it is not a regular file";
        case BatchFileProblem::ForeignOwner:
            return "not running " + name + ": it belongs to another user (user id " +
                   std::to_string(text.Owner) + "); only your own and root's batch files are run";
        case BatchFileProblem::WritableByOthers:
            return "not running " + name + ": others than its owner may change it (mode " +
                   OctalMode(text.Mode) + "); 'chmod go-w' on it lets it run";
    }
    return std::nullopt;
}

// The lines up to the end-of-file mark, each without its CR LF.
std::vector<std::string> BatchLines(std::string bytes) {
    const std::size_t mark = bytes.find(EndOfFileMark);
    if (mark != std::string::npos) bytes.resize(mark);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A path the program would take for an option is given in a form it cannot.
std::string NotAnOption(std::string hostPath) {
    if (!hostPath.empty() && hostPath.front() == '-') hostPath.insert(0, "./");
    return hostPath;
}

struct Frame {
    std::vector<std::string> Lines;
    std::size_t Next = 0;
    std::array<std::string, HighestParameter + 1> Parameters;  // %0 to %9
    std::string Directory;                                     // host directory of the batch file
};

class Interpreter {
   public:
    explicit Interpreter(const BatchRun& run) : run_(run) {}

    int Run() {
        std::optional<std::vector<std::string>> lines = TrustedLines(run_.BatchFile);
        if (!lines) return stopStatus_;
        PushFrame(std::move(*lines), run_.BatchFile, run_.Name, run_.Arguments);
        while (!frames_.empty()) {
            if (RunnerEndRequested()) Stop(RunnerSignalledStatus);
            if (stopped_) return stopStatus_;
            Frame& frame = frames_.back();
            if (frame.Next >= frame.Lines.size()) {
                frames_.pop_back();
                continue;
            }
            // A Call pushes a frame, so the line is copied out of the one that holds it.
            const std::string line = frame.Lines[frame.Next++];
            ExecuteLine(line);
        }
        if (RunnerEndRequested()) return RunnerSignalledStatus;
        if (lastProgramMissing_ && !lastStartFailure_.empty()) {
            Complain(lastStartFailure_);
            return ProgramNotStartedStatus;
        }
        return lastProgramMissing_ ? ProgramNotFoundStatus : errorLevel_;
    }

   private:
    void Stop(int status) {
        if (!stopped_) stopStatus_ = status;
        stopped_ = true;
    }

    void Complain(std::string_view message) {
        std::string line = "cartgo: ";
        line += message;
        line += '\n';
        run_.Console.Report(line);
    }

    // The lines of a batch file that may be run; otherwise the user is told why, and the run stops.
    std::optional<std::vector<std::string>> TrustedLines(const std::string& hostPath) {
        BatchFileText text = ReadBatchFile(hostPath);
        if (const std::optional<std::string> refusal = Refusal(text, hostPath)) {
            Complain(*refusal);
            Stop(BatchRefusedStatus);
            return std::nullopt;
        }
        return BatchLines(std::move(text.Bytes));
    }

    // A program started by a called batch file, the launch of a game: when it fails the user is shown
    // why, and the menu does not come back over it at once.
    bool Launching() const { return frames_.size() > 1; }

    void LaunchFailed(std::string_view message) {
        Complain(message);
        run_.Console.Acknowledge();
    }
    void PushFrame(std::vector<std::string> lines, const std::string& hostPath, std::string_view name,
                   const std::vector<std::string>& arguments) {
        Frame frame;
        frame.Lines = std::move(lines);
        frame.Directory = BatchDirectory(hostPath);
        frame.Parameters[0] = std::string(name);
        for (std::size_t i = 0; i < arguments.size() && i < HighestParameter; ++i)
            frame.Parameters[i + 1] = arguments[i];
        frames_.push_back(std::move(frame));
    }

    void Say(std::string_view text) {
        std::string line(text);
        line += '\n';
        run_.Console.Write(line);
    }

    void ProgramMissing() {
        Say(BadCommand);
        lastProgramMissing_ = true;
        lastStartFailure_.clear();
    }

    SearchPlaces Places() const { return SearchPlaces{frames_.back().Directory, run_.SearchPath}; }

    // Whether the word holds a parameter of the batch file.
    static bool HasParameter(std::string_view word) {
        for (std::size_t i = 0; i + 1 < word.size(); ++i)
            if (word[i] == '%' && word[i + 1] >= '0' && word[i + 1] <= '9') return true;
        return false;
    }

    // %0 to %9 by the parameters of the running batch file; any other "%" stays as it is.
    std::string Substitute(std::string_view text) const {
        const Frame& frame = frames_.back();
        std::string result;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
                result += frame.Parameters[static_cast<std::size_t>(text[i + 1] - '0')];
                ++i;
            } else {
                result += text[i];
            }
        }
        return result;
    }

    void ExecuteLine(std::string_view line) {
        std::string_view statement = SkipBlanks(line);
        if (statement.empty() || statement.front() == ':') return;
        bool quiet = false;
        if (statement.front() == '@') {
            quiet = true;
            statement = SkipBlanks(statement.substr(1));
            if (statement.empty()) return;
        }
        if (echoOn_ && !quiet) EchoCommand(statement);
        ExecuteStatement(statement);
    }

    void EchoCommand(std::string_view statement) {
        std::string prompt = PrintableText(CurrentDirectory());
        prompt += '>';
        prompt += statement;
        Say(prompt);
    }

    void ExecuteStatement(std::string_view statement) {
        std::size_t keywordEnd = 0;
        while (keywordEnd < statement.size() && IsWordCharacter(statement[keywordEnd]))
            ++keywordEnd;
        const std::string_view keyword = statement.substr(0, keywordEnd);
        const std::string_view rest = statement.substr(keywordEnd);
        const char after = rest.empty() ? ' ' : rest.front();

        if (EqualNoCase(keyword, "ECHO") && (IsBlank(after) || after == ':' || after == '.')) {
            Echo(rest);
        } else if (EqualNoCase(keyword, "CLS") && IsBlank(after)) {
            run_.Console.Clear();
        } else if (EqualNoCase(keyword, "GOTO") && (IsBlank(after) || after == ':')) {
            GoTo(rest);
        } else if (EqualNoCase(keyword, "IF") && IsBlank(after)) {
            If(rest);
        } else if (EqualNoCase(keyword, "CALL") && IsBlank(after)) {
            Call(rest);
        } else if (IsUnsupportedInternal(keyword, after)) {
            Say(BadCommand);
        } else {
            RunProgramStatement(statement);
        }
    }

    static bool IsUnsupportedInternal(std::string_view keyword, char after) {
        if (IsWordCharacter(after) || after == '\\' || after == '/') return false;
        for (std::string_view name : UnsupportedInternals)
            if (EqualNoCase(keyword, name)) return true;
        return false;
    }

    // "Echo text" shows the text after the one blank that ends the word, "Echo:" an empty line.
    void Echo(std::string_view rest) {
        if (TrimBlanks(rest).empty()) {
            Say(echoOn_ ? "ECHO is on" : "ECHO is off");
            return;
        }
        const std::string_view text = rest.substr(1);
        if (IsBlank(rest.front())) {
            const std::string_view word = TrimBlanks(text);
            if (EqualNoCase(word, "OFF")) {
                echoOn_ = false;
                return;
            }
            if (EqualNoCase(word, "ON")) {
                echoOn_ = true;
                return;
            }
        }
        Say(Substitute(text));
    }

    static std::string_view LabelName(std::string_view text) {
        std::size_t end = 0;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        return text.substr(0, end);
    }

    static bool SameLabel(std::string_view left, std::string_view right) {
        return EqualNoCase(left.substr(0, LabelSignificance), right.substr(0, LabelSignificance));
    }

    void GoTo(std::string_view rest) {
        std::string_view target = SkipBlanks(rest);
        if (!target.empty() && target.front() == ':') target.remove_prefix(1);
        target = LabelName(target);
        Frame& frame = frames_.back();
        for (std::size_t i = 0; i < frame.Lines.size(); ++i) {
            const std::string_view line = SkipBlanks(frame.Lines[i]);
            if (!line.empty() && line.front() == ':' && SameLabel(LabelName(line.substr(1)), target)) {
                frame.Next = i + 1;
                return;
            }
        }
        Say(LabelNotFound);
        frames_.pop_back();
    }

    // Only "If ErrorLevel n statement": it holds when the last exit code was n or more.
    void If(std::string_view rest) {
        const std::string_view text = SkipBlanks(rest);
        const std::vector<Word> words = SplitWords(text);
        if (words.size() < 3 ||
            !EqualNoCase(text.substr(words[0].Start, words[0].End - words[0].Start), "ERRORLEVEL")) {
            Say(BadCommand);
            return;
        }
        const std::string_view number = text.substr(words[1].Start, words[1].End - words[1].Start);
        int level = 0;
        for (char c : number) {
            if (c < '0' || c > '9' || level > ErrorLevelLimit) {
                Say(BadCommand);
                return;
            }
            level = level * 10 + (c - '0');
        }
        if (errorLevel_ >= level) ExecuteStatement(text.substr(words[2].Start));
    }

    void Call(std::string_view rest) {
        const std::string_view text = SkipBlanks(rest);
        const std::vector<Word> words = SplitWords(text);
        if (words.empty()) return;
        const std::string typed = Substitute(text.substr(words[0].Start, words[0].End - words[0].Start));
        const std::optional<std::string> hostPath = FindBatchFile(typed, Places());
        if (!hostPath) {
            // What is not a batch file is run as a program, as DOS does.
            RunProgramStatement(text);
            return;
        }
        if (frames_.size() >= CallDepthLimit) {
            Complain("Call nested deeper than " + std::to_string(CallDepthLimit) + " batch files at '" +
                     PrintableText(typed) + "'; the run stops");
            Stop(BatchRefusedStatus);
            return;
        }
        std::optional<std::vector<std::string>> lines = TrustedLines(*hostPath);
        if (!lines) return;
        std::vector<std::string> arguments;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string argument = Substitute(text.substr(words[i].Start, words[i].End - words[i].Start));
            if (!argument.empty()) arguments.push_back(std::move(argument));
        }
        PushFrame(std::move(*lines), *hostPath, typed, arguments);
    }

    // The program and its arguments are taken word by word, a parameter always as one word whatever
    // it holds, and handed to the program without a shell: nothing in a name or a parameter can become
    // a command. An argument that names an existing DOS path (a cartridge alias, say) goes over as its
    // host path, never in a form the program could take for an option; a parameter the user gave as a
    // switch ("-H") goes over as typed.
    void RunProgramStatement(std::string_view statement) {
        const std::vector<Word> words = SplitWords(statement);
        if (words.empty()) return;
        const auto wordText = [&](const Word& word) {
            return statement.substr(word.Start, word.End - word.Start);
        };
        // A line without parameters, such as the launch line, may name a host program or a cartridge
        // path with blanks in it: the shortest run of words that names a program is the program, and
        // the rest, when it names an existing path as a whole, is its one argument.
        const bool literal = !HasParameter(statement);

        std::size_t programWords = 1;
        const std::string programName = Substitute(wordText(words[0]));
        FoundProgram program = FindProgram(programName, Places());
        for (std::size_t k = 1; !program.HostPath && literal && k < words.size(); ++k) {
            FoundProgram longer = FindProgram(statement.substr(0, words[k].End), Places());
            if (!longer.HostPath) continue;
            program = std::move(longer);
            programWords = k + 1;
        }
        if (!program.HostPath) {
            ProgramMissing();
            if (Launching())
                LaunchFailed(PrintableText(programName) + " could not be started: " + program.Problem);
            return;
        }

        std::vector<std::string> arguments;
        const std::string_view tail = TrimBlanks(statement.substr(words[programWords - 1].End));
        bool tailTaken = false;
        if (literal && tail.find_first_of(" \t") != std::string_view::npos) {
            if (std::optional<std::string> hostPath = ExistingHostPath(tail)) {
                arguments.push_back(NotAnOption(std::move(*hostPath)));
                tailTaken = true;
            }
        }
        for (std::size_t i = programWords; !tailTaken && i < words.size(); ++i) {
            const std::string_view written = wordText(words[i]);
            std::string argument = Substitute(written);
            if (argument.empty()) continue;
            if (HasParameter(written) && argument.front() == '-') {
                arguments.push_back(std::move(argument));
                continue;
            }
            std::optional<std::string> hostPath = ExistingHostPath(argument);
            arguments.push_back(hostPath ? NotAnOption(std::move(*hostPath)) : std::move(argument));
        }

        const std::string hostPath = NotAnOption(*program.HostPath);
        const ProgramOutcome outcome = RunProgram(hostPath, arguments);
        if (!outcome.Started) {
            // Asked to end before it could start: the run ends, nothing is missing.
            if (RunnerEndRequested()) return;
            ProgramMissing();
            // Found but not started (too many processes, no memory, no program): the reason is shown, at
            // once for a game, at the end for the loop's own programs, after what the loop says then.
            const std::string failure =
                PrintableText(hostPath) + " could not be started: " + outcome.StartProblem;
            lastStartFailure_ = failure;
            if (Launching()) LaunchFailed(failure);
            return;
        }
        errorLevel_ = outcome.Status;
        lastProgramMissing_ = false;
        if (!Launching() || RunnerEndRequested()) return;
        if (outcome.Signalled && !outcome.SignalFromTerminal) {
            LaunchFailed(PrintableText(hostPath) + " was ended by signal " + std::to_string(outcome.Signal) +
                         " (" + SignalDescription(outcome.Signal) + ")");
        } else if (!outcome.Signalled && outcome.ExitCode != 0) {
            LaunchFailed(PrintableText(hostPath) + " ended with status " + std::to_string(outcome.ExitCode));
        }
    }

    static constexpr int ErrorLevelLimit = 1000;

    const BatchRun& run_;
    std::vector<Frame> frames_;
    int errorLevel_ = 0;
    bool lastProgramMissing_ = false;
    std::string lastStartFailure_;  // why the last program that was found could not be started
    bool echoOn_ = true;
    bool stopped_ = false;
    int stopStatus_ = 0;
};

}  // namespace

int RunBatchFile(const BatchRun& run) {
    return Interpreter(run).Run();
}
