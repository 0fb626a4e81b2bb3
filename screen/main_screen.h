// The fixed frame of the browser screen, and the two texts of its title line that are stored scrambled.
#pragma once

#include <string_view>

#include "common/text.h"

// ---- The screen's layout: 1-based columns and rows of the 80 x 25 screen, for the program and the tests

struct ScreenBox {
    int Left;
    int Top;
    int Right;
    int Bottom;
};

// The title line, in a box of its own at the top.
constexpr ScreenBox TitleBox = {3, 1, 78, 3};
constexpr int TitleColumn = 4;
constexpr int TitleRow = 2;

// The list: at most 12 entries show at a time, from row 6 on, in a box whose frame is the row above
// (with the column headers on it) and the row below.
constexpr int FirstListRow = 6;
constexpr int ListRowCapacity = 12;
constexpr ScreenBox ListBox = {9, FirstListRow - 1, 72, FirstListRow + ListRowCapacity};

// Field columns and widths of a list row; the columns between them keep the frame's separators.
constexpr int FilenameColumn = 11;
constexpr int FilenameWidth = 11;
// With -Color a name ending in ".GBC" takes column 22 too, which is blank in the frame.
constexpr int ColorFilenameWidth = 12;
constexpr int GameTitleColumn = 26;
constexpr int GameTitleWidth = 16;
constexpr int SoftwareHouseColumn = 46;
constexpr int SoftwareHouseWidth = 25;

// The message box: message line n (1 or 2) is row MessageBox.Top + n.
constexpr ScreenBox MessageBox = {4, 20, 77, 23};

// The help bar is the screen's last row.
constexpr int HelpBarRow = 25;

void DrawMainScreen();
Text<TextLimit> DescrambleText(std::string_view stored);
// The plain texts of the title line, each passed through DescrambleText at every use.
Text<11> ProductName();  // "The Cartavo"
Text<23> CreditText();
