// Code page 437 as the PC's screen shows it: the glyph of every byte, and the byte of a typed character.
#pragma once

#include <cstdint>

// The Unicode character that shows the byte on screen: 0 as a blank, 1-31 and 127 as the PC's pictures
// (a smiling face, hearts, arrows ... a house), 32-126 as ASCII, 128-255 as letters, box and block
// characters and symbols.
char32_t Cp437Glyph(std::uint8_t character);

// The byte whose glyph is the Unicode character, if code page 437 has one: true and the byte, else false.
// The blank of byte 0 is not found (a typed blank is byte 32).
bool Cp437FromUnicode(char32_t unicode, std::uint8_t& character);
