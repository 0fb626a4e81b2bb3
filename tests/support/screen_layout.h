// Where the tests look for things on the screen, and the help-bar texts they expect: one copy for all.
#pragma once

#include <cstdint>
#include <string_view>

namespace layout {

// The list: its first row and how many rows it shows (rows 1-based).
constexpr int FirstListRow = 6;
constexpr int VisibleRows = 12;

// The list's three fields on each list row (columns 1-based, widths in characters).
constexpr int FilenameColumn = 11;
constexpr int FilenameWidth = 11;
constexpr int GameTitleColumn = 26;
constexpr int GameTitleWidth = 16;
constexpr int SoftwareHouseColumn = 46;
constexpr int SoftwareHouseWidth = 25;

constexpr int MessageRow1 = 21;
constexpr int MessageRow2 = 22;
constexpr int HelpBarRow = 25;

// The four help-bar sets as the bar's row reads with its trailing blanks taken off.
constexpr std::string_view HelpSet1 =
    " Esc Exit  Enter Play  Ctrl+S Sort  Nav. Keys / Char Move Bar  Tab File Keys..";
constexpr std::string_view HelpSet2 = " Esc Exit  Ctrl+D Delete  Ctrl+R Rename  Tab Nav. Keys..";
constexpr std::string_view HelpSet3 = " Esc Abort Delete  Y / N Choice  Enter Confirm choice";
constexpr std::string_view HelpSet4 =
    " Esc / Empty Enter Abort Rename  Char Character(...)  Enter Confirm new name";

}  // namespace layout
