// The glyphs of code page 437, what stands for them where the locale lacks them, and the reverse lookup
// for typed characters.
#include "host/terminal/cp437.h"

#include <langinfo.h>
#include <wchar.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "host/dos.h"

namespace {

constexpr std::size_t GlyphCount = 256;
constexpr std::uint8_t FirstAscii = 0x20;
constexpr std::uint8_t LastAscii = 0x7E;

// Bytes below 32 and 127 show as pictures on the PC screen, never as control codes: a game title holding
// such a byte must not move the cursor or break the frame.
constexpr std::array<char32_t, 32> LowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t HouseGlyph = U'\u2302';

constexpr std::array<char32_t, 128> HighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::array<char32_t, GlyphCount> MakeGlyphTable() {
    std::array<char32_t, GlyphCount> table{};
    for (std::size_t byte = 0; byte < GlyphCount; ++byte) {
        if (byte < FirstAscii) {
            table[byte] = LowGlyphs[byte];
        } else if (byte <= LastAscii) {
            table[byte] = static_cast<char32_t>(byte);
        } else if (byte == LastAscii + 1) {
            table[byte] = HouseGlyph;
        } else {
            table[byte] = HighGlyphs[byte - 128];
        }
    }
    return table;
}

constexpr std::array<char32_t, GlyphCount> GlyphTable = MakeGlyphTable();

// Plain ASCII for every glyph, by look rather than by meaning: a frame stays a frame ("+==+"), an accented
// letter keeps its letter. Where nothing looks alike, a question mark.
constexpr std::array<char, 32> LowLookAlikes = {
    ' ', 'o', 'o', '*', '*', '*', '*', 'o', '#', 'o', '#', '?', '?', '?', '?', '*',
    '>', '<', '|', '!', 'P', 'S', '-', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v',
};
constexpr char HouseLookAlike = '^';
// Bytes 128-255, sixteen to a line.
constexpr const char HighLookAlikes[] =
    "CueaaaaceeeiiiAA"   // Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--%%!<>"   // á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "::#|++++++|+++++"   // ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++=++"   // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####"   // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGnEoutOOOd8oen"   // α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ";  // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
static_assert(sizeof HighLookAlikes == 128 + 1);

// The bytes each character of the terminal's line-drawing set stands for. Double and mixed lines have only
// single-line counterparts there; the three shades share the one checkerboard ('h', the "board of
// squares", is a newline picture on VT100s and their followers).
struct LineDrawingGroup {
    char Letter;
    const char* Bytes;
};
constexpr std::array<LineDrawingGroup, 25> LineDrawingGroups = {{
    {'x', "\xB3\xBA"},                  // │ ║
    {'q', "\xC4\xCD"},                  // ─ ═
    {'l', "\xDA\xC9\xD5\xD6"},          // ┌ ╔ ╒ ╓
    {'k', "\xBF\xBB\xB8\xB7"},          // ┐ ╗ ╕ ╖
    {'m', "\xC0\xC8\xD4\xD3"},          // └ ╚ ╘ ╙
    {'j', "\xD9\xBC\xBE\xBD"},          // ┘ ╝ ╛ ╜
    {'t', "\xC3\xCC\xC6\xC7"},          // ├ ╠ ╞ ╟
    {'u', "\xB4\xB9\xB5\xB6"},          // ┤ ╣ ╡ ╢
    {'w', "\xC2\xCB\xD1\xD2"},          // ┬ ╦ ╤ ╥
    {'v', "\xC1\xCA\xCF\xD0"},          // ┴ ╩ ╧ ╨
    {'n', "\xC5\xCE\xD8\xD7"},          // ┼ ╬ ╪ ╫
    {'a', "\xB0\xB1\xB2"},              // ░ ▒ ▓
    {'0', "\xDB\xDC\xDD\xDE\xDF\xFE"},  // █ ▄ ▌ ▐ ▀ ■
    {'`', "\x04"},                      // ♦
    {'~', "\x07\xF9\xFA"},              // • ∙ ·
    {'f', "\xF8"},                      // °
    {'g', "\xF1"},                      // ±
    {'y', "\xF3"},                      // ≤
    {'z', "\xF2"},                      // ≥
    {'{', "\xE3"},                      // π
    {'}', "\x9C"},                      // £
    {',', "\x1B\x11"},                  // ← ◄
    {'+', "\x1A\x10"},                  // → ►
    {'-', "\x18\x1E"},                  // ↑ ▲
    {'.', "\x19\x1F"},                  // ↓ ▼
}};

constexpr std::array<Cp437Substitute, GlyphCount> MakeSubstituteTable() {
    std::array<Cp437Substitute, GlyphCount> table{};
    for (std::size_t byte = 0; byte < GlyphCount; ++byte) {
        char lookAlike = HouseLookAlike;
        if (byte < FirstAscii) {
            lookAlike = LowLookAlikes[byte];
        } else if (byte <= LastAscii) {
            lookAlike = static_cast<char>(byte);
        } else if (byte > LastAscii + 1) {
            lookAlike = HighLookAlikes[byte - 128];
        }
        table[byte].LookAlike = lookAlike;
    }
    for (const LineDrawingGroup& group : LineDrawingGroups) {
        for (const char* byte = group.Bytes; *byte != '\0'; ++byte)
            table[static_cast<std::uint8_t>(*byte)].LineDrawing = group.Letter;
    }
    return table;
}

constexpr std::array<Cp437Substitute, GlyphCount> SubstituteTable = MakeSubstituteTable();

constexpr const char* Utf8Codeset = "UTF-8";

}  // namespace

char32_t Cp437Glyph(std::uint8_t character) {
    return GlyphTable[character];
}

bool Cp437GlyphInLocale(std::uint8_t character) {
    // Every glyph is in Unicode; the test below would say so too, but UTF-8 must not depend on the widths
    // the C library assigns to the pictures.
    if (std::strcmp(nl_langinfo(CODESET), Utf8Codeset) == 0) return true;
    const auto glyph = static_cast<wchar_t>(GlyphTable[character]);
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t state{};
    return std::wcrtomb(bytes.data(), glyph, &state) != static_cast<std::size_t>(-1) && wcwidth(glyph) == 1;
}

Cp437Substitute Cp437SubstituteOf(std::uint8_t character) {
    return SubstituteTable[character];
}

bool Cp437FromUnicode(char32_t unicode, std::uint8_t& character) {
    for (std::size_t byte = 1; byte < GlyphCount; ++byte) {
        if (GlyphTable[byte] == unicode) {
            character = static_cast<std::uint8_t>(byte);
            return true;
        }
    }
    return false;
}

// Code page 437 to UTF-8 without the locale: a listing is read by scripts, whatever the terminal shows.
std::size_t GlyphsInUtf8(std::string_view text, char* room, std::size_t roomSize) {
    std::size_t length = 0;
    for (const char c : text) {
        const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(c));
        std::array<char, 3> bytes{};
        std::size_t count = 0;
        if (glyph < 0x80) {
            bytes[count++] = static_cast<char>(glyph);
        } else if (glyph < 0x800) {
            bytes[count++] = static_cast<char>(0xC0 | (glyph >> 6));
            bytes[count++] = static_cast<char>(0x80 | (glyph & 0x3F));
        } else {
            bytes[count++] = static_cast<char>(0xE0 | (glyph >> 12));
            bytes[count++] = static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
            bytes[count++] = static_cast<char>(0x80 | (glyph & 0x3F));
        }
        if (length + count > roomSize) break;
        std::memcpy(room + length, bytes.data(), count);
        length += count;
    }
    return length;
}
