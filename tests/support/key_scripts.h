// Key scripts for the scripted console, built from key codes and typed text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/pc_keyboard.h"
#include "common/text.h"
#include "host/scripted/scripted_console.h"

// Scripts are plain vectors of RawKey in the order the keys are pressed, so pieces made from codes
// and from text can be chained with +.
inline std::vector<RawKey> Keys(std::initializer_list<KeyCode> codes) {
    std::vector<RawKey> keys;
    for (KeyCode code : codes)
        keys.push_back(ScriptKey(code));
    return keys;
}

inline std::vector<RawKey> Typed(std::string_view typed) {
    std::vector<RawKey> keys;
    for (char c : typed)
        keys.push_back(ScriptChar(static_cast<std::uint8_t>(c)));
    return keys;
}

// The left script is taken by value and extended, so a named script used there stays unchanged.
inline std::vector<RawKey> operator+(std::vector<RawKey> keys, const std::vector<RawKey>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}
