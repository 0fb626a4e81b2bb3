// The key-wait notice file of a program on the real terminal console, read by the end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
    const auto deadline = std::chrono::steady_clock::now() + TmuxSession::DefaultTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (NoticeCount(file) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
