// Names from the disk and the command line as they may be shown on a terminal.
#pragma once

#include <string>
#include <string_view>

// The text with every byte a terminal could take as a control shown as "?": C0, DEL, C1 as single bytes
// and C1 written in UTF-8 (U+0080 to U+009F). UTF-8 letters stay, and so do the letters of an 8-bit
// code, which are no control there either.
std::string PrintableText(std::string_view text);
