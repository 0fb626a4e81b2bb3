// A small program on the real terminal console for the end-to-end tests: draws known cells in known
// colours and shows the KeyCode of every key it reads.
//
// Keys: Q ends the run with exit code 0 leaving the screen as it is, C clears the screen and ends with 0,
// W works for about two seconds writing a progress line (Ctrl+C during it must end the run), S shows the
// cursor at the key line and H hides it again, F waits until two keys are typed ahead, drops them and
// shows FLUSHED on row 8. Every other key is shown on row
// 6 ("LAST: nnn") and appended to row 7 (the last twelve).
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/console_host.h"
#include "host/dos.h"
#include "screen/console.h"

namespace {

// One sample of each kind of glyph: box drawing, blocks, letters of the upper half, the pictures of
// the control bytes (7, 8, 10 and 13 included, which must not act as controls) and the house.
constexpr std::string_view GlyphSample =
    "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB\x82\x81\xE1\x01\x02\x03\x07\x08\x0A\x0D\x7F";

void DrawProbe() {
    SetBackground(Blue);
    SetForeground(Yellow);
    MoveCursor(1, 1);
    WriteText("KEY PROBE");
    SetBackground(Black);
    SetForeground(LightGrey);
    MoveCursor(1, 2);
    WriteText(GlyphSample);
    // Row 3: the sixteen foregrounds on black, as the letters A to P.
    MoveCursor(1, 3);
    for (int colour = 0; colour < 16; ++colour) {
        SetForeground(static_cast<std::uint8_t>(colour));
        WriteChar(static_cast<char>('A' + colour));
    }
    // Row 4: the eight backgrounds under white, as the digits 0 to 7.
    MoveCursor(1, 4);
    SetForeground(White);
    for (int colour = 0; colour < 8; ++colour) {
        SetBackground(static_cast<std::uint8_t>(colour));
        WriteChar(static_cast<char>('0' + colour));
    }
    SetBackground(Black);
    SetForeground(LightGrey);
    MoveCursor(1, 6);
    WriteText("READY");
}

void ShowKey(KeyCode key, std::vector<KeyCode>& history) {
    char line[16];
    std::snprintf(line, sizeof line, "LAST: %3d", key);
    MoveCursor(1, 6);
    WriteText(line);
    // The codes of the last keys, up to twelve of them.
    history.push_back(key);
    if (history.size() > 12) history.erase(history.begin());
    std::string codes;
    for (KeyCode code : history)
        codes += std::to_string(code) + " ";
    MoveCursor(1, 7);
    WriteText(codes + std::string(80 - codes.size(), ' '));
}

void Work() {
    for (int step = 1; step <= 100; ++step) {
        char line[16];
        std::snprintf(line, sizeof line, "WORK %3d", step);
        MoveCursor(1, 9);
        WriteText(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Busy until the test has typed two more keys, which then wait unread in the terminal, as keys typed
// while a program works do; gives up after ten seconds.
void WaitForTypedAhead() {
    constexpr int TypedAhead = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int waiting = 0;
    while (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting < TypedAhead &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

[[noreturn]] void Run() {
    StartConsole();
    ClearScreen();
    HideCursor();
    DrawProbe();
    std::vector<KeyCode> history;
    for (;;) {
        const KeyCode key = ReadKeyCode();
        switch (key) {
            case 'Q':
                ExitProgram(0);
            case 'C':
                ClearScreen();
                ExitProgram(0);
            case 'W':
                Work();
                MoveCursor(1, 9);
                WriteText("WORK DONE");
                break;
            case 'S':
                MoveCursor(10, 6);
                ShowCursor();
                break;
            case 'H':
                HideCursor();
                break;
            case 'F':
                WaitForTypedAhead();
                FlushKeyboard();
                MoveCursor(1, 8);
                WriteText("FLUSHED");
                break;
            default:
                ShowKey(key, history);
                break;
        }
    }
}

}  // namespace

// ncurses keeps a small record of its own when it cannot set up the terminal; not ours to free.
// NOLINTBEGIN(bugprone-reserved-identifier): the names LeakSanitizer looks up
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtinfo.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
// NOLINTEND(bugprone-reserved-identifier)

int main() {
    try {
        Run();
    } catch (const EndOfRun& end) {
        HostConsoleEnd(end.Report);
        return end.ExitCode;
    }
}
