// The console for tests in process: the same screen memory, keys from a script instead of a terminal.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/pc_keyboard.h"
#include "host/console_host.h"

// A key as the program's KeyCode: codes below 128 are characters, the others extended keys.
RawKey ScriptKey(KeyCode code);
// A character byte as typed, 128-255 included (it then arrives unchanged, not as an extended key).
RawKey ScriptChar(std::uint8_t character);

// Replaces the script. A run that reads past its end is ended as by Ctrl+Break (255).
void SetKeyScript(std::initializer_list<RawKey> keys);
void SetKeyScript(const RawKey* keys, std::size_t count);
void AppendKeys(std::initializer_list<RawKey> keys);
std::size_t KeysLeft();

// Ctrl+Break as if pressed now: the next key read or screen write ends the run with 255.
void ScriptBreak();

// Called each time a key is about to be handed out, when the screen has settled for it: a test may look
// at the screen there and append the next keys. Null (the default) for none.
using KeyReadHook = void (*)();
void SetKeyReadHook(KeyReadHook hook);

struct ScriptedCursor {
    int Column = 1;
    int Row = 1;
    bool Visible = true;
};
ScriptedCursor CursorState();
// The report given at the end of the last run (empty when it ended without a checked failure).
Text<TextLimit> LastReport();
