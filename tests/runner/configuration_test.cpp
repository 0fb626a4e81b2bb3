// cartgo's configuration words: how a file's text splits into words, where they go among the typed ones,
// and when the menu looked for its default emulator.
#include "runner/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(ConfigurationFileTest, TheFileIsInTheConfigHomeOrBelowTheHomeFolder) {
    struct Case {
        const char* What;
        const char* ConfigHome;
        const char* Home;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"XDG_CONFIG_HOME", "/x/conf", "/home/me", "/x/conf/cartavo/cartgo.conf"},
        {"unset", nullptr, "/home/me", "/home/me/.config/cartavo/cartgo.conf"},
        {"empty", "", "/home/me", "/home/me/.config/cartavo/cartgo.conf"},
        {"relative, which is to be ignored", "conf", "/home/me/", "/home/me/.config/cartavo/cartgo.conf"},
        {"home at the root", nullptr, "/", "/.config/cartavo/cartgo.conf"},
        {"no home", nullptr, nullptr, ""},
        {"a relative home", nullptr, "me", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ConfigurationFilePath(c.ConfigHome, c.Home), c.Expected);
    }
}

TEST(ConfigurationFileTest, WordsSplitAsAShellSplitsThem) {
    struct Case {
        const char* What;
        std::string Text;
        Words Expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"blanks, tabs and CRLF lines",
         "  -Emu:mgba\t-RomDir:/roms\r\n\r\n-CreateBatch",
         {"-Emu:mgba", "-RomDir:/roms", "-CreateBatch"}},
        {"comment lines and comments behind words",
         "# mine\n-Emu:mgba # Debian's\n  #-RomDir:/x\n",
         {"-Emu:mgba"}},
        {"a # inside a word is part of it", "-RomDir:/roms/#2 -Emu:a#b", {"-RomDir:/roms/#2", "-Emu:a#b"}},
        {"double quotes group blanks", "-RomDir:\"/home/me/Game Boy\" x", {"-RomDir:/home/me/Game Boy", "x"}},
        {"single quotes too, # inside quotes", "'-Emu:/opt/my emu' \"#1\"", {"-Emu:/opt/my emu", "#1"}},
        {"one quote inside the other", "\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"an empty quoted word", "\"\" -H", {"", "-H"}},
        {"no line break at the end", "-Emu:mgba", {"-Emu:mgba"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const SplitWords split = SplitConfigurationWords(c.Text);
        EXPECT_EQ(split.Problem, "");
        EXPECT_EQ(split.Words, c.Expected);
    }
}

TEST(ConfigurationFileTest, AQuoteLeftOpenIsReportedWithItsLine) {
    EXPECT_EQ(SplitConfigurationWords("-Emu:mgba\n-RomDir:\"/roms\n").Problem,
              "line 2: a double quote is not closed on its line");
    EXPECT_EQ(SplitConfigurationWords("# it's\n\n-Emu:'mgba").Problem,
              "line 3: a single quote is not closed on its line");
    EXPECT_TRUE(SplitConfigurationWords("-Emu:'mgba").Words.empty());
}

// The words that reach the menu, and those left out, for typed and configured words.
struct CombineCase {
    const char* What;
    Words Typed;
    Words Configured;
    Words Expected;
    Words LeftOut;
};

void ExpectCombined(const std::vector<CombineCase>& cases) {
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.What);
        const MenuWords words = CombineWords(c.Typed, c.Configured);
        EXPECT_EQ(words.Words, c.Expected);
        EXPECT_EQ(words.LeftOut, c.LeftOut);
    }
}

TEST(ConfigurationWordsTest, ConfiguredWordsComeBehindTheTypedParametersAndNeverOverTypedOnes) {
    const Words nine = {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1", "-I"};
    const std::vector<CombineCase> cases = {
        {"nothing configured", {"-Emu:x", "y"}, {}, {"-Emu:x", "y"}, {}},
        {"nothing typed", {}, {"-Emu:mgba", "-RomDir:/r"}, {"-Emu:mgba", "-RomDir:/r"}, {}},
        {"behind the typed", {"-RomDir:/t"}, {"-Emu:mgba"}, {"-RomDir:/t", "-Emu:mgba"}, {}},
        {"a typed parameter leaves the configured one out, in any spelling",
         {"/emu:typed"},
         {"-EMU:mgba", "-RomDir:/r"},
         {"/emu:typed", "-RomDir:/r"},
         {}},
        {"before a typed word that ends the menu's parameters",
         {"-RomDir:/t", "stray", "-Emu:late"},
         {"-Emu:mgba"},
         {"-RomDir:/t", "-Emu:mgba", "stray", "-Emu:late"},
         {}},
        {"the nine places: the configured ones that do not fit are left out",
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G"},
         {"-Emu:mgba", "-RomDir:/r", "-CreateBatch"},
         {"-Emu:mgba", "-RomDir:/r", "-A", "-B", "-C", "-D", "-E", "-F", "-G"},
         {"-CreateBatch"}},
        {"nine typed", nine, {"-Emu:mgba"}, nine, {"-Emu:mgba"}},
        {"typed words behind a stray word stay behind the configured ones",
         {"-A", "x", "1", "2", "3", "4", "5", "6", "7", "8"},
         {"-Emu:mgba"},
         {"-Emu:mgba", "-A", "x", "1", "2", "3", "4", "5", "6", "7", "8"},
         {}},
    };
    ExpectCombined(cases);
}

// The menu's search for a value ends at the first parameter without a ":", its search for a flag does not:
// among the words it reads, the valued ones go first, each kind in its order, so that the flag -Resume
// typed or configured ahead of -Emu: hides no emulator.
TEST(ConfigurationWordsTest, ValuedWordsGoBeforeFlagsAmongTheWordsTheMenuReads) {
    const std::vector<CombineCase> cases = {
        {"a flag typed, the emulator configured", {"-Resume"}, {"-Emu:mgba"}, {"-Emu:mgba", "-Resume"}, {}},
        {"a flag before the values in the file",
         {},
         {"-Resume", "-Emu:mgba", "-RomDir:/r"},
         {"-Emu:mgba", "-RomDir:/r", "-Resume"},
         {}},
        {"a flag before the values typed", {"/resume", "-Emu:t"}, {}, {"-Emu:t", "/resume"}, {}},
        {"-Color configured before the folder", {}, {"-Color", "-RomDir:/r"}, {"-RomDir:/r", "-Color"}, {}},
        {"-Color typed, and in the file too", {"-color"}, {"-Color", "-Emu:m"}, {"-Emu:m", "-color"}, {}},
        {"each kind keeps its order, the typed words first",
         {"-B", "-RomDir:/t", "-A"},
         {"-C", "-Emu:m", "-X:1"},
         {"-RomDir:/t", "-Emu:m", "-X:1", "-B", "-A", "-C"},
         {}},
        {"a typed value still wins over the file",
         {"-Resume", "-Emu:typed"},
         {"-Emu:mgba", "-Resume", "-RomDir:/r"},
         {"-Emu:typed", "-RomDir:/r", "-Resume"},
         {}},
        {"the first of two values of one name stays first",
         {"-Resume", "-Emu:a", "-Emu:b"},
         {},
         {"-Emu:a", "-Emu:b", "-Resume"},
         {}},
        {"an empty value is a value",
         {"-Resume", "-Emu:"},
         {"-RomDir:/r"},
         {"-Emu:", "-RomDir:/r", "-Resume"},
         {}},
        {"-CreateBatch goes behind the values, where the menu still finds it",
         {"-CreateBatch"},
         {"-Emu:mgba"},
         {"-Emu:mgba", "-CreateBatch"},
         {}},
        {"a help switch typed first stays first",
         {"/?"},
         {"-Resume", "-Emu:m"},
         {"/?", "-Emu:m", "-Resume"},
         {}},
        {"a help switch in small letters too",
         {"-h", "-Resume"},
         {"-Emu:m"},
         {"-h", "-Emu:m", "-Resume"},
         {}},
        {"a help switch that is not first stays behind",
         {"-Resume", "-H"},
         {"-Emu:m"},
         {"-Emu:m", "-Resume", "-H"},
         {}},
        {"a word that only begins like a help switch is a flag",
         {"-Help"},
         {"-Emu:m"},
         {"-Emu:m", "-Help"},
         {}},
        {"a typed word that is no parameter stays behind the configured ones, and what follows it too",
         {"-Resume", "stray", "-Emu:late", "-X"},
         {"-RomDir:/r"},
         {"-RomDir:/r", "-Resume", "stray", "-Emu:late", "-X"},
         {}},
        {"nothing moves past a configured word that is no parameter",
         {"-Resume"},
         {"-RomDir:/r", "stray", "-Emu:m"},
         {"-RomDir:/r", "-Resume", "stray", "-Emu:m"},
         {}},
        {"only the nine words that reach the menu are ordered",
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1", "-I", "-Emu:tenth"},
         {"-RomDir:/r"},
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1", "-I", "-Emu:tenth"},
         {"-RomDir:/r"}},
        {"configured values that fit go before the typed flags",
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1"},
         {"-Emu:m", "-RomDir:/r"},
         {"-Emu:m", "-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1"},
         {"-RomDir:/r"}},
    };
    ExpectCombined(cases);
}

TEST(ConfigurationWordsTest, TheDefaultEmulatorIsWantedWhenTheMenuReadsNoEmu) {
    struct Case {
        const char* What;
        Words Given;
        bool Wanted;
    };
    const std::vector<Case> cases = {
        {"no words", {}, true},
        {"other parameters", {"-RomDir:/r"}, true},
        {"an emulator named", {"-RomDir:/r", "/EMU:mgba"}, false},
        {"named behind a stray word, which the menu never reads", {"stray", "-Emu:mgba"}, true},
        {"named behind a parameter without a value", {"-X", "-Emu:mgba"}, true},
        {"named as the tenth word",
         {"-1:", "-2:", "-3:", "-4:", "-5:", "-6:", "-7:", "-8:", "-9:", "-Emu:x"},
         true},
        {"the help screen", {"/h"}, false},
        {"the loop file written", {"-RomDir:/r", "-createbatch"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(DefaultEmulatorWanted(c.Given), c.Wanted);
    }
}

TEST(ConfigurationWordsTest, TheHintNamesTheFileAndTheEmulatorsFound) {
    const std::string found =
        EmulatorHint("/home/me/.config/cartavo/cartgo.conf", {"/usr/games/mgba", "/opt/my emu/sameboy"});
    EXPECT_EQ(found,
              "cartgo: no emulator was named, and there is no GB97.Exe in this folder.\n"
              "Name one for this run:\n"
              "    cartgo -Emu:/usr/games/mgba\n"
              "or for every run, as a line of the configuration file /home/me/.config/cartavo/cartgo.conf:\n"
              "    -Emu:/usr/games/mgba\n"
              "Emulators found: /usr/games/mgba \"/opt/my emu/sameboy\"\n");
    const std::string none = EmulatorHint("", {});
    EXPECT_NE(none.find("configuration file $XDG_CONFIG_HOME/cartavo/cartgo.conf:"), std::string::npos)
        << none;
    EXPECT_NE(none.find("Debian's package mgba-sdl installs /usr/games/mgba"), std::string::npos) << none;
}

}  // namespace
