// The scripted console: keys come from a fixed script, the screen stays in memory for the test to read.
#include "host/scripted/scripted_console.h"

#include <array>

#include "common/exit_codes.h"
#include "common/pc_keyboard.h"
#include "host/dos.h"

namespace {

// 1 << 18 is 262144 keys; SetKeyScript and AppendKeys both drop what goes beyond it without a
// word.
constexpr std::size_t ScriptCapacity = 1 << 18;

// Next <= Count <= ScriptCapacity holds throughout: the keys from Next up to Count are still to be
// read.
struct ScriptState {
    std::array<RawKey, ScriptCapacity> Keys{};
    std::size_t Count = 0;
    std::size_t Next = 0;
    bool BreakPending = false;
    ScriptedCursor Cursor;
    Text<TextLimit> Report;
    KeyReadHook Hook = nullptr;
};

ScriptState Script;

// The break is spent before ExitProgram leaves, as nothing after that call runs.
[[noreturn]] void EndAsBreak() {
    Script.BreakPending = false;
    ExitProgram(ExitBreak);
}

}  // namespace

RawKey ScriptKey(KeyCode code) {
    if (code < ExtendedKeyOffset) return RawKey{code, 0};
    return RawKey{0, ScanCodeOfKeyCode(code)};
}

RawKey ScriptChar(std::uint8_t character) {
    return RawKey{character, 0};
}

void SetKeyScript(const RawKey* keys, std::size_t count) {
    Script.Count = 0;
    Script.Next = 0;
    for (std::size_t i = 0; i < count && Script.Count < ScriptCapacity; ++i)
        Script.Keys[Script.Count++] = keys[i];
}

void SetKeyScript(std::initializer_list<RawKey> keys) {
    SetKeyScript(keys.begin(), keys.size());
}

// Next stays where it is, so keys can be added in the middle of a run.
void AppendKeys(std::initializer_list<RawKey> keys) {
    for (const RawKey& key : keys) {
        if (Script.Count < ScriptCapacity) Script.Keys[Script.Count++] = key;
    }
}

std::size_t KeysLeft() {
    return Script.Count - Script.Next;
}

void ScriptBreak() {
    Script.BreakPending = true;
}

void SetKeyReadHook(KeyReadHook hook) {
    Script.Hook = hook;
}

ScriptedCursor CursorState() {
    return Script.Cursor;
}

Text<TextLimit> LastReport() {
    return Script.Report;
}

// The keys, the read position and the hook are kept, so a script may be set before the run starts;
// a break asked for before it is forgotten.
void HostConsoleStart() {
    ScreenMemory.fill(ScreenCell{});
    Script.Cursor = ScriptedCursor{};
    Script.Report.Clear();
    Script.BreakPending = false;
}

void HostConsoleEnd(const Text<TextLimit>& report) {
    Script.Report = report;
}

void HostScreenChanged() {}

void HostSetCursor(int column, int row, bool visible) {
    Script.Cursor = ScriptedCursor{column, row, visible};
}

// The hook goes first, so that what it does counts for this very read: with Count and Next both 3,
// one key appended there makes Count 4 and Keys[3] is returned instead of a break.
RawKey HostReadKey() {
    if (Script.Hook != nullptr) Script.Hook();
    if (Script.BreakPending || Script.Next >= Script.Count) EndAsBreak();
    return Script.Keys[Script.Next++];
}

// A script stands for keys typed after the screen has settled, so nothing of it is dropped.
void HostFlushKeyboard() {}

void HostCheckBreak() {
    if (Script.BreakPending) EndAsBreak();
}
