// Screen pictures of the screen tests: rows as UTF-8 glyphs and colour letters, and golden files of them.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <cstdint>

// A code page 437 byte as the glyph it shows, in UTF-8.
std::string GlyphOf(std::uint8_t character);
// The 80 cells of a screen row (1-25) as glyphs.
std::string GlyphRow(int row);

// A picture of the whole screen: 25 rows of glyphs and 25 rows of one colour letter per cell, with the
// legend of the letters. Attributes missing from the legend show as "?".
struct ScreenPicture {
    std::map<char, std::uint8_t> Legend;
    std::vector<std::string> Glyphs;
    std::vector<std::string> Colours;
};

// The golden file's format: "#" comments, "legend <letter> <hex> <words>" lines, "glyphs" and 25 rows,
// "colours" and 25 rows.
ScreenPicture ReadGoldenPicture(const std::string& path);
// The same format read from a stream, naming the source in its complaints.
ScreenPicture ReadPicture(std::istream& in, const std::string& source);
// The screen as it is now, in the letters of the given legend.
ScreenPicture CapturePicture(const std::map<char, std::uint8_t>& legend);
// Empty when equal; otherwise the differing rows, expected above actual with the columns marked.
std::string PictureDifference(const ScreenPicture& expected, const ScreenPicture& actual);
