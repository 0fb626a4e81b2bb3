// Shared drawing of the menu screens: shadowed boxes, the help bar in row 25 and the two message lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text.h"

// A double-line box with a one-cell dark grey drop shadow to its right and below. The box and its shadow
// must lie on the screen: left < right <= 79, top < bottom <= 24. The current attribute is kept.
void DrawShadowBox(int left, int top, int right, int bottom, std::uint8_t background,
                   std::uint8_t foreground);

// One "key|meaning" item at the cursor: the key in blue, the meaning in black, on light grey, then two
// spaces while the cursor is left of column 77. The current attribute is kept.
void HelpBarItem(std::string_view item);

// Help-bar sets for HelpBar.
enum HelpBarSet : int {
    HelpNavigationKeys = 1,
    HelpFileKeys = 2,
    HelpDeleteConfirmation = 3,
    HelpRenameInput = 4,
};

// Redraws row 25 with the items of the set (any other number leaves it blank). Leaves a light grey
// background in the current attribute, the whole screen as window and the cursor after the last item.
void HelpBar(int set);

// Message lines 1 and 2, rows 21 and 22 of the message box.
constexpr int MessageLineCount = 2;
constexpr std::size_t MessageLimit = 71;

// Blanks columns 6-76 of the line and writes the text (at most 71 characters) near its centre. Leaves
// black on cyan as the current attribute and the cursor right after the text.
void MessageLine(int line, std::string_view text);
template <std::size_t N>
void MessageLine(int line, const Text<N>& text) {
    MessageLine(line, text.View());
}

// Both message lines blank; the cursor ends at column 39 of row 22.
void ClearMessageLines();
