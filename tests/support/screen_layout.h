// Where the tests look for things on the screen, and the help-bar texts they expect: one copy for all.
#pragma once

#include <cstdint>
#include <string_view>

#include "browser/browser.h"

namespace layout {

// The list's rows and the three fields on each row, as the browser lays them out (the golden pictures
// pin them down).
using ::FirstListRow;
constexpr int VisibleRows = ::ListRowCapacity;
using ::FilenameColumn;
using ::FilenameWidth;
using ::GameTitleColumn;
using ::GameTitleWidth;
using ::SoftwareHouseColumn;
using ::SoftwareHouseWidth;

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
