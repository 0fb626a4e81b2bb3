// The fixed frame of the browser screen, and the two texts of its title line that are stored scrambled.
#pragma once

#include <string_view>

#include "common/text.h"

void DrawMainScreen();
Text<TextLimit> DescrambleText(std::string_view stored);
// The plain texts of the title line, each passed through DescrambleText at every use.
Text<11> ProductName();  // "The Cartavo"
Text<23> CreditText();
