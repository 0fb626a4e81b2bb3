// What of a name from the disk reaches the terminal in a message.
#include "common/printable.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

TEST(PrintableTextTest, EveryControlATerminalCouldActOnIsShownAsAQuestionMark) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/games/mgba", "/usr/games/mgba"},
        {"Game Boy/Pok\xc3\xa9mon.gb", "Game Boy/Pok\xc3\xa9mon.gb"},  // UTF-8 letters stay
        {"\xe2\x96\x91 \xf0\x9f\x8e\xae", "\xe2\x96\x91 \xf0\x9f\x8e\xae"},
        {"a\x1b[2Jb", "a?[2Jb"},
        {"\x07\x08\t\n\r", "?????"},
        {std::string("nul\0x", 5), "nul?x"},
        {"del\x7f", "del?"},
        {"c1 \x9b"
         "2J \x85 \x80",
         "c1 ?2J ? ?"},  // C1 as single bytes
        {"utf-8 c1 \xc2\x9b"
         "2J",
         "utf-8 c1 ?2J"},                            // C1 written in UTF-8
        {"latin-1 \xe9t\xe9", "latin-1 \xe9t\xe9"},  // no control in an 8-bit code either
        {"cut \xe2\x96", "cut \xe2?"},
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(::testing::PrintToString(name));
        EXPECT_EQ(PrintableText(name), shown);
    }
}

// The whole C1 row, U+0080 to U+009F, in UTF-8 and as single bytes, up to its last control: each is one
// "?". The first character after it, U+00A0, is a letter again.
TEST(PrintableTextTest, EachOfTheC1ControlsIsOneQuestionMark) {
    constexpr unsigned FirstC1 = 0x80;
    constexpr unsigned LastC1 = 0x9F;
    for (unsigned control = FirstC1; control <= LastC1; ++control) {
        const char second = static_cast<char>(control);
        SCOPED_TRACE(control);
        EXPECT_EQ(PrintableText(std::string{'a', '\xc2', second, 'b'}), "a?b");
        EXPECT_EQ(PrintableText(std::string{'a', second, 'b'}), "a?b");
        EXPECT_EQ(PrintableText(std::string{'\xc2', second}), "?");
    }
    EXPECT_EQ(PrintableText("a\xc2\xa0"
                            "b"),
              "a\xc2\xa0"
              "b");
}
