// The looks of the menu's colours on a terminal without colours: reverse, bold and underline, as the PC's
// monochrome adapter shows them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/terminal/terminal.h"

namespace {

struct LookCase {
    const char* What;
    std::uint8_t Attribute;
    MonochromeLook Look;
};

std::string Described(const MonochromeLook& look) {
    std::string text;
    if (look.Reverse) text += "reverse ";
    if (look.Bold) text += "bold ";
    if (look.Underline) text += "underline ";
    return text.empty() ? "plain" : text;
}

// Each colour of the menu's screens tells the same apart as on the PC: the bar from the list rows, the
// help bar's keys from their words, the input field from the message box, the shadow from nothing.
TEST(MonochromeLook, TheMenusColoursShowAsTheMonochromeAdapterShowsThem) {
    const LookCase cases[] = {
        {"list row: white on blue", 0x1F, {.Reverse = false, .Bold = true, .Underline = false}},
        {"bar: yellow on light grey", 0x7E, {.Reverse = true, .Bold = true, .Underline = false}},
        {"help bar key: blue on light grey", 0x71, {.Reverse = true, .Bold = false, .Underline = true}},
        {"help bar word: black on light grey", 0x70, {.Reverse = true, .Bold = false, .Underline = false}},
        {"message box: black on cyan", 0x30, {.Reverse = false, .Bold = false, .Underline = false}},
        {"shadow: dark grey on black", 0x08, {.Reverse = false, .Bold = false, .Underline = false}},
        {"plain light grey on black", 0x07, {.Reverse = false, .Bold = false, .Underline = false}},
        {"blue on black", 0x01, {.Reverse = false, .Bold = false, .Underline = true}},
        {"light blue on black", 0x09, {.Reverse = false, .Bold = true, .Underline = true}},
        {"white on light grey", 0x7F, {.Reverse = true, .Bold = true, .Underline = false}},
        {"light cyan frame on blue", 0x1B, {.Reverse = false, .Bold = true, .Underline = false}},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Described(MonochromeLookOf(c.Attribute)), Described(c.Look));
    }
}

// The blink bit (bit 7) is no part of the background: a blinking bar is still reverse.
TEST(MonochromeLook, TheBlinkBitChangesNothing) {
    for (int attribute = 0; attribute < 0x80; ++attribute) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(Described(MonochromeLookOf(static_cast<std::uint8_t>(attribute | 0x80))),
                  Described(MonochromeLookOf(static_cast<std::uint8_t>(attribute))));
    }
}

}  // namespace
