// Shadowed boxes, the help bar and the message lines, drawn through the console.
#include "screen/boxes.h"

#include <array>

#include "host/console_host.h"
#include "screen/console.h"
#include "screen/main_screen.h"

namespace {

constexpr char FrameTopLeft = '\xC9';
constexpr char FrameHorizontal = '\xCD';
constexpr char FrameTopRight = '\xBB';
constexpr char FrameVertical = '\xBA';
constexpr char FrameBottomLeft = '\xC8';
constexpr char FrameBottomRight = '\xBC';
constexpr char Blank = ' ';

static_assert(HelpBarRow == ScreenRows, "the help bar is the screen's last row");

constexpr std::uint8_t ShadowAttribute = 8;  // dark grey on black

constexpr int HelpBarStartColumn = 2;
constexpr std::size_t HelpPartLimit = ScreenColumns;
// The console moves on to the next row as soon as the last column is written, and row 25 would scroll the
// screen; so an item that ends right of column 76 gets no separating spaces.
constexpr int HelpSeparatorLimit = 77;
constexpr char HelpSeparator = '|';

constexpr int MessageFirstRow = MessageBox.Top;  // line n is row MessageFirstRow + n
constexpr int MessageBlankColumn = 6;
constexpr int MessageBlankWidth = static_cast<int>(MessageLimit);  // as wide as the longest message
// The text sits two columns left of the blanked columns' centre, so a text of 70 or 71 characters
// starts on the message box's left frame.
constexpr int MessageCentreBase = 4;

constexpr int MaxHelpItems = 5;
struct HelpItems {
    int Count = 0;
    std::array<std::string_view, MaxHelpItems> Items{};
};

constexpr std::array<HelpItems, 4> HelpSets = {{
    {5, {"Esc|Exit", "Enter|Play", "Ctrl+S|Sort", "Nav. Keys / Char|Move Bar", "Tab|File Keys.."}},
    {4, {"Esc|Exit", "Ctrl+D|Delete", "Ctrl+R|Rename", "Tab|Nav. Keys.."}},
    {3, {"Esc|Abort Delete", "Y / N|Choice", "Enter|Confirm choice"}},
    {3, {"Esc / Empty Enter|Abort Rename", "Char|Character(...)", "Enter|Confirm new name"}},
}};

}  // namespace

void DrawShadowBox(int left, int top, int right, int bottom, std::uint8_t background,
                   std::uint8_t foreground) {
    const std::uint8_t saved = CurrentAttribute();
    SetBackground(background);
    SetForeground(foreground);

    MoveCursor(left, top);
    WriteChar(FrameTopLeft);
    for (int column = left + 1; column < right; ++column)
        WriteChar(FrameHorizontal);
    WriteChar(FrameTopRight);

    for (int row = top + 1; row < bottom; ++row) {
        MoveCursor(left, row);
        WriteChar(FrameVertical);
        for (int column = left + 1; column < right; ++column)
            WriteChar(Blank);
        WriteChar(FrameVertical);
        SetCellAttribute(right + 1, row, ShadowAttribute);
    }

    MoveCursor(left, bottom);
    WriteChar(FrameBottomLeft);
    for (int column = left + 1; column < right; ++column) {
        WriteChar(FrameHorizontal);
        SetCellAttribute(column, bottom + 1, ShadowAttribute);
    }
    WriteChar(FrameBottomRight);
    SetCellAttribute(right + 1, bottom, ShadowAttribute);
    SetCellAttribute(right, bottom + 1, ShadowAttribute);
    SetCellAttribute(right + 1, bottom + 1, ShadowAttribute);

    SetAttribute(saved);
}

void HelpBarItem(std::string_view item) {
    const std::size_t bar = item.find(HelpSeparator);
    const std::string_view key = bar == std::string_view::npos ? std::string_view() : item.substr(0, bar);
    const std::string_view meaning = bar == std::string_view::npos ? item : item.substr(bar + 1);

    const std::uint8_t saved = CurrentAttribute();
    SetBackground(LightGrey);
    SetForeground(Blue);
    WriteText(key.substr(0, HelpPartLimit));
    WriteChar(Blank);
    SetForeground(Black);
    WriteText(meaning.substr(0, HelpPartLimit));
    if (CursorColumn() < HelpSeparatorLimit) WriteText("  ");
    SetAttribute(saved);
}

void HelpBar(int set) {
    SetBackground(LightGrey);
    SetWindow(1, HelpBarRow, ScreenColumns, HelpBarRow);
    ClearWindow();
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    MoveCursor(HelpBarStartColumn, HelpBarRow);
    if (set < HelpNavigationKeys || set > HelpRenameInput) return;
    const HelpItems& items = HelpSets[static_cast<std::size_t>(set - 1)];
    for (int i = 0; i < items.Count; ++i)
        HelpBarItem(items.Items[static_cast<std::size_t>(i)]);
}

void MessageLine(int line, std::string_view text) {
    SetBackground(Cyan);
    SetForeground(Black);
    const int row = MessageFirstRow + line;
    MoveCursor(MessageBlankColumn, row);
    WriteChar(Blank, MessageBlankWidth);
    const int length = static_cast<int>(text.size());
    MoveCursor(MessageCentreBase + (MessageBlankWidth - length) / 2, row);
    WriteText(text);
}

void ClearMessageLines() {
    MessageLine(1, "");
    MessageLine(2, "");
}
