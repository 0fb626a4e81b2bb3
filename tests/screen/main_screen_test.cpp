// The main screen's frame against its golden picture, the help-bar sets, and the scrambled title texts.
#include "screen/main_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/console_host.h"
#include "screen/boxes.h"
#include "screen/console.h"
#include "tests/screen/screen_picture.h"
#include "tests/support/test_support.h"

namespace {

const std::string GoldenPath = std::string(CARTAVO_SCREEN_FIXTURES) + "/main_screen.golden";

// The screen as the catalogue scan leaves it: cleared in the start-up attribute, its progress on row 1.
void PrepareScannedScreen(std::uint8_t attribute) {
    StartConsole();
    SetAttribute(attribute);
    ClearScreen();
    WriteText("Collecting file data.");
}

TEST(MainScreen, MatchesGoldenPicture) {
    PrepareScannedScreen(LightGrey);
    DrawMainScreen();
    const ScreenPicture expected = ReadGoldenPicture(GoldenPath);
    ASSERT_EQ(expected.Glyphs.size(), 25u);
    ASSERT_EQ(expected.Colours.size(), 25u);
    const ScreenPicture actual = CapturePicture(expected.Legend);
    const std::string difference = PictureDifference(expected, actual);
    if (!difference.empty()) ADD_FAILURE() << "screen differs from " << GoldenPath << "\n" << difference;
}

TEST(MainScreen, JointsEndInShadow) {
    PrepareScannedScreen(LightGrey);
    DrawMainScreen();
    for (auto [column, row] : {std::pair{13, 4}, {68, 4}, {13, 19}, {68, 19}}) {
        EXPECT_EQ(static_cast<std::uint8_t>(ScreenCharacter(column, row)), 179) << column << "," << row;
        EXPECT_EQ(ScreenAttribute(column, row), 8) << column << "," << row;
    }
}

// The background fill changes characters only, so cells outside the boxes keep whatever colour the
// screen had; the help bar's last cell is its own blank.
TEST(MainScreen, BackgroundKeepsEarlierAttributes) {
    constexpr std::uint8_t startAttribute = 0x1F;
    PrepareScannedScreen(startAttribute);
    DrawMainScreen();
    for (auto [column, row] : {std::pair{1, 1}, {80, 1}, {1, 24}, {80, 24}, {2, 13}}) {
        EXPECT_EQ(static_cast<std::uint8_t>(ScreenCharacter(column, row)), 176) << column << "," << row;
        EXPECT_EQ(ScreenAttribute(column, row), startAttribute) << column << "," << row;
    }
    EXPECT_EQ(ScreenCharacter(80, 25), ' ');
    // Row 25 was cleared with only the background changed.
    EXPECT_EQ(ScreenAttribute(80, 25), 0x7F);
}

TEST(MainScreen, LeavesBlueOnGreenAfterTitleLine) {
    PrepareScannedScreen(LightGrey);
    DrawMainScreen();
    EXPECT_EQ(CurrentAttribute(), 0x21);
    EXPECT_EQ(CursorColumn(), 76);
    EXPECT_EQ(CursorRow(), 2);
}

struct HelpPart {
    int First;
    std::string Text;  // the key with its trailing space, or the meaning with its separating spaces
    std::uint8_t Attribute;
};
constexpr std::uint8_t Key = 0x71;
constexpr std::uint8_t Meaning = 0x70;
// Row 25 is cleared in the caller's foreground (yellow here) on light grey.
constexpr std::uint8_t Blank = 0x7E;

struct HelpBarCase {
    int Set;
    std::vector<HelpPart> Parts;
    int CursorAfter;
};

const std::vector<HelpBarCase> HelpBarCases = {
    {1,
     {{2, "Esc ", Key},
      {6, "Exit  ", Meaning},
      {12, "Enter ", Key},
      {18, "Play  ", Meaning},
      {24, "Ctrl+S ", Key},
      {31, "Sort  ", Meaning},
      {37, "Nav. Keys / Char ", Key},
      {54, "Move Bar  ", Meaning},
      {64, "Tab ", Key},
      {68, "File Keys..", Meaning}},
     79},
    {2,
     {{2, "Esc ", Key},
      {6, "Exit  ", Meaning},
      {12, "Ctrl+D ", Key},
      {19, "Delete  ", Meaning},
      {27, "Ctrl+R ", Key},
      {34, "Rename  ", Meaning},
      {42, "Tab ", Key},
      {46, "Nav. Keys..  ", Meaning}},
     59},
    {3,
     {{2, "Esc ", Key},
      {6, "Abort Delete  ", Meaning},
      {20, "Y / N ", Key},
      {26, "Choice  ", Meaning},
      {34, "Enter ", Key},
      {40, "Confirm choice  ", Meaning}},
     56},
    {4,
     {{2, "Esc / Empty Enter ", Key},
      {20, "Abort Rename  ", Meaning},
      {34, "Char ", Key},
      {39, "Character(...)  ", Meaning},
      {55, "Enter ", Key},
      {61, "Confirm new name", Meaning}},
     77},
    {0, {}, 2},
    {5, {}, 2},
};

TEST(HelpBar, SetsFillRow25AtTheirColumns) {
    for (const HelpBarCase& c : HelpBarCases) {
        SCOPED_TRACE("set " + std::to_string(c.Set));
        StartConsole();
        MoveCursor(1, 24);
        WriteText("row 24 stays");
        SetForeground(Yellow);
        SetBackground(Red);
        SetWindow(1, 1, 40, 10);
        HelpBar(c.Set);

        std::string text(80, ' ');
        std::vector<std::uint8_t> attributes(80, Blank);
        for (const HelpPart& part : c.Parts) {
            for (std::size_t i = 0; i < part.Text.size(); ++i) {
                text[static_cast<std::size_t>(part.First - 1) + i] = part.Text[i];
                attributes[static_cast<std::size_t>(part.First - 1) + i] = part.Attribute;
            }
        }
        EXPECT_EQ(ScreenRowBytes(HelpBarRow), text);
        for (int column = 1; column <= ScreenColumns; ++column) {
            EXPECT_EQ(ScreenAttribute(column, HelpBarRow), attributes[static_cast<std::size_t>(column - 1)])
                << "column " << column;
        }
        // Nothing scrolled, and the window is the whole screen again.
        EXPECT_EQ(ScreenRowText(24), "row 24 stays");
        EXPECT_EQ(CursorColumn(), c.CursorAfter);
        EXPECT_EQ(CursorRow(), 25);
        EXPECT_EQ(CurrentAttribute(), 0x7E);
        MoveCursor(80, 1);
        EXPECT_EQ(CursorColumn(), 80);
    }
}

// The stored form of a text: each character plus its draw, then xor the key, with the same draws as
// the descrambler.
std::string Scramble(const std::string& plain) {
    std::uint32_t state = 0x1998C0DE;
    std::string stored;
    for (char c : plain) {
        state = state * 134775813u + 1u;
        const auto draw = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * 1000u) >> 32);
        stored += static_cast<char>(((static_cast<std::uint8_t>(c) + draw) & 0xFF) ^ 0x5A);
    }
    return stored;
}

TEST(DescrambleText, GivesBackWhatWasScrambled) {
    std::string everyByte;
    for (int i = 1; i <= 255; ++i)
        everyByte += static_cast<char>(i);
    for (const std::string& plain : {std::string("The Cartavo"), std::string("by the Cartavo Crew '98"),
                                     std::string(1, '\0'), everyByte, std::string()}) {
        const std::string stored = Scramble(plain);
        if (!plain.empty()) {
            EXPECT_NE(stored, plain);
        }
        EXPECT_EQ(std::string(DescrambleText(stored).View()), plain);
        // Every call starts again from the seed.
        EXPECT_EQ(std::string(DescrambleText(stored).View()), plain);
    }
}

TEST(DescrambleText, TitleTextsComeOutPlain) {
    EXPECT_EQ(ProductName(), "The Cartavo");
    EXPECT_EQ(CreditText(), "by the Cartavo Crew '98");
    EXPECT_EQ(ProductName(), "The Cartavo");
}

}  // namespace
