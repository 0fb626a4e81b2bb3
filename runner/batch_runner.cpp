// The statements of the two batch files the menu writes, run as the DOS command interpreter runs them.
#include "runner/batch_runner.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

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

// Where a word of a line lies, for the statements that look at the words as written.
struct WordSpan {
    std::size_t Start = 0;
    std::size_t End = 0;
};

std::vector<WordSpan> SplitWords(std::string_view text) {
    std::vector<WordSpan> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size()) break;
        WordSpan word{i, i};
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        word.End = i;
        words.push_back(word);
    }
    return words;
}

}  // namespace

bool LookedForOnPathOnly(std::string_view program) {
    return program.find_first_of("\\/:") == std::string_view::npos && !EqualNoCase(program, DefaultEmulator);
}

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
std::optional<std::string> Refusal(const BatchFile& file, const std::string& hostPath) {
    // Appended piece by piece: g++ 12 at -O2 takes "'" + a temporary string for an overlapping copy.
    std::string name = "'";
    name += PrintableText(AbsolutePath(hostPath));
    name += '\'';
    switch (file.Problem) {
        case BatchFileProblem::None:
            return std::nullopt;
        case BatchFileProblem::Missing:
        case BatchFileProblem::Unreadable:
            return "cannot read " + name + ": " + file.Reason;
        case BatchFileProblem::SymbolicLink:
            return "not running " + name + ": it is a symbolic link";
        case BatchFileProblem::NotRegularFile:
            return "not running " + name + ": it is not a regular file";
        case BatchFileProblem::SeveralLinks:
            return "not running " + name +
                   ": it has other names too (hard links); a batch file is run only under its one name";
        case BatchFileProblem::ForeignOwner:
            return "not running " + name + ": it belongs to another user (user id " +
                   std::to_string(file.Owner) + "); only your own and root's batch files are run";
        case BatchFileProblem::WritableByOthers:
            return "not running " + name + ": others than its owner may change it (mode " +
                   OctalMode(file.Mode) + "); 'chmod go-w' on it lets it run";
        case BatchFileProblem::NotAsWritten:
            return "not running " + name + ": it was changed after it was written";
    }
    return std::nullopt;
}

// A path the program would take for an option is given in a form it cannot.
std::string NotAnOption(std::string hostPath) {
    if (!hostPath.empty() && hostPath.front() == '-') hostPath.insert(0, "./");
    return hostPath;
}

// More than any line the menu writes, by far; a longer one is no batch line, and holding it could take
// all the memory there is (a sparse file of gigabytes without a line end).
constexpr std::size_t LineLimit = std::size_t{64} * 1024;
constexpr std::size_t LineChunk = 4096;

enum class LineRead { Line, End, Failed, TooLong };

// The lines of a running batch file. DOS reads a batch file line by line at an offset, so only the line
// being run is held, however long the file; here through the descriptor that was checked, with a little
// read ahead that is dropped whenever a program has run (it may have changed the file). A file that the
// loop's own menu wrote comes from the bytes the menu reported instead.
class BatchText {
   public:
    explicit BatchText(BatchFile file) : file_(std::move(file)) {}
    explicit BatchText(std::string bytes) : bytes_(std::move(bytes)) {}
    ~BatchText() { CloseBatchFile(file_); }
    BatchText(BatchText&& other) noexcept
        : file_(std::exchange(other.file_, BatchFile{})),
          bytes_(std::move(other.bytes_)),
          buffer_(std::move(other.buffer_)),
          bufferStart_(other.bufferStart_) {}
    BatchText& operator=(BatchText&& other) noexcept {
        if (this != &other) {
            CloseBatchFile(file_);
            file_ = std::exchange(other.file_, BatchFile{});
            bytes_ = std::move(other.bytes_);
            buffer_ = std::move(other.buffer_);
            bufferStart_ = other.bufferStart_;
        }
        return *this;
    }
    BatchText(const BatchText&) = delete;
    BatchText& operator=(const BatchText&) = delete;

    // The line at the offset, without its line end, and the offset of the next one. The text ends at
    // its end-of-file mark.
    LineRead LineAt(std::uint64_t offset, std::string& line, std::uint64_t& next, std::string& reason) {
        line.clear();
        if (offset == NoMoreLines) return LineRead::End;
        std::uint64_t at = offset;
        for (;;) {
            if (at < bufferStart_ || at >= bufferStart_ + buffer_.size()) {
                if (!Fill(at, reason)) return LineRead::Failed;
                if (buffer_.empty()) {
                    if (at == offset) return LineRead::End;
                    next = at;
                    break;
                }
            }
            const std::string_view ahead = std::string_view(buffer_).substr(at - bufferStart_);
            const std::size_t end = ahead.find_first_of(LineEnds);
            line.append(ahead.substr(0, end));
            if (line.size() > LineLimit) return LineRead::TooLong;
            if (end == std::string_view::npos) {
                at += ahead.size();
                continue;
            }
            if (ahead[end] == EndOfFileMark) {
                if (line.empty() && at + end == offset) return LineRead::End;
                next = NoMoreLines;
            } else {
                next = at + end + 1;
            }
            break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return LineRead::Line;
    }

    // What was read ahead is read again.
    void Forget() {
        buffer_.clear();
        bufferStart_ = 0;
    }

   private:
    static constexpr std::uint64_t NoMoreLines = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::string_view LineEnds{"\n\x1a", 2};

    bool Fill(std::uint64_t at, std::string& reason) {
        bufferStart_ = at;
        if (file_.Handle < 0) {
            buffer_ = at < bytes_.size() ? bytes_.substr(at, LineChunk) : std::string();
            return true;
        }
        buffer_.resize(LineChunk);
        const std::optional<std::size_t> got =
            ReadBatchFileAt(file_, at, buffer_.data(), buffer_.size(), reason);
        buffer_.resize(got ? *got : 0);
        return got.has_value();
    }

    BatchFile file_;
    std::string bytes_;  // when there is no file
    std::string buffer_;
    std::uint64_t bufferStart_ = 0;
};

struct Frame {
    explicit Frame(BatchText text) : Text(std::move(text)) {}
    BatchText Text;
    std::uint64_t Next = 0;                                    // offset of the next line
    std::array<std::string, HighestParameter + 1> Parameters;  // %0 to %9
    std::string Directory;                                     // host directory of the batch file
    std::string HostPath;
};

// One word of a statement, as the runner reads back what the menu writes.
struct Word {
    std::string Text;
    bool Quoted = false;         // it was written in double quotes, which Text no longer holds
    bool FromParameter = false;  // a parameter went into it
};

// "%%" is one "%", %0 to %9 are the batch file's parameters (each one word, whatever it holds), and any
// other "%" is itself.
void AppendExpanded(std::string_view text, const std::array<std::string, HighestParameter + 1>& parameters,
                    Word& word) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next == '%') {
            word.Text += '%';
            ++i;
        } else if (text[i] == '%' && next >= '0' && next <= '9') {
            word.Text += parameters[static_cast<std::size_t>(next - '0')];
            word.FromParameter = true;
            ++i;
        } else {
            word.Text += text[i];
        }
    }
}

// The words of a statement. A word that begins with a double quote runs to the next quote that is
// followed by a blank or the line's end, blanks and quotes within it kept: that is how the menu writes a
// path with a blank in it. Any other word runs to the next blank.
std::vector<Word> StatementWords(std::string_view text,
                                 const std::array<std::string, HighestParameter + 1>& parameters) {
    std::vector<Word> words;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size()) break;
        Word word;
        std::size_t end = i;
        std::size_t next = 0;
        if (text[i] == '"') {
            word.Quoted = true;
            end = i + 1;
            while (end < text.size() &&
                   !(text[end] == '"' && (end + 1 == text.size() || IsBlank(text[end + 1]))))
                ++end;
            // Without its closing quote the word runs to the line's end.
            next = end < text.size() ? end + 1 : end;
            AppendExpanded(text.substr(i + 1, end - i - 1), parameters, word);
        } else {
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            next = end;
            AppendExpanded(text.substr(i, end - i), parameters, word);
        }
        words.push_back(std::move(word));
        i = next;
    }
    return words;
}

class Interpreter {
   public:
    explicit Interpreter(const BatchRun& run) : run_(run) {}

    BatchEnd Run() {
        std::optional<BatchText> text = TrustedText(run_.BatchFile);
        if (!text) return End();
        PushFrame(std::move(*text), run_.BatchFile, run_.Name, run_.Arguments);
        // One line at a time, however long the file: a Call only pushes a frame, so the line stays put
        // while it runs.
        std::string line;
        while (!frames_.empty()) {
            if (RunnerEndRequested()) Stop(RunnerSignalledStatus);
            if (stopped_) return End();
            Frame& frame = frames_.back();
            if (!NextLine(frame, frame.Next, line, frame.Next)) {
                frames_.pop_back();
                continue;
            }
            ExecuteLine(line);
        }
        // The reason a program of the loop's own could not be started comes after what the loop said.
        if (!RunnerEndRequested() && lastProgramMissing_ && !lastStartFailure_.empty())
            Complain(lastStartFailure_);
        return End();
    }

   private:
    BatchEnd End() const {
        BatchEnd end;
        end.NamedTheMenu = namedTheMenu_;
        if (stopped_) {
            end.Status = stopStatus_;
            end.Stopped = true;
        } else if (RunnerEndRequested()) {
            end.Status = RunnerSignalledStatus;
            end.Stopped = true;
        } else {
            end.Status = errorLevel_;
            if (lastProgramMissing_)
                end.Status = lastStartFailure_.empty() ? ProgramNotFoundStatus : ProgramNotStartedStatus;
        }
        return end;
    }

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

    // The text of a batch file that may be run; otherwise the user is told why, and the run stops. A file
    // the loop's own menu reported writing is run as the menu wrote it: when it no longer holds those
    // bytes, another loop in the same folder (or anyone who may write there) has written it since, and
    // that file is not run, but the choice the user made in this loop's menu is.
    std::optional<BatchText> TrustedText(const std::string& hostPath) {
        BatchFile file = OpenBatchFile(hostPath, written_);
        if (file.Written) {
            if (file.Problem != BatchFileProblem::None) {
                // Piece by piece: g++ 12 at -O2 takes "'" + a temporary string for an overlapping copy.
                std::string message = "'";
                message += PrintableText(AbsolutePath(hostPath));
                message +=
                    "' is no longer what the menu wrote (another loop in this folder may have written "
                    "it since); running the menu's own choice instead";
                Complain(message);
            }
            std::string bytes = written_[*file.Written].Bytes;
            CloseBatchFile(file);
            return BatchText(std::move(bytes));
        }
        if (const std::optional<std::string> refusal = Refusal(file, hostPath)) {
            Complain(*refusal);
            Stop(BatchRefusedStatus);
            return std::nullopt;
        }
        return BatchText(std::move(file));
    }

    // The line of the frame's batch file at the offset; false at its end, which a read error or a line
    // beyond all measure also is, after the user has been told.
    bool NextLine(Frame& frame, std::uint64_t offset, std::string& line, std::uint64_t& next) {
        std::string reason;
        switch (frame.Text.LineAt(offset, line, next, reason)) {
            case LineRead::Line:
                return true;
            case LineRead::End:
                return false;
            case LineRead::Failed:
                Complain("cannot read '" + PrintableText(AbsolutePath(frame.HostPath)) + "': " + reason);
                break;
            case LineRead::TooLong:
                Complain("a line of '" + PrintableText(AbsolutePath(frame.HostPath)) + "' is longer than " +
                         std::to_string(LineLimit) + " bytes; the run stops");
                break;
        }
        line.clear();
        Stop(BatchRefusedStatus);
        return false;
    }

    // A program started by a called batch file, the launch of a game: when it fails the user is shown
    // why, and the menu does not come back over it at once.
    bool Launching() const { return frames_.size() > 1; }

    void LaunchFailed(std::string_view message) {
        Complain(message);
        run_.Console.Acknowledge();
    }
    void PushFrame(BatchText text, const std::string& hostPath, std::string_view name,
                   const std::vector<std::string>& arguments) {
        Frame frame(std::move(text));
        frame.HostPath = hostPath;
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
    // A game is found where the menu checked it was: the launch file's own folder is the current one.
    SearchPlaces ProgramPlaces(std::string_view program) const {
        if (Launching() && LookedForOnPathOnly(program)) return SearchPlaces{"", run_.SearchPath};
        return Places();
    }

    // The text with the parameters of the running batch file in it, and "%%" as one "%".
    std::string Substitute(std::string_view text) const {
        Word word;
        AppendExpanded(text, frames_.back().Parameters, word);
        return std::move(word.Text);
    }

    std::vector<Word> Words(std::string_view text) const {
        return StatementWords(text, frames_.back().Parameters);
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
        // Looked for from the start of the file, line by line, as DOS does.
        Frame& frame = frames_.back();
        std::string scanned;
        std::uint64_t next = 0;
        for (std::uint64_t offset = 0; NextLine(frame, offset, scanned, next); offset = next) {
            const std::string_view line = SkipBlanks(scanned);
            if (!line.empty() && line.front() == ':' && SameLabel(LabelName(line.substr(1)), target)) {
                frame.Next = next;
                return;
            }
        }
        if (stopped_) return;
        Say(LabelNotFound);
        frames_.pop_back();
    }

    // Only "If ErrorLevel n statement": it holds when the last exit code was n or more.
    void If(std::string_view rest) {
        const std::string_view text = SkipBlanks(rest);
        const std::vector<WordSpan> words = SplitWords(text);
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
        const std::vector<Word> words = Words(text);
        if (words.empty()) return;
        const std::string& typed = words[0].Text;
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
        std::optional<BatchText> called = TrustedText(*hostPath);
        if (!called) return;
        // The called file gets its parameters as DOS gives them, quotes and all.
        std::vector<std::string> arguments;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (words[i].Quoted) {
                arguments.push_back('"' + words[i].Text + '"');
            } else if (!words[i].Text.empty()) {
                arguments.push_back(words[i].Text);
            }
        }
        PushFrame(std::move(*called), *hostPath, typed, arguments);
    }

    // The program and its arguments are taken word by word, a parameter always as one word whatever
    // it holds, and handed to the program without a shell: nothing in a name or a parameter can become
    // a command. The program is its whole first word, as the menu checked it: never a shorter run of
    // characters that happens to name a program too. An argument that names an existing DOS path (a
    // cartridge alias, say) goes over as its host path, never in a form the program could take for an
    // option; a parameter the user gave as a switch ("-H") goes over as typed.
    void RunProgramStatement(std::string_view statement) {
        const std::vector<Word> words = Words(statement);
        if (words.empty()) return;
        // The menu reports the files it writes, and only the report of its latest run counts.
        const bool menu = !run_.Menu.empty() && EqualNoCase(words[0].Text, run_.Menu);
        if (menu) {
            namedTheMenu_ = true;
            written_.clear();
        }

        const FoundProgram program = FindProgram(words[0].Text, ProgramPlaces(words[0].Text));
        if (!program.HostPath) {
            ProgramMissing();
            if (Launching())
                LaunchFailed(PrintableText(program.Shown) + " could not be started: " + program.Problem);
            return;
        }

        std::vector<std::string> arguments;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const Word& word = words[i];
            if (word.Text.empty()) continue;
            if (word.FromParameter && word.Text.front() == '-') {
                arguments.push_back(word.Text);
                continue;
            }
            std::optional<std::string> hostPath = ExistingHostPath(word.Text);
            arguments.push_back(hostPath ? NotAnOption(std::move(*hostPath)) : word.Text);
        }

        const std::string hostPath = NotAnOption(*program.HostPath);
        ProgramOutcome outcome = RunProgram(hostPath, arguments, menu);
        for (Frame& frame : frames_)
            frame.Text.Forget();
        if (menu) written_ = std::move(outcome.WrittenFiles);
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
    bool namedTheMenu_ = false;
    std::vector<WrittenFile> written_;  // what the menu's latest run reported it wrote
    bool stopped_ = false;
    int stopStatus_ = 0;
};

}  // namespace

BatchEnd RunBatchFile(const BatchRun& run) {
    return Interpreter(run).Run();
}
