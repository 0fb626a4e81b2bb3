// Code page 437 as the PC's screen shows it: the glyph of every byte, how to show it where the terminal's
// character set lacks that glyph, and the byte of a typed character.
#pragma once

#include <cstdint>

// The Unicode character that shows the byte on screen: 0 as a blank, 1-31 and 127 as the PC's pictures
// (a smiling face, hearts, arrows ... a house), 32-126 as ASCII, 128-255 as letters, box and block
// characters and symbols.
char32_t Cp437Glyph(std::uint8_t character);

// The byte whose glyph is the Unicode character, if code page 437 has one: true and the byte, else false.
// The blank of byte 0 is not found (a typed blank is byte 32).
bool Cp437FromUnicode(char32_t unicode, std::uint8_t& character);

// True when the character set of the current locale (LC_CTYPE) can show the byte's glyph in one cell. Always
// true under UTF-8; under C, POSIX or Latin-1 the box and block characters, among others, cannot be shown.
bool Cp437GlyphInLocale(std::uint8_t character);

// What stands for a byte whose glyph the locale cannot show. LineDrawing is the letter that names the
// matching character of the terminal's line-drawing set (as VT100 and terminfo's acsc name them: 'l' the
// upper left corner, 'q' the horizontal line ...; double lines become single ones), or 0 where there is
// none. LookAlike is a printable ASCII character, for places without that set.
struct Cp437Substitute {
    char LineDrawing = 0;
    char LookAlike = '?';
};
Cp437Substitute Cp437SubstituteOf(std::uint8_t character);
