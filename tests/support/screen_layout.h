// Where the tests look for things on the screen, and the help-bar texts they expect: one copy for all.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/main_screen.h"

namespace layout {

// The list's rows and the three fields on each row, the message lines and the help bar, as the screen's
// layout table has them (the golden pictures pin them down).
using ::FirstListRow;
constexpr int VisibleRows = ::ListRowCapacity;
using ::FilenameColumn;
using ::FilenameWidth;
using ::GameTitleColumn;
using ::GameTitleWidth;
using ::SoftwareHouseColumn;
using ::SoftwareHouseWidth;

constexpr int MessageRow1 = MessageBox.Top + 1;
constexpr int MessageRow2 = MessageBox.Top + 2;
using ::HelpBarRow;

// The four help-bar sets as the bar's row reads with its trailing blanks taken off.
constexpr std::string_view HelpSet1 =
    " Esc Exit  Enter Play  Ctrl+S Sort  Nav. Keys / Char Move Bar  Tab File Keys..";
constexpr std::string_view HelpSet2 = " Esc Exit  Ctrl+D Delete  Ctrl+R Rename  Tab Nav. Keys..";
constexpr std::string_view HelpSet3 = " Esc Abort Delete  Y / N Choice  Enter Confirm choice";
constexpr std::string_view HelpSet4 =
    " Esc / Empty Enter Abort Rename  Char Character(...)  Enter Confirm new name";

}  // namespace layout
