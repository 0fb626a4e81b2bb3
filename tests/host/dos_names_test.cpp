// DOS names of host entries, hashed aliases and DOS wildcard matching, as pure text rules.
#include <gtest/gtest.h>

#include <string>

#include "host/files/dos_names.h"

namespace {

TEST(ShortNames, OnlyValid83NamesKeepTheirName) {
    const struct {
        const char* name;
        bool isShort;
    } cases[] = {
        {"tetris.gb", true},
        {"TETRIS.GB", true},
        {"gb97.exe", true},
        {"readme", true},
        {"a.b", true},
        {"12345678.123", true},
        {"x~1.gb", true},
        {"caf\xC3\xA9.gb", true},
        {"123456789.gb", false},
        {"tetris.gbcx", false},
        {"a.b.gb", false},
        {".hidden", false},
        {"tetris.", false},
        {"a b.gb", false},
        {"a+b.gb", false},
        {"a[1].gb", false},
        {"a;b", false},
        {"a,b", false},
        {"x=y", false},
        {"\x01.gb", false},
        {"", false},
        {".gb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsShortName(c.name), c.isShort) << c.name;
}

TEST(ShortNames, BackslashAndControlBytesMakeANameInvisible) {
    EXPECT_TRUE(IsVisibleHostName("Game Boy (1989).gb"));
    EXPECT_TRUE(IsVisibleHostName(".hidden"));
    EXPECT_FALSE(IsVisibleHostName("a\\b.gb"));
    EXPECT_FALSE(IsVisibleHostName("line\nbreak.gb"));
    EXPECT_FALSE(IsVisibleHostName("del\x7F.gb"));
}

// The expected aliases come from an independent FNV-1a and base-36 computation, not from this code.
TEST(Aliases, AreHashedShortNamesOfTheWholeHostName) {
    const struct {
        const char* hostName;
        const char* alias;
    } cases[] = {
        {"Super Mario Land (World).gb", "SUPE~DLH.GB"},
        {"Pokemon - Red Version.gb", "POKE~TQT.GB"},
        {"The Legend of Zelda.gb", "THEL~I51.GB"},
        {"Tetris DX.GBC", "TETR~IKO.GBC"},
        {".hidden.gb", "HIDD~79C.GB"},  // a leading dot starts no extension
        {".config", "CONF~LO3"},
        {"a b.gb", "AB~RE9.GB"},
        {"((())).gb", "~C8N.GB"},  // nothing of the name is kept
        {"\xE3\x83\x9D\xE3\x82\xB1\xE3\x83\xA2\xE3\x83\xB3.gb", "~KT0.GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AliasName(c.hostName, NameHash(c.hostName)).View(), c.alias) << c.hostName;
    }
    EXPECT_EQ(NameHash("Super Mario Land (World).gb"), 0x79718e55u);
    // The next hash value, which a clash hands to the later name.
    EXPECT_EQ(AliasName("Super Mario Land (World).gb", 0x79718e56u).View(), "SUPE~DLI.GB");
}

TEST(Patterns, MatchInElevenCharacterFormAsDosDoes) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.GB", "TETRIS.GB", true},
        {"*.gb", "TETRIS.GB", true},  // without regard to case
        {"*.GB", "TETRIS", false},    // no extension: the blanks do not match "GB"
        {"*.GB", "TETRIS.GBC", false},
        {"*.GB", "SUPE~DLH.GB", true},
        {"*.*", "TETRIS", true},
        {"*.*", "TETRIS.GB", true},
        {"*", "TETRIS", true},
        {"*", "TETRIS.GB", false},  // "*" leaves the extension blank
        {"T*.GB", "TETRIS.GB", true},
        {"T*.GB", "MARIO.GB", false},
        {"T*RIS.GB", "TAB.GB", true},  // what follows "*" in its field is dropped
        {"?.GB", "X.GB", true},
        {"?.GB", "XY.GB", false},
        {"??????.GB", "TETRIS.GB", true},
        {"??????.GB", "TET.GB", true},  // "?" matches the padding
        {"TETRIS?.GB", "TETRIS.GB", true},
        {"TETRIS.G?", "TETRIS.GB", true},
        {"TETRIS.G?", "TETRIS.G", true},
        {"TETRIS.?", "TETRIS.GB", false},
        {"GB97.EXE", "GB97.EXE", true},
        {"GB97.EXE", "GB98.EXE", false},
        {"*.GB*", "TETRIS.GBC", true},
        {"*.GB?", "TETRIS.GBC", true},  // the search of -Color: both kinds, and what else ends in GB?
        {"*.GB?", "TETRIS.GB", true},
        {"*.GB?", "SUPE~K7Q.GBC", true},
        {"*.GB?", "TETRIS.GBA", true},
        {"*.GB?", "TETRIS.G", false},
        {"*.GB?", "TETRIS", false},
        {"*.", "TETRIS", true},
        {"*.", "TETRIS.GB", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FieldsMatch(PatternFields(c.pattern), NameFields(c.name)), c.matches)
            << c.pattern << " against " << c.name;
    }
}

TEST(Patterns, WildcardsAreStarAndQuestionMark) {
    EXPECT_TRUE(HasWildcards("*.GB"));
    EXPECT_TRUE(HasWildcards("TETRIS?.GB"));
    EXPECT_FALSE(HasWildcards("TETRIS.GB"));
}

}  // namespace
