// The code page 437 glyph table, its stand-ins for locales without the glyphs, and the decoding of
// terminal input into PC keys.
#include <iconv.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include "host/cp437.h"
#include "host/key_decoding.h"
#include "tests/support/test_support.h"

namespace {

// glibc's converter, from the upper half of code page 437 to Unicode.
char32_t IconvGlyph(std::uint8_t byte) {
    iconv_t converter = iconv_open("UTF-32LE", "CP437");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    EXPECT_NE(converted, static_cast<std::size_t>(-1)) << "byte " << int(byte);
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp437Glyphs, UpperHalfMatchesGlibcIconv) {
    for (int byte = 128; byte <= 255; ++byte) {
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), IconvGlyph(static_cast<std::uint8_t>(byte)))
            << "byte " << byte;
    }
}

// iconv maps these to control codes; the PC screen shows the IBM pictures.
TEST(Cp437Glyphs, ControlBytesShowThePcPictures) {
    const std::array<char32_t, 32> pictures = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    for (int byte = 0; byte < 32; ++byte) {
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), pictures[byte]) << "byte " << byte;
    }
    EXPECT_EQ(Cp437Glyph(127), U'\u2302');
    for (int byte = 32; byte < 127; ++byte)
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), char32_t(byte));
}

TEST(Cp437Glyphs, EveryByteHasItsOwnGlyphAndComesBack) {
    for (int byte = 1; byte <= 255; ++byte) {
        std::uint8_t back = 0;
        ASSERT_TRUE(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(byte)), back)) << "byte " << byte;
        EXPECT_EQ(back, byte);
    }
    std::uint8_t none = 0;
    EXPECT_FALSE(Cp437FromUnicode(U'\u20AC', none));  // the euro sign is not in code page 437
}

TEST(Cp437Substitutes, EveryByteHasAStandInThatAnyTerminalCanShow) {
    // The letters of the VT100 line-drawing set and the few ncurses adds to it (arrows, block).
    const std::string lineDrawingSet = "`afgjklmnopqrstuvwxyz{|}~+,-.0";
    for (int byte = 0; byte <= 255; ++byte) {
        const Cp437Substitute substitute = Cp437SubstituteOf(static_cast<std::uint8_t>(byte));
        EXPECT_GE(substitute.LookAlike, ' ') << "byte " << byte;
        EXPECT_LE(substitute.LookAlike, '~') << "byte " << byte;
        if (substitute.LineDrawing != 0) {
            EXPECT_NE(lineDrawingSet.find(substitute.LineDrawing), std::string::npos) << "byte " << byte;
        }
        if (byte >= ' ' && byte <= '~') {
            EXPECT_EQ(substitute.LookAlike, byte);
            EXPECT_EQ(substitute.LineDrawing, 0) << "byte " << byte;
        }
    }
}

// ncurses' own names of the line-drawing characters, valid once a terminal is set up.
class LineDrawingOfATerminal : public ::testing::Test {
   protected:
    void SetUp() override {
        output_ = std::fopen("/dev/null", "w");
        input_ = std::fopen("/dev/null", "r");
        ASSERT_NE(output_, nullptr);
        ASSERT_NE(input_, nullptr);
        screen_ = newterm("tmux-256color", output_, input_);
        if (screen_ == nullptr) GTEST_SKIP() << "no terminfo entry for tmux-256color";
        // The names stand for the terminal's own characters, not ASCII stand-ins.
        ASSERT_NE(ACS_ULCORNER & A_ALTCHARSET, 0u);
    }
    void TearDown() override {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        if (output_ != nullptr) std::fclose(output_);
        if (input_ != nullptr) std::fclose(input_);
    }

   private:
    SCREEN* screen_ = nullptr;
    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
};

TEST_F(LineDrawingOfATerminal, FrameCharactersGiveTheirSingleLineCounterpart) {
    struct FrameCase {
        char32_t Glyph;
        chtype LineDrawing;
    };
    const FrameCase cases[] = {
        {U'┌', ACS_ULCORNER}, {U'╔', ACS_ULCORNER}, {U'╒', ACS_ULCORNER}, {U'╓', ACS_ULCORNER},
        {U'┐', ACS_URCORNER}, {U'╗', ACS_URCORNER}, {U'╕', ACS_URCORNER}, {U'╖', ACS_URCORNER},
        {U'└', ACS_LLCORNER}, {U'╚', ACS_LLCORNER}, {U'╘', ACS_LLCORNER}, {U'╙', ACS_LLCORNER},
        {U'┘', ACS_LRCORNER}, {U'╝', ACS_LRCORNER}, {U'╛', ACS_LRCORNER}, {U'╜', ACS_LRCORNER},
        {U'─', ACS_HLINE},    {U'═', ACS_HLINE},    {U'│', ACS_VLINE},    {U'║', ACS_VLINE},
        {U'┬', ACS_TTEE},     {U'╦', ACS_TTEE},     {U'╤', ACS_TTEE},     {U'╥', ACS_TTEE},
        {U'┴', ACS_BTEE},     {U'╩', ACS_BTEE},     {U'╧', ACS_BTEE},     {U'╨', ACS_BTEE},
        {U'├', ACS_LTEE},     {U'╠', ACS_LTEE},     {U'╞', ACS_LTEE},     {U'╟', ACS_LTEE},
        {U'┤', ACS_RTEE},     {U'╣', ACS_RTEE},     {U'╡', ACS_RTEE},     {U'╢', ACS_RTEE},
        {U'┼', ACS_PLUS},     {U'╬', ACS_PLUS},     {U'╪', ACS_PLUS},     {U'╫', ACS_PLUS},
        {U'░', ACS_CKBOARD},  {U'▒', ACS_CKBOARD},  {U'▓', ACS_CKBOARD},  {U'█', ACS_BLOCK},
        {U'°', ACS_DEGREE},   {U'±', ACS_PLMINUS},  {U'•', ACS_BULLET},   {U'♦', ACS_DIAMOND},
        {U'↑', ACS_UARROW},   {U'↓', ACS_DARROW},   {U'←', ACS_LARROW},   {U'→', ACS_RARROW},
    };
    int boxAndBlockBytes = 0;
    for (const FrameCase& c : cases) {
        std::uint8_t byte = 0;
        ASSERT_TRUE(Cp437FromUnicode(c.Glyph, byte)) << "U+" << std::hex << std::uint32_t(c.Glyph);
        EXPECT_EQ(NCURSES_ACS(Cp437SubstituteOf(byte).LineDrawing), c.LineDrawing) << "byte " << int(byte);
        if (byte >= 176 && byte <= 223) ++boxAndBlockBytes;
    }
    // Every box-drawing byte (179-218) and the shades and full block around them are in the table.
    EXPECT_EQ(boxAndBlockBytes, 44);
}

// Sets the whole locale for the lifetime of the guard, then goes back to the C locale every program
// starts in.
class InLocale {
   public:
    explicit InLocale(const char* name) : set_(std::setlocale(LC_ALL, name) != nullptr) {}
    ~InLocale() { std::setlocale(LC_ALL, "C"); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
    bool Set() const { return set_; }

   private:
    bool set_;
};

// Whether glibc's converter can write the character in the character set.
bool Encodable(char32_t unicode, const char* charset) {
    iconv_t converter = iconv_open(charset, "UTF-32LE");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << charset;
    unsigned char in[4] = {static_cast<unsigned char>(unicode), static_cast<unsigned char>(unicode >> 8),
                           static_cast<unsigned char>(unicode >> 16),
                           static_cast<unsigned char>(unicode >> 24)};
    char out[8] = {};
    char* inPointer = reinterpret_cast<char*>(in);
    char* outPointer = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    return converted != static_cast<std::size_t>(-1);
}

void ExpectGlyphsShownAsTheCharsetHasThem(const char* charset) {
    for (int byte = 0; byte <= 255; ++byte) {
        const auto character = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(Cp437GlyphInLocale(character), Encodable(Cp437Glyph(character), charset))
            << charset << ", byte " << byte;
    }
}

TEST(Cp437Locale, GlyphsAreShownWhereTheLocalesCharacterSetHasThem) {
    {
        InLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.Set());
        for (int byte = 0; byte <= 255; ++byte)
            EXPECT_TRUE(Cp437GlyphInLocale(static_cast<std::uint8_t>(byte))) << "byte " << byte;
    }
    {
        InLocale plain("C");
        ASSERT_TRUE(plain.Set());
        ExpectGlyphsShownAsTheCharsetHasThem("ASCII");
        EXPECT_FALSE(Cp437GlyphInLocale(201));  // ╔
        EXPECT_TRUE(Cp437GlyphInLocale('A'));
    }
}

// A Latin-1 locale of our own, as few systems have one installed: its letters are shown as they are,
// its missing box characters are not.
TEST(Cp437Locale, Latin1LettersAreShownAndBoxCharactersAreNot) {
    TempDir locales;
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + (locales / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
    setenv("LOCPATH", locales.Path().c_str(), 1);
    {
        InLocale latin1("en_US.ISO-8859-1");
        ASSERT_TRUE(latin1.Set());
        ExpectGlyphsShownAsTheCharsetHasThem("ISO-8859-1");
        EXPECT_TRUE(Cp437GlyphInLocale(130));   // é
        EXPECT_FALSE(Cp437GlyphInLocale(205));  // ═
    }
    unsetenv("LOCPATH");
}

TerminalInput Character(std::uint32_t value) {
    return TerminalInput{false, value};
}
TerminalInput KeyCodeInput(int value) {
    return TerminalInput{true, static_cast<std::uint32_t>(value)};
}

constexpr RuntimeKeyCodes Codes{KEY_MAX + 7, KEY_MAX + 8};

struct KeyCase {
    const char* Name;
    TerminalInput Input;
    std::uint8_t Character;
    std::uint8_t ScanCode;
};

TEST(KeyDecoding, TerminalKeysBecomeTheirPcKeys) {
    const KeyCase cases[] = {
        {"Ctrl+D", Character(4), 4, 0},
        {"Ctrl+R", Character(18), 18, 0},
        {"Ctrl+S", Character(19), 19, 0},
        {"Tab", Character(9), 9, 0},
        {"Enter as CR", Character(13), 13, 0},
        {"Enter as LF", Character(10), 13, 0},
        {"Enter of the keypad", KeyCodeInput(KEY_ENTER), 13, 0},
        {"Backspace as DEL", Character(127), 8, 0},
        {"Backspace as BS", Character(8), 8, 0},
        {"Backspace key", KeyCodeInput(KEY_BACKSPACE), 8, 0},
        {"Esc", Character(27), 27, 0},
        {"lower-case letter as typed", Character('t'), 't', 0},
        {"digit", Character('7'), '7', 0},
        {"e acute", Character(0xE9), 130, 0},
        {"u umlaut", Character(0xFC), 129, 0},
        {"no-break space", Character(0xA0), 255, 0},
        {"F1", KeyCodeInput(KEY_F(1)), 0, 59},
        {"F10", KeyCodeInput(KEY_F(10)), 0, 68},
        {"Home", KeyCodeInput(KEY_HOME), 0, 71},
        {"Up", KeyCodeInput(KEY_UP), 0, 72},
        {"PgUp", KeyCodeInput(KEY_PPAGE), 0, 73},
        {"Left", KeyCodeInput(KEY_LEFT), 0, 75},
        {"Right", KeyCodeInput(KEY_RIGHT), 0, 77},
        {"End", KeyCodeInput(KEY_END), 0, 79},
        {"Down", KeyCodeInput(KEY_DOWN), 0, 80},
        {"PgDn", KeyCodeInput(KEY_NPAGE), 0, 81},
        {"Ins", KeyCodeInput(KEY_IC), 0, 82},
        {"Del", KeyCodeInput(KEY_DC), 0, 83},
        {"Ctrl+PgUp", KeyCodeInput(Codes.CtrlPgUp), 0, 132},
        {"Ctrl+PgDn", KeyCodeInput(Codes.CtrlPgDn), 0, 118},
    };
    for (const KeyCase& c : cases) {
        RawKey key;
        ASSERT_TRUE(DecodeKey(c.Input, Codes, key)) << c.Name;
        EXPECT_EQ(key.Character, c.Character) << c.Name;
        EXPECT_EQ(key.ScanCode, c.ScanCode) << c.Name;
    }
}

TEST(KeyDecoding, InputWithoutAPcKeyGivesNothing) {
    const TerminalInput inputs[] = {
        Character(0x20AC),         // euro sign
        Character(0x263A),         // a smiling face: on the PC only a picture, never typed as Ctrl+A
        Character(0),              // Ctrl+@
        KeyCodeInput(KEY_F(11)),   // the PC's F11 has a scan code beyond 8 bits
        KeyCodeInput(KEY_RESIZE),  // the console handles it itself
        KeyCodeInput(KEY_MOUSE),
    };
    for (const TerminalInput& input : inputs) {
        RawKey key{99, 99};
        EXPECT_FALSE(DecodeKey(input, Codes, key)) << input.Value;
    }
}

TEST(KeyDecoding, EscFollowedByALetterIsAltLetter) {
    const std::pair<std::uint32_t, std::uint8_t> letters[] = {
        {'x', 45}, {'X', 45}, {'a', 30}, {'q', 16}, {'m', 50}};
    for (const auto& [letter, scanCode] : letters) {
        RawKey key;
        ASSERT_TRUE(DecodeAltKey(Character(letter), key)) << char(letter);
        EXPECT_EQ(key.Character, 0);
        EXPECT_EQ(key.ScanCode, scanCode) << char(letter);
    }
    RawKey key;
    EXPECT_FALSE(DecodeAltKey(Character('1'), key));
    EXPECT_FALSE(DecodeAltKey(Character(27), key));
    EXPECT_FALSE(DecodeAltKey(KeyCodeInput(KEY_UP), key));
}

}  // namespace
