// The code page 437 glyph table, its stand-ins for locales without the glyphs, and the decoding of
// terminal input into PC keys.
#include <iconv.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/terminal/cp437.h"
#include "host/terminal/curses_api.h"
#include "host/terminal/key_decoding.h"
#include "tests/support/test_support.h"

namespace {

// glibc's converter, from the upper half of code page 437 to Unicode.
char32_t IconvGlyph(std::uint8_t byte) {
    // iconv_open takes the target character set first and the source second. Naming the byte order
    // (LE) keeps a byte order mark out of the result, so one character fills exactly the four
    // bytes of out.
    iconv_t converter = iconv_open("UTF-32LE", "CP437");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open says it failed
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    // iconv moves these pointers on and counts the sizes down as it converts, so it works on
    // copies and out still points at the first byte afterwards.
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns one. After a failed conversion the caller gets what is in out, which
    // starts as zeros.
    EXPECT_NE(converted, static_cast<std::size_t>(-1)) << "byte " << int(byte);
    // Puts the little-endian bytes together whatever the order of the host: byte 201 comes out as
    // 54 25 00 00, which gives 0x2554, the double upper left corner.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp437Glyphs, UpperHalfMatchesGlibcIconv) {
    // The counter is an int, as in the other loops up to 255 here: a std::uint8_t would wrap from
    // 255 to 0 and the loop would not end.
    for (int byte = 128; byte <= 255; ++byte) {
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), IconvGlyph(static_cast<std::uint8_t>(byte)))
            << "byte " << byte;
    }
}

// iconv maps these to control codes; the PC screen shows the IBM pictures.
TEST(Cp437Glyphs, ControlBytesShowThePcPictures) {
    // The index is the byte. Byte 0 shows a blank, the same glyph as byte 32, which is why the
    // round trip in the next test starts at 1.
    const std::array<char32_t, 32> pictures = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    for (std::size_t byte = 0; byte < 32; ++byte) {
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), pictures[byte]) << "byte " << byte;
    }
    EXPECT_EQ(Cp437Glyph(127), U'\u2302');
    for (int byte = 32; byte < 127; ++byte)
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(byte)), char32_t(byte));
}

// Going from byte to glyph and back proves that no two of the bytes 1 to 255 share a glyph: if two
// did, one of them would come back as the other. Byte 0 is left out because it shares the space
// with byte 32, and the way back has to give 32.
TEST(Cp437Glyphs, EveryByteHasItsOwnGlyphAndComesBack) {
    for (int byte = 1; byte <= 255; ++byte) {
        // Starts at 0, a value the loop never expects, so a lookup that returns true without
        // setting the result is caught.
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
        // A substitute has two parts: LookAlike, a printable ASCII character that has to be there
        // for every byte, and LineDrawing, a letter of the VT100 set, or 0 where the byte has no
        // counterpart in it.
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
    // newterm fills the table that the ACS_ names read from, so a screen has to exist before a
    // test uses them. Both streams are /dev/null, which lets this run without a real terminal;
    // only the terminfo entry is needed, and the test is skipped where that is not installed.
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
    // GoogleTest calls this after a failed or skipped SetUp too, hence the null checks. The screen
    // goes first and the streams last, because endwin still writes to output_.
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
    // The ACS_ names are lookups made at run time, so this table must be built inside the test
    // body, after SetUp. As a static table at namespace scope it would be filled before newterm
    // had run.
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
    // Each glyph goes back to its byte, then to its line-drawing letter, and ncurses turns that
    // letter into the character to compare. The double corner U+2554 is byte 201, whose letter has
    // to select the same entry as ACS_ULCORNER, so single, double and mixed frames end up as one
    // single-line shape.
    for (const FrameCase& c : cases) {
        std::uint8_t byte = 0;
        ASSERT_TRUE(Cp437FromUnicode(c.Glyph, byte)) << "U+" << std::hex << std::uint32_t(c.Glyph);
        EXPECT_EQ(NCURSES_ACS(Cp437SubstituteOf(byte).LineDrawing), c.LineDrawing) << "byte " << int(byte);
        // Counts 40 box-drawing bytes (179-218), three shades (176-178) and the full block (219),
        // 44 together. The degree sign, bullet, diamond, arrows and plus-minus lie outside the
        // range. The total shows that none is missing only as long as no glyph is listed twice.
        if (byte >= 176 && byte <= 223) ++boxAndBlockBytes;
    }
    // Every box-drawing byte (179-218) and the shades and full block around them are in the table.
    EXPECT_EQ(boxAndBlockBytes, 44);
}

// Sets the whole locale for the lifetime of the guard, then goes back to the C locale every program
// starts in.
class InLocale {
   public:
    // setlocale returns null and leaves the locale as it was when the name is not installed, so a
    // test has to check Set() before it relies on the guard.
    explicit InLocale(const char* name) : set_(std::setlocale(LC_ALL, name) != nullptr) {}
    ~InLocale() { std::setlocale(LC_ALL, "C"); }
    // Not copyable: the end of a copy would put the C locale back while the first guard is still
    // in use.
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
    bool Set() const { return set_; }

   private:
    bool set_;
};

// Whether glibc's converter can write the character in the character set.
bool Encodable(char32_t unicode, const char* charset) {
    // The target has no //TRANSLIT suffix, so iconv reports a character that the set lacks as an
    // error and does not write a similar one in its place. The result depends on that.
    iconv_t converter = iconv_open(charset, "UTF-32LE");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open says it failed
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << charset;
    // Spelled out byte by byte, lowest first, to match UTF-32LE on a host of either byte order.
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

// Compares in both directions: a glyph that the character set has must be shown, and one that it
// lacks must not. The caller has to have set a locale with the same character set first, as
// charset only steers the iconv side.
void ExpectGlyphsShownAsTheCharsetHasThem(const char* charset) {
    for (int byte = 0; byte <= 255; ++byte) {
        const auto character = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(Cp437GlyphInLocale(character), Encodable(Cp437Glyph(character), charset))
            << charset << ", byte " << byte;
    }
}

TEST(Cp437Locale, GlyphsAreShownWhereTheLocalesCharacterSetHasThem) {
    {
        // The block ends the guard's lifetime, so the C locale is back before the next guard is
        // made. Each of the two locales is tested on its own.
        InLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.Set());
        for (int byte = 0; byte <= 255; ++byte)
            EXPECT_TRUE(Cp437GlyphInLocale(static_cast<std::uint8_t>(byte))) << "byte " << byte;
    }
    {
        InLocale plain("C");
        ASSERT_TRUE(plain.Set());
        ExpectGlyphsShownAsTheCharsetHasThem("ASCII");
        // Two fixed answers that do not pass through iconv, one for each outcome.
        EXPECT_FALSE(Cp437GlyphInLocale(201));  // ╔
        EXPECT_TRUE(Cp437GlyphInLocale('A'));
    }
}

// A Latin-1 locale of our own, as few systems have one installed: its letters are shown as they are,
// its missing box characters are not.
TEST(Cp437Locale, Latin1LettersAreShownAndBoxCharactersAreNot) {
    TempDir locales;
    // localedef compiles the locale into the temporary directory, so nothing is installed on the
    // system. Its messages are discarded, and a failing exit status, also that of a missing
    // program, skips the test.
    const std::string command =
        "localedef -i en_US -f ISO-8859-1 '" + (locales / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
    // glibc looks for locales in LOCPATH, so it must be set before setlocale is called. The inner
    // block goes back to the C locale before the variable is removed, and the directory outlives
    // both.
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

// What the terminal sent, handed to the decoding one character at a time; nothing more after its end, as
// when the terminal is silent.
struct TypedInput {
    // One element is one character and not one byte of UTF-8, so the e acute is a single element
    // here.
    std::u32string Characters;
    std::size_t Position = 0;
};
// The input is global because ReadTyped is a plain function with no state of its own: KeysOf fills
// it and ReadTyped uses it up.
TypedInput Typed;

// Hands out one character for each call. The first argument is ignored, so the end of the input is
// reported at once, without waiting, and character is then left untouched.
bool ReadTyped(int, char32_t& character) {
    if (Typed.Position >= Typed.Characters.size()) return false;
    character = Typed.Characters[Typed.Position++];
    return true;
}

// PC keys as (character, scan code) pairs.
using Keys = std::vector<std::pair<int, int>>;

// Every PC key that the input gives.
Keys KeysOf(std::u32string input) {
    // The new input is in place and the read-ahead is dropped before the first read, so that one
    // case does not begin with characters left over from the one before.
    Typed = TypedInput{std::move(input), 0};
    ForgetReadAhead();
    Keys keys;
    for (;;) {
        // No case expects the pair 99, 99, so a key that is reported without being filled in shows
        // up as a mismatch.
        RawKey key{99, 99};
        const KeyInput result = ReadTerminalKey(ReadTyped, 0, key);
        if (result == KeyInput::Nothing) break;
        // A result that is neither Nothing nor Key adds no key but does not end the loop. That is
        // how a dropped report between two letters still lets the second letter through.
        if (result == KeyInput::Key) keys.emplace_back(key.Character, key.ScanCode);
    }
    // Catches a decoder that says Nothing while characters are still waiting. Without it, a case
    // that expects no keys would pass even if its sequence had never been read.
    EXPECT_EQ(Typed.Position, Typed.Characters.size()) << "input left unread";
    return keys;
}

// An empty Expected is a claim too: the input has to be used up and must give no key.
struct KeyCase {
    const char* Name;
    std::u32string Input;
    Keys Expected;
};

void ExpectKeys(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases)
        EXPECT_EQ(KeysOf(c.Input), c.Expected) << c.Name;
}

// An ordinary key is its code page 437 character with scan code 0, and a key without a character
// is 0 with its scan code. The modifier field of a sequence is one more than a sum of Shift 1, Alt
// 2 and Ctrl 4: in Esc [ 5 ; 7 ~ the 7 means 6, Ctrl and Alt, which gives the Ctrl+PgUp code 132.
// With 2, Shift alone, the key stays PgUp, 73.
TEST(KeyDecoding, TerminalKeysBecomeTheirPcKeys) {
    ExpectKeys({
        {"Ctrl+D", U"\x04", {{4, 0}}},
        {"Ctrl+R", U"\x12", {{18, 0}}},
        {"Ctrl+S", U"\x13", {{19, 0}}},
        {"Ctrl+Z", U"\x1A", {{26, 0}}},
        {"Tab", U"\t", {{9, 0}}},
        {"Enter as CR", U"\r", {{13, 0}}},
        {"Enter as LF", U"\n", {{13, 0}}},
        {"Enter of the keypad", U"\033OM", {{13, 0}}},
        {"Backspace as DEL", U"\x7F", {{8, 0}}},
        {"Backspace as BS", U"\b", {{8, 0}}},
        {"Esc", U"\033", {{27, 0}}},
        {"lower-case letter as typed", U"t", {{'t', 0}}},
        {"digit", U"7", {{'7', 0}}},
        {"e acute", U"\u00E9", {{130, 0}}},
        {"u umlaut", U"\u00FC", {{129, 0}}},
        {"no-break space", U"\u00A0", {{255, 0}}},
        {"F1", U"\033OP", {{0, 59}}},
        {"F10", U"\033[21~", {{0, 68}}},
        {"Home", U"\033[H", {{0, 71}}},
        {"Up", U"\033[A", {{0, 72}}},
        {"PgUp", U"\033[5~", {{0, 73}}},
        {"Left", U"\033[D", {{0, 75}}},
        {"Right", U"\033[C", {{0, 77}}},
        {"End", U"\033[F", {{0, 79}}},
        {"Down", U"\033[B", {{0, 80}}},
        {"PgDn", U"\033[6~", {{0, 81}}},
        {"Ins", U"\033[2~", {{0, 82}}},
        {"Del", U"\033[3~", {{0, 83}}},
        {"Ctrl+PgUp", U"\033[5;5~", {{0, 132}}},
        {"Ctrl+PgDn", U"\033[6;5~", {{0, 118}}},
        {"Ctrl+PgUp as rxvt", U"\033[5^", {{0, 132}}},
        {"Ctrl+Alt+PgUp", U"\033[5;7~", {{0, 132}}},
        {"Shift+PgUp", U"\033[5;2~", {{0, 73}}},
    });
}

// Unlike PgUp and PgDn, the cursor and function keys here lose their modifiers: Ctrl+Down gives
// 80, just as Down does. The modifier 16 means 15, the sum of Shift 1, Alt 2, Ctrl 4 and Meta 8,
// and is still accepted, while the next test has 99 dropped.
TEST(KeyDecoding, CursorKeysInBothModesAndWithEveryModifier) {
    ExpectKeys({
        {"Up, application mode", U"\033OA", {{0, 72}}},
        {"Home, application mode", U"\033OH", {{0, 71}}},
        {"End, application mode", U"\033OF", {{0, 79}}},
        {"Home as VT220", U"\033[1~", {{0, 71}}},
        {"Home as rxvt", U"\033[7~", {{0, 71}}},
        {"End as VT220", U"\033[4~", {{0, 79}}},
        {"End as rxvt", U"\033[8~", {{0, 79}}},
        {"Ctrl+Down", U"\033[1;5B", {{0, 80}}},
        {"Shift+Up", U"\033[1;2A", {{0, 72}}},
        {"Alt+Left", U"\033[1;3D", {{0, 75}}},
        {"Ctrl+Shift+Alt+Meta+Right", U"\033[1;16C", {{0, 77}}},
        {"Ctrl+Up as older xterms", U"\033O5A", {{0, 72}}},
        {"Alt+Up as rxvt", U"\033\033[A", {{0, 72}}},
        {"Shift+F1", U"\033[1;2P", {{0, 59}}},
        {"Ctrl+F5", U"\033[15;5~", {{0, 63}}},
        {"F1 as rxvt", U"\033[11~", {{0, 59}}},
        {"F6", U"\033[17~", {{0, 64}}},
        {"F1 of the linux console", U"\033[[A", {{0, 59}}},
        {"F5 of the linux console", U"\033[[E", {{0, 63}}},
        {"Ctrl+Ins", U"\033[2;5~", {{0, 82}}},
    });
}

// Dropping the whole sequence matters because its tail would otherwise be typed as letters. The
// old mouse report has three more characters after its M, which may lie above ASCII, and the
// colour and status answers run on to BEL or to Esc and a backslash. A sequence cut off by silence
// gives nothing either, not even an Esc.
TEST(KeyDecoding, SequencesWithoutAPcKeyAreTakenWholeAndGiveNothing) {
    ExpectKeys({
        {"F11", U"\033[23~", {}},
        {"F12", U"\033[24~", {}},
        {"Shift+Tab", U"\033[Z", {}},
        {"focus in", U"\033[I", {}},
        {"focus out", U"\033[O", {}},
        {"paste start", U"\033[200~", {}},
        {"paste end", U"\033[201~", {}},
        {"mouse report", U"\033[M !!", {}},
        {"mouse report of far cells", U"\033[M#\u00FF\u00FF", {}},
        {"SGR mouse", U"\033[<0;10;5M", {}},
        {"urxvt mouse", U"\033[32;10;5M", {}},
        {"xterm modifyOtherKeys", U"\033[27;5;97~", {}},
        {"cursor position answer", U"\033[12;40R", {}},
        {"device attributes answer", U"\033[?62;22c", {}},
        {"mode answer", U"\033[?1;2$y", {}},
        {"keypad 5", U"\033[E", {}},
        {"keypad 5 of the linux console", U"\033[G", {}},
        {"colour answer", U"\033]11;rgb:0000/0000/0000\033\\", {}},
        {"colour answer ended by BEL", U"\033]10;rgb:ffff/ffff/ffff\a", {}},
        {"status string answer", U"\033P1$r0m\033\\", {}},
        {"an unknown modifier", U"\033[1;99A", {}},
        {"a cut-off sequence", U"\033[1;5", {}},
        {"Alt+[ alone", U"\033[", {}},
    });
}

// A terminal left in the kitty keyboard protocol: the keys the menu uses come as themselves, every other
// report is dropped.
TEST(KeyDecoding, KittyKeyboardReportsOfPcKeysBecomeThoseKeys) {
    // The fields are the key with its shifted key after a colon, the modifiers with the event type
    // after a colon, and the text. In 114:82;6 the 6 means 5, Shift and Ctrl, so 'r' becomes 18.
    // In 27;193 the 192 is Caps Lock 64 and Num Lock 128, which must not stop Esc. Event types 1
    // and 2, press and repeat, both count as the key.
    ExpectKeys({
        {"Esc", U"\033[27u", {{27, 0}}},
        {"Esc with Caps Lock and Num Lock on", U"\033[27;193u", {{27, 0}}},
        {"Esc pressed", U"\033[27;1:1u", {{27, 0}}},
        {"Esc repeated", U"\033[27;1:2u", {{27, 0}}},
        {"Enter", U"\033[13u", {{13, 0}}},
        {"Enter of the keypad", U"\033[57414u", {{13, 0}}},
        {"Tab", U"\033[9u", {{9, 0}}},
        {"Backspace", U"\033[127u", {{8, 0}}},
        {"Ctrl+C", U"\033[99;5u", {{3, 0}}},
        {"Ctrl+D", U"\033[100;5u", {{4, 0}}},
        {"Ctrl+R", U"\033[114;5u", {{18, 0}}},
        {"Ctrl+S", U"\033[115;5u", {{19, 0}}},
        {"Ctrl+Shift+R", U"\033[114;6u", {{18, 0}}},
        {"Ctrl+R with its shifted key", U"\033[114:82;6u", {{18, 0}}},
        {"Alt+x", U"\033[120;3u", {{0, 45}}},
        {"Alt+a", U"\033[97;3u", {{0, 30}}},
        {"a", U"\033[97u", {{'a', 0}}},
        {"Shift+a", U"\033[97;2u", {{'A', 0}}},
        {"Shift+a with its shifted key", U"\033[97:65;2u", {{'A', 0}}},
        {"7", U"\033[55u", {{'7', 0}}},
        {"Shift+1 with its shifted key", U"\033[49:33;2u", {{'!', 0}}},
        {"Shift+1 with its text", U"\033[49;2;33u", {{'!', 0}}},
        {"e acute", U"\033[233u", {{130, 0}}},
        {"a key and what follows", U"\033[97;5ux", {{1, 0}, {'x', 0}}},
        // The keys that keep their sequences, with the protocol's event types.
        {"Down pressed", U"\033[1;1:1B", {{0, 80}}},
        {"Down repeated", U"\033[1;1:2B", {{0, 80}}},
        {"Ctrl+PgUp repeated", U"\033[5;5:2~", {{0, 132}}},
        {"F1 repeated", U"\033[1;1:2P", {{0, 59}}},
    });
}

// Event type 3 is a release; if it counted, a key would arrive twice. Shift+1 needs its shifted
// key or its text, since the character depends on the keyboard layout, while Shift with a letter
// can be worked out. 1114112 is 0x110000, one past the last Unicode code point, and must be
// refused before it is looked up.
TEST(KeyDecoding, KittyKeyboardReportsOfOtherKeysGiveNothing) {
    ExpectKeys({
        {"Esc released", U"\033[27;1:3u", {}},
        {"a released", U"\033[97;1:3u", {}},
        {"Shift+Tab", U"\033[9;2u", {}},
        {"Ctrl+Enter", U"\033[13;5u", {}},
        {"Alt+Esc", U"\033[27;3u", {}},
        {"Ctrl+Backspace", U"\033[127;5u", {}},
        {"Ctrl+Alt+a", U"\033[97;7u", {}},
        {"Super+a", U"\033[97;9u", {}},
        {"Ctrl+1", U"\033[49;5u", {}},
        {"Shift+1 without its shifted key", U"\033[49;2u", {}},
        {"Left Shift alone", U"\033[57441;2u", {}},
        {"Caps Lock alone", U"\033[57358u", {}},
        {"euro sign", U"\033[8364u", {}},
        {"a code past Unicode", U"\033[1114112u", {}},
        {"a modifier past the protocol's", U"\033[97;300u", {}},
        {"the answer to a query of the flags", U"\033[?1u", {}},
        {"restore the cursor, no key", U"\033[u", {}},
        {"too many fields", U"\033[97;1;97;1u", {}},
        {"too many parts", U"\033[97:65:97:1u", {}},
        {"an event type past the protocol's", U"\033[97;1:4u", {}},
        {"Down released", U"\033[1;1:3B", {}},
        {"PgDn released", U"\033[6;1:3~", {}},
        {"F1 released", U"\033[1;1:3P", {}},
        {"a sub-parameter of the first parameter", U"\033[1:2;1B", {}},
        {"two event types", U"\033[1;1:2:2B", {}},
    });
}

// A sequence ends exactly at its last character. A control character in the middle breaks it off
// but is not swallowed: Ctrl+C still arrives as 3, and an Esc begins the next sequence.
TEST(KeyDecoding, WhatFollowsASequenceIsItsOwnInput) {
    ExpectKeys({
        {"two arrows", U"\033[A\033[B", {{0, 72}, {0, 80}}},
        {"a report among letters", U"a\033[Ib", {{'a', 0}, {'b', 0}}},
        {"a mouse report and a key", U"\033[M !!x", {{'x', 0}}},
        {"a sequence broken off by Ctrl+C", U"\033[1;\x03", {{3, 0}}},
        {"a sequence broken off by another", U"\033[1\033[B", {{0, 80}}},
        {"a string answer and a key", U"\033]11;x\a\033OP", {{0, 59}}},
    });
}

// The scan code belongs to the key and not to the letter's case, so x and X both give 45. Esc O
// and Esc P also begin longer sequences and count as Alt+letter only when nothing follows. The
// literal for Esc and a digit works because an octal escape ends after three digits, leaving the 1
// as a character.
TEST(KeyDecoding, EscFollowedByALetterIsAltLetter) {
    ExpectKeys({
        {"Alt+x", U"\033x", {{0, 45}}},
        {"Alt+X", U"\033X", {{0, 45}}},
        {"Alt+a", U"\033a", {{0, 30}}},
        {"Alt+q", U"\033q", {{0, 16}}},
        {"Alt+m", U"\033m", {{0, 50}}},
        {"Alt+O alone", U"\033O", {{0, 24}}},
        {"Alt+P alone", U"\033P", {{0, 25}}},
        {"Esc and a digit", U"\0331", {{27, 0}, {'1', 0}}},
        {"Esc twice", U"\033\033", {{27, 0}, {27, 0}}},
        {"Esc, then Alt+x", U"\033\033x", {{27, 0}, {0, 45}}},
        {"Esc and Ctrl+C", U"\033\x03", {{27, 0}, {3, 0}}},
    });
}

// The smiling face is the glyph of byte 1, so a plain lookup by glyph would turn it into Ctrl+A.
// The NUL is built with a count because a string made from a literal pointer would end before it
// and be empty.
TEST(KeyDecoding, InputWithoutAPcKeyGivesNothing) {
    ExpectKeys({
        {"euro sign", U"\u20AC", {}},
        // A smiling face: on the PC only a picture, never typed as Ctrl+A.
        {"smiling face", U"\u263A", {}},
        {"Ctrl+@", std::u32string(1, U'\0'), {}},
    });
}

// Any well-formed control sequence, known or not, is taken whole: what follows it arrives as itself, and
// no sequence is ever an Esc. Sequences of a fixed pseudo-random mix of parameter, intermediate and final
// bytes stand for the ones no terminal sends yet.
TEST(KeyDecoding, EveryWellFormedSequenceIsTakenWhole) {
    // Parameter bytes are 0x30 to 0x3F and intermediate bytes 0x20 to 0x2F, in that order within a
    // sequence; the final byte is 0x40 to 0x7E.
    constexpr std::u32string_view parameterBytes = U"0123456789;:<=>?";
    constexpr std::u32string_view intermediateBytes = U" !\"#$%&'()*+,-./";
    // The seed is fixed, so each run makes the same sequences and the round number in a failure is
    // enough to find the one at fault.
    std::uint64_t state = 12345;
    const auto next = [&state](std::size_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The multiplication wraps modulo 2^64, which makes the low bits repeat after short
        // periods, so the value is taken from the upper bits.
        return static_cast<std::size_t>((state >> 33) % bound);
    };
    int decoded = 0;
    for (int round = 0; round < 5000; ++round) {
        std::u32string sequence = U"\033[";
        const std::size_t parameters = next(6);
        for (std::size_t i = 0; i < parameters; ++i)
            sequence += parameterBytes[next(parameterBytes.size())];
        // Only a third of the rounds draw a count here, and that count may be 0, so about two in
        // nine have an intermediate byte.
        const std::size_t intermediates = next(3) == 0 ? next(3) : 0;
        for (std::size_t i = 0; i < intermediates; ++i)
            sequence += intermediateBytes[next(intermediateBytes.size())];
        // The bound is 63, so the final byte runs from 0x40 to 0x7E and leaves out DEL, 0x7F.
        const char32_t final = static_cast<char32_t>(0x40 + next(0x7F - 0x40));
        // Two forms read on past their final byte: the linux console's F-keys and the oldest mouse report.
        if (sequence.size() == 2 && (final == U'[' || final == U'M')) continue;
        sequence += final;
        // The z marks where the sequence ends. A decoder that reads too far swallows it, and one
        // that stops too early lets the rest through as extra keys, which the limit of two below
        // catches.
        const Keys keys = KeysOf(sequence + U"z");
        // Has to be an ASSERT, as back() on an empty vector is undefined.
        ASSERT_FALSE(keys.empty()) << round;
        EXPECT_EQ(keys.back(), (std::pair<int, int>{'z', 0})) << round;
        EXPECT_LE(keys.size(), 2u) << round;
        if (keys.size() == 2) ++decoded;
        for (const auto& key : keys)
            EXPECT_NE(key.first, 27) << round;
    }
    // Some of them are the keys of the PC (Esc [ A, Esc [ 5 ; 5 ~ ...).
    EXPECT_GT(decoded, 20);
}

// The terminal's own entry knows keys that no rule above does: a VT100's keypad sends F5-F10 and the
// corner keys, the linux console sends Shift+Tab as Esc Tab.
class KeysOfATerminal : public ::testing::Test {
   protected:
    // Returns false instead of skipping, because GTEST_SKIP only leaves the function it stands in
    // and the test body would run on. LearnTerminalKeys comes after newterm, which makes the entry
    // it reads the current one.
    bool Use(const char* term) {
        output_ = std::fopen("/dev/null", "w");
        input_ = std::fopen("/dev/null", "r");
        screen_ = newterm(term, output_, input_);
        if (screen_ == nullptr) return false;
        LearnTerminalKeys();
        return true;
    }
    // The final LearnTerminalKeys runs even when Use was never called or failed. Tests share one
    // process, so keys learnt from one terminal would otherwise change what the next test decodes.
    void TearDown() override {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        if (output_ != nullptr) std::fclose(output_);
        if (input_ != nullptr) std::fclose(input_);
        LearnTerminalKeys();  // none again, as cur_term is gone
    }

   private:
    SCREEN* screen_ = nullptr;
    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
};

// These sequences mean these keys only through the vt100 entry; the last test sends Esc O t
// without it and gets nothing. The 5 of the keypad is taken whole as well, but has no PC key.
TEST_F(KeysOfATerminal, Vt100KeypadKeys) {
    if (!Use("vt100")) GTEST_SKIP() << "no terminfo entry for vt100";
    ExpectKeys({
        {"F5", U"\033Ot", {{0, 63}}},
        {"F8", U"\033Ol", {{0, 66}}},
        {"F10", U"\033Ox", {{0, 68}}},
        {"Home", U"\033Oq", {{0, 71}}},
        {"PgUp", U"\033Os", {{0, 73}}},
        {"End", U"\033Op", {{0, 79}}},
        {"PgDn", U"\033On", {{0, 81}}},
        {"keypad 5", U"\033Or", {}},
    });
}

// By the general rules Esc Tab is two keys, Esc and Tab, and a menu would take the Esc as a wish
// to leave. The entry makes it one sequence without a PC key, and the other two cases show that
// the built-in sequences still work beside it.
TEST_F(KeysOfATerminal, LinuxConsoleShiftTabIsNoEsc) {
    if (!Use("linux")) GTEST_SKIP() << "no terminfo entry for linux";
    ExpectKeys({
        {"Shift+Tab", U"\033\t", {}},
        {"F1", U"\033[[A", {{0, 59}}},
        {"Home", U"\033[1~", {{0, 71}}},
    });
}

// Does not call Use, so no entry is loaded. It sends inputs from the two tests above and expects
// other results, which also depends on their TearDown having cleared what they learnt. Esc O t is
// still taken whole and does not become Alt+O and a t.
TEST_F(KeysOfATerminal, WithoutTheEntryAVt100KeypadKeyIsDropped) {
    ExpectKeys({
        {"keypad t", U"\033Ot", {}},
        {"Esc Tab", U"\033\t", {{27, 0}, {9, 0}}},
    });
}

}  // namespace
