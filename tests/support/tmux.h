// A real terminal for end-to-end tests: one program run in a private, detached tmux session of 80x25.
//
// Use:
//     TmuxSession session({CartselPath(), "/?"}, {.Directory = dir.Path()});
//     ASSERT_TRUE(session.WaitForText("Cartsel"));          // polls the pane, bounded by a timeout
//     session.SendKeys({"Down", "Down", "Enter"});            // tmux key names: Up Down Left Right Home End
//                                                             // PPage NPage IC DC F1..F12 Enter Escape Tab
//                                                             // BSpace C-c C-d M-x C-PPage C-NPage Space
//                                                             // each once the program waits for a key
//     session.SendLiteral("tetris");                          // typed as it is, UTF-8 included, the same
//     session.TypeAhead({"f", "a"});                          // at once, whatever the program is doing
//     session.TypeAheadLiteral("fg\n");                       // at once, to a shell in the pane
//     std::string screen = session.Capture();                 // 25 lines of what the pane shows
//     std::string colours = session.CaptureWithEscapes();     // the same with SGR colour escapes (-e)
//     PaneCell cell = session.Cells()[0][4];                  // row 1, column 5: glyph, colours, bold
//     std::optional<int> code = session.WaitForExit();        // the program's exit status, or nullopt
//     EXPECT_EQ(session.TerminalModesBefore(), session.TerminalModesAfter());  // `stty -g` around the run
//
// Every session runs on its own tmux server (a private socket, -L with a unique name, no configuration
// file of the user's), so tests may run in parallel and never touch a user's tmux. The pane stays after
// the program ends, showing what the program left, so the final screen can still be captured. When the object
// goes, every process the session started is ended (each carries a mark of the session in its environment,
// also after it left the pane's process group or session, or was stopped), then the server.
//
// The command is started through a small shell wrapper, in the given directory, with exactly the
// environment given (plus TERM, LANG and PATH): it records `stty -g` of the pane's terminal before and
// after the program, the program's process id and its exit status.
//
// Keys wait for the program instead of for a time: the session sets CARTAVO_KEY_NOTICE to a file of its
// own, to which the terminal console of the programs built for the tests (CARTAVO_BUILD_DIR and
// CARTAVO_CARTSEL lead to them) appends "ready" each time it is about to wait for a key with nothing
// typed ahead; the shipped programs give no such notice. The menu empties its keyboard buffer before
// each key it reads, as on the PC, so a key sent before that notice could be dropped; SendKeys and
// SendLiteral send each key only after a notice newer than the key before (or once the program has
// ended), and fail the test after a timeout.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

// The pane's cursor as tmux has it: visible flag, 0-based column and row.
struct PaneCursor {
    int Visible = -1;
    int Column = -1;
    int Row = -1;
};

// One cell of a captured pane: its character (UTF-8) and colours as the terminal got them: 0-7 the ANSI
// colours (1 red, 4 blue), 8-15 their bright forms, 16-255 the rest of the 256, -1 the terminal's default.
struct PaneCell {
    std::string Glyph;
    int Foreground = -1;
    int Background = -1;
    bool Bold = false;
    bool Reverse = false;
    bool Underline = false;
};
using PaneCells = std::vector<std::vector<PaneCell>>;
// Reads the output of capture-pane -e into rows of cells (rows end where tmux trimmed the blanks).
PaneCells ParseEscapedCapture(std::string_view capture);

struct TmuxOptions {
    std::filesystem::path Directory = std::filesystem::current_path();
    // Extra environment variables of the program, NAME and value.
    std::vector<std::pair<std::string, std::string>> Environment;
    // TERM inside the pane: tmux-256color matches the keys tmux sends (16 colours and more); "screen",
    // tmux's own default, has 8 colours; under xterm-256color tmux sends Home and End as a VT220 does.
    std::string Term = "tmux-256color";
    std::string Lang = "C.UTF-8";
    int Columns = 80;
    int Rows = 25;
};

// A TERM value as a part of a test's name, which takes letters, digits and '_' only: "tmux_256color".
inline std::string TermAsName(std::string term) {
    for (char& c : term) {
        if (c == '-') c = '_';
    }
    return term;
}

class TmuxSession {
   public:
    static constexpr std::chrono::milliseconds DefaultTimeout = DefaultWait;

    // Starts the command (program path and its arguments, no shell involved) in a new session.
    explicit TmuxSession(const std::vector<std::string>& command, const TmuxOptions& options = {});
    ~TmuxSession();  // NOLINT(bugprone-exception-escape): see its definition
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // True when tmux could be found and the session was started (tests skip when tmux is missing).
    static bool Available();

    // Named keys, one argument each ("Up", "C-c", "M-x", "F10", "Enter"); see tmux(1) KEY BINDINGS.
    // Each is sent once the program waits for it.
    void SendKeys(const std::vector<std::string>& keys);
    // Text typed character by character, no key names (send-keys -l), each once the program waits for it.
    void SendLiteral(std::string_view text);
    // Named keys sent at once, while the program may be busy: for tests of typing ahead.
    void TypeAhead(const std::vector<std::string>& keys);
    // Text sent at once, no key names: for a shell in the pane, which gives no key-wait notice.
    void TypeAheadLiteral(std::string_view text);
    // Waits until the program waits for a key that has not been sent yet, or has ended; false after the
    // timeout. What it drew before is then written to the terminal (tmux may show it a moment later).
    bool WaitForKeyWait(std::chrono::milliseconds timeout = DefaultTimeout) const;
    // How often the program has come to wait for a key so far.
    int KeyWaits() const;
    // Bytes as a terminal sends them, escape sequences included, in one write to the program.
    void SendBytes(std::string_view bytes);

    // What the pane shows now: one line per row, trailing blanks removed, rows joined by '\n'.
    std::string Capture() const;
    // The same with the colour and attribute escapes tmux keeps for each cell (capture-pane -e).
    std::string CaptureWithEscapes() const;
    // CaptureWithEscapes() read into cells: Cells()[row - 1][column - 1].
    PaneCells Cells() const { return ParseEscapedCapture(CaptureWithEscapes()); }
    // One row (1-based) of Capture(), or "" past the last row.
    std::string Row(int row) const;

    // Polls the pane until the text appears anywhere in it; false after the timeout. These waits for the
    // pane give up soon after the program has ended: what it shows then no longer changes.
    bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = DefaultTimeout) const;
    // Polls until the row (1-based, trailing blanks removed) is exactly the text.
    bool WaitForRow(int row, std::string_view text, std::chrono::milliseconds timeout = DefaultTimeout) const;
    // Polls until the text has gone from the pane; false after the timeout.
    bool WaitForTextGone(std::string_view text, std::chrono::milliseconds timeout = DefaultTimeout) const;

    // Waits for the program's end: its exit status (128 + n after signal n), or nullopt on timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout = DefaultTimeout) const;
    bool Exited() const;

    // The program's process id (0 until it has started), e.g. to send it a signal with kill(2).
    int ProgramPid(std::chrono::milliseconds timeout = DefaultTimeout) const;
    // Sends the signal to the program, after waiting for it to start. True when it was sent.
    bool Signal(int signalNumber) const;

    // `stty -g` of the pane's terminal just before the program started and just after it ended
    // ("" when not known yet; the "after" one is written once the program has ended).
    std::string TerminalModesBefore() const;
    std::string TerminalModesAfter() const;

    // Changes the pane's size, as a user resizing the terminal window does (the program gets SIGWINCH).
    void Resize(int columns, int rows);

    // Runs one tmux command on this session's server, e.g. {"display-message", "-p", "#{pane_tty}"}:
    // its standard output.
    std::string Tmux(const std::vector<std::string>& arguments) const;
    // What tmux's format gives for the pane, with its line end: PaneFormat("#{cursor_flag}") is "1\n".
    std::string PaneFormat(std::string_view format) const;
    PaneCursor Cursor() const;
    const std::string& Target() const { return target_; }

   private:
    // How long the pane may still change after the program has ended: tmux draws what it last wrote.
    static constexpr std::chrono::milliseconds ExitGrace{1000};

    std::string ReadState(std::string_view name) const;
    // Eventually(condition, timeout), but false once the program has ended and the grace is over.
    bool WhileRunning(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;
    // The environment entry every process of the session carries.
    std::string SessionEntry() const;
    // Waits for the key wait, then sends one key with the send-keys arguments given.
    void SendOne(const std::vector<std::string>& sendKeysArguments, std::string_view shown);

    std::string socket_;
    std::string target_;
    std::filesystem::path stateDir_;
    std::filesystem::path noticeFile_;  // where the program tells that it waits for a key
    bool started_ = false;
    int waitsSeen_ = 0;  // KeyWaits() when the last key was sent
};
