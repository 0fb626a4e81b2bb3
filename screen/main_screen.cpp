// The main screen's fixed frame, and the two title texts that are kept scrambled in the program.
#include "screen/main_screen.h"

#include <array>
#include <cstdint>

#include "host/console_host.h"
#include "screen/boxes.h"
#include "screen/console.h"

namespace {

// The scrambler: a linear congruential generator restarted from the seed for every text.
constexpr std::uint32_t ScrambleSeed = 0x1998C0DE;
// Draws run from 0 to 999, but only their value modulo 256 affects a character.
constexpr std::uint16_t ScrambleRange = 1000;
constexpr std::uint8_t ScrambleKey = 0x5A;
constexpr std::uint32_t GeneratorMultiplier = 134775813;

// Both stored texts hold one byte per plain character, so the array sizes must agree with the
// Text<11> and Text<23> returned below.
constexpr std::array<std::uint8_t, 11> StoredProductName = {0x62, 0xEC, 0xC3, 0x93, 0xEB, 0xFC,
                                                            0x6E, 0xD2, 0x8E, 0xF0, 0xF0};
constexpr std::array<std::uint8_t, 23> StoredCreditText = {0x1C, 0x9D, 0x0E, 0x47, 0x8C, 0xF0, 0xB8, 0x0D,
                                                           0x8E, 0xFC, 0xF5, 0xC9, 0x73, 0x6D, 0x77, 0x3A,
                                                           0xC7, 0x79, 0xDF, 0x67, 0xA5, 0x59, 0x82};

// The view takes its length from the array, so a zero byte would not end it. It borrows the array
// and must not outlive it.
template <std::size_t N>
std::string_view AsText(const std::array<std::uint8_t, N>& stored) {
    return std::string_view(reinterpret_cast<const char*>(stored.data()), N);
}

constexpr char Background = '\xB0';
constexpr int ScreenCells = ScreenColumns * ScreenRows;
constexpr char Joint = '\xB3';
// In code page 437 these three are a single upright hanging from, running between and standing on
// double frame lines, so the separators join the list box's frame.
constexpr char SeparatorTop = '\xD1';
constexpr char SeparatorLine = '\xB3';
constexpr char SeparatorBottom = '\xCF';
constexpr char HeaderLeft = '\xB5';
constexpr char HeaderRight = '\xC6';

constexpr std::string_view ProgramVersion = "1.01";
constexpr std::string_view Dedication = ". Dedic8ed 2 Vuz Adiv8e Vivuv";

// Column is where the left end piece goes; the name follows one column later.
struct Header {
    int Column;
    std::string_view Name;
};
constexpr std::array<Header, 3> Headers = {
    {{11, " Filename "}, {27, " GameTitle "}, {50, " SoftwareHouse "}}};
// These columns lie between the headers, which cover 11-22, 27-39 and 50-66 with their end pieces.
// A longer header name must not reach them, as the separators are drawn afterwards.
constexpr std::array<int, 2> SeparatorColumns = {24, 44};

// Short uprights between the boxes in rows 4 and 19, drawn first: the shadows turn them dark grey later.
struct Cell {
    int Column;
    int Row;
};
constexpr std::array<Cell, 4> Joints = {
    {{13, ListBox.Top - 1}, {68, ListBox.Top - 1}, {13, ListBox.Bottom + 1}, {68, ListBox.Bottom + 1}}};

void WriteAt(int column, int row, char ch) {
    MoveCursor(column, row);
    WriteChar(ch);
}

void DrawBox(const ScreenBox& box, std::uint8_t background, std::uint8_t foreground) {
    DrawShadowBox(box.Left, box.Top, box.Right, box.Bottom, background, foreground);
}

}  // namespace

// The order matters: later boxes and shadows cover parts of earlier ones, and the background keeps the
// attributes the screen already had.
void DrawMainScreen() {
    // The fill starts at the cursor, and this position counts from the window's corner, so the
    // window must begin at the screen's top left for the whole screen to be covered.
    MoveCursor(1, 1);
    FillCharacter(Background, ScreenCells);
    // Has to follow the fill, which covers the help bar's row too. It also leaves the whole screen
    // as the window, which the screen positions below depend on.
    HelpBar(HelpNavigationKeys);

    SetForeground(Yellow);
    SetBackground(Black);
    for (const Cell& joint : Joints)
        WriteAt(joint.Column, joint.Row, Joint);

    DrawBox(ListBox, Blue, LightCyan);
    // DrawBox puts the earlier attribute back, here yellow on black, so the box's colours are set
    // again for what is written into it.
    SetBackground(Blue);
    SetForeground(LightCyan);
    for (const Header& header : Headers) {
        Text<TextLimit> text;
        text += HeaderLeft;
        text += header.Name;
        text += HeaderRight;
        MoveCursor(header.Column, ListBox.Top);
        WriteText(text);
    }
    for (int column : SeparatorColumns) {
        WriteAt(column, ListBox.Top, SeparatorTop);
        for (int row = ListBox.Top + 1; row < ListBox.Bottom; ++row)
            WriteAt(column, row, SeparatorLine);
        WriteAt(column, ListBox.Bottom, SeparatorBottom);
    }

    DrawBox(MessageBox, Cyan, Yellow);
    DrawBox(TitleBox, Green, Blue);

    SetBackground(Green);
    SetForeground(Blue);
    // The finished title has 1 + 11 + 2 + 4 + 2 + 23 + 29 = 72 characters, all of which must fit
    // between TitleColumn and the box's right frame.
    Text<TextLimit> title(" ");
    title += ProductName();
    title += " v";
    title += ProgramVersion;
    title += "  ";
    title += CreditText();
    title += Dedication;
    MoveCursor(TitleColumn, TitleRow);
    WriteText(title);
}

// Undoes the scrambling byte by byte. Restarting from the seed on each call makes the texts
// independent of each other and of the order in which they are asked for.
Text<TextLimit> DescrambleText(std::string_view stored) {
    std::uint32_t state = ScrambleSeed;
    Text<TextLimit> plain;
    for (char c : stored) {
        state = state * GeneratorMultiplier + 1;
        // The upper half of the 64-bit product scales the state to 0-999: a state of 0x80000000
        // gives 500. In 32 bits the product would overflow.
        const auto draw =
            static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * ScrambleRange) >> 32);
        // The XOR must come before the subtraction. The difference wraps modulo 256: 10 - 300 =
        // -290 becomes 222.
        plain.Append(static_cast<char>(((static_cast<std::uint8_t>(c) ^ ScrambleKey) - draw) & 0xFF));
    }
    return plain;
}

Text<11> ProductName() {
    return DescrambleText(AsText(StoredProductName));
}

Text<23> CreditText() {
    return DescrambleText(AsText(StoredCreditText));
}
