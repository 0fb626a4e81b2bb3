// The command line of an in-process run, given as the words a test writes.
#pragma once

#include <string>
#include <vector>

#include "host/dos.h"

// SetCommandLine with the executable's host path and the words after it.
inline void SetCommandWords(const std::string& executable, const std::vector<std::string>& words) {
    std::vector<const char*> pointers;
    pointers.reserve(words.size());
    for (const std::string& word : words)
        pointers.push_back(word.c_str());
    SetCommandLine(executable, static_cast<int>(pointers.size()), pointers.data());
}
