// The key-wait notice file of a program on the real terminal console, read by the end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

// How many "ready" lines the file holds; every line must be exactly that.
inline int NoticeCount(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) return 0;
    const std::string text = ReadWholeFile(file);
    constexpr std::string_view line = "ready\n";
    int lines = 0;
    for (std::size_t at = 0; at < text.size(); at += line.size()) {
        EXPECT_EQ(text.substr(at, line.size()), line) << text;
        ++lines;
    }
    return lines;
}

// Polls until the file holds at least that many lines; false after the timeout.
inline bool WaitForNotices(const std::filesystem::path& file, int count) {
    return Eventually([&] { return NoticeCount(file) >= count; });
}
