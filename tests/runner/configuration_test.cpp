// cartgo's configuration words: how a file's text splits into words, where they go among the typed ones,
// and when the menu looked for its default emulator.
#include "runner/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/process.h"
#include "tests/support/test_support.h"

namespace {

using Words = std::vector<std::string>;

// Two candidate folders are tried in order. An absolute ConfigHome wins, while null, empty or
// relative falls through to Home plus "/.config". The join must not double the slash: "/home/me/"
// and "/" give "/home/me/.config/..." and "/.config/...". If Home is null or relative as well, the
// result is the empty string, so callers must take "" as no path.
TEST(ConfigurationFileTest, TheFileIsInTheConfigHomeOrBelowTheHomeFolder) {
    struct Case {
        const char* What;
        // Plain pointers let the table tell an unset variable, nullptr, from one set to nothing,
        // "". Both must lead to the home folder.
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
        {"a byte order mark at the start", "\xEF\xBB\xBF-Emu:mgba", {"-Emu:mgba"}},
        {"a byte order mark elsewhere is part of a word", "-A \xEF\xBB\xBF-B", {"-A", "\xEF\xBB\xBF-B"}},
        {"a backslash quotes a blank, a quote, a # and itself",
         "-RomDir:~/Game\\ Boy \\\"x \\#y a\\\\b",
         {"-RomDir:~/Game Boy", "\"x", "#y", "a\\b"}},
        {"a backslash and a line break join two lines", "-Emu:/opt/\\\nmgba -X", {"-Emu:/opt/mgba", "-X"}},
        {"in double quotes only $ ` \" \\ and the line break are quoted",
         "\"a\\$b\\`c\\\"d\\\\e\\f\\\ng\"",
         {"a$b`c\"d\\e\\fg"}},
        {"in single quotes a backslash is a backslash", "'a\\b\\'", {"a\\b\\"}},
        {"a backslash at the very end stays", "-X\\", {"-X\\"}},
        {"nothing is expanded", "-RomDir:$HOME/* ~/x", {"-RomDir:$HOME/*", "~/x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const SplitWords split = SplitConfigurationWords(c.Text);
        EXPECT_EQ(split.Problem, "");
        EXPECT_EQ(split.Words, c.Expected);
    }
}

TEST(ConfigurationFileTest, EachWordKnowsTheLineItBeginsOn) {
    const SplitWords split = SplitConfigurationWords("\xEF\xBB\xBF# mine\n-A -B\n\n  'x\n'\n-C\\\n-D\n-E");
    EXPECT_EQ(split.Problem, "line 4: a single quote is not closed on its line (close it there)");
    const SplitWords words = SplitConfigurationWords("# mine\n-A -B\n\n  \"-C\"\n-D\\\nE -F");
    EXPECT_EQ(words.Words, (Words{"-A", "-B", "-C", "-DE", "-F"}));
    EXPECT_EQ(words.Lines, (std::vector<int>{2, 2, 4, 5, 6}));
}

TEST(ConfigurationFileTest, ANulByteIsReportedWithItsLine) {
    const SplitWords split = SplitConfigurationWords(std::string("-Emu:mgba\n# \0\n", 14));
    EXPECT_EQ(split.Problem, "line 2: it holds a NUL byte (save it as plain text)");
    EXPECT_TRUE(split.Words.empty());
}

TEST(ConfigurationFileTest, AQuoteLeftOpenIsReportedWithItsLine) {
    EXPECT_EQ(SplitConfigurationWords("-Emu:mgba\n-RomDir:\"/roms\n").Problem,
              "line 2: a double quote is not closed on its line (close it there)");
    EXPECT_EQ(SplitConfigurationWords("# it's\n\n-Emu:'mgba").Problem,
              "line 3: a single quote is not closed on its line (close it there)");
    EXPECT_TRUE(SplitConfigurationWords("-Emu:'mgba").Words.empty());
}

// The words that reach the menu, and those left out, for typed and configured words.
struct CombineCase {
    const char* What;
    Words Typed;
    Words Configured;
    Words Expected;
    // Configured words that found no room. One dropped because the same parameter was typed is not
    // listed here.
    Words LeftOut;
};

void ExpectCombined(const std::vector<CombineCase>& cases) {
    for (const CombineCase& c : cases) {
        SCOPED_TRACE(c.What);
        const MenuWords words = CombineWords(c.Typed, c.Configured);
        // Whole lists are compared, so the order counts as much as the content.
        EXPECT_EQ(words.Words, c.Expected);
        EXPECT_EQ(words.LeftOut, c.LeftOut);
    }
}

// Typed words reach the menu in the order typed, so that cartgo and the menu given the same words choose
// alike; the configured values go before them, as the menu's search for a value ends at the first word
// without a colon, and the configured flags behind the typed parameters, where the menu still reads them.
TEST(ConfigurationWordsTest, TypedWordsKeepTheirOrderAndConfiguredOnesGoWhereTheMenuReadsThem) {
    const Words nine = {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1", "-I"};
    const std::vector<CombineCase> cases = {
        {"nothing configured", {"-Emu:x", "y"}, {}, {"-Emu:x", "y"}, {}},
        {"nothing typed", {}, {"-Emu:mgba", "-RomDir:/r"}, {"-Emu:mgba", "-RomDir:/r"}, {}},
        {"values before the typed words", {"-RomDir:/t"}, {"-Emu:mgba"}, {"-Emu:mgba", "-RomDir:/t"}, {}},
        {"a typed flag stays where it was typed, even before a typed value",
         {"-X", "-Emu:NOPE.EXE"},
         {},
         {"-X", "-Emu:NOPE.EXE"},
         {}},
        {"a typed parameter leaves the configured one out, in any spelling",
         {"-X", "/emu:typed"},
         {"-EMU:mgba", "-RomDir:/r"},
         {"-RomDir:/r", "-X", "/emu:typed"},
         {}},
        {"configured flags behind the typed parameters, values first in the file's order",
         {"-RomDir:/t", "-X"},
         {"-Resume", "-Emu:m"},
         {"-Emu:m", "-RomDir:/t", "-X", "-Resume"},
         {}},
        {"configured flags before a typed word that ends the menu's parameters",
         {"-X", "stray", "-Emu:late"},
         {"-Resume", "-RomDir:/r"},
         {"-RomDir:/r", "-X", "-Resume", "stray", "-Emu:late"},
         {}},
        {"a typed flag leaves the configured one out",
         {"/resume"},
         {"-Resume", "-Emu:m"},
         {"-Emu:m", "/resume"},
         {}},
        {"-Color configured before the folder", {}, {"-Color", "-RomDir:/r"}, {"-RomDir:/r", "-Color"}, {}},
        {"-Color typed, and in the file too", {"-color"}, {"-Color", "-Emu:m"}, {"-Emu:m", "-color"}, {}},
        {"an empty typed value is a value", {"-Emu:"}, {"-Emu:m"}, {"-Emu:"}, {}},
        {"behind a help switch typed first, nothing", {"/?"}, {"-Resume", "-Emu:m"}, {"/?"}, {}},
        {"a help switch in small letters too", {"-h"}, {"-Emu:m"}, {"-h"}, {}},
        {"a help switch that is not first is a flag",
         {"-Resume", "-H"},
         {"-Emu:m"},
         {"-Emu:m", "-Resume", "-H"},
         {}},
        {"the nine places: values first, then flags, the rest left out",
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G"},
         {"-Resume", "-Emu:mgba", "-RomDir:/r"},
         {"-Emu:mgba", "-RomDir:/r", "-A", "-B", "-C", "-D", "-E", "-F", "-G"},
         {"-Resume"}},
        {"nine typed", nine, {"-Emu:mgba"}, nine, {"-Emu:mgba"}},
        {"ten typed",
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1", "-I", "-Emu:tenth"},
         {"-RomDir:/r"},
         {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H1", "-I", "-Emu:tenth"},
         {"-RomDir:/r"}},
    };
    ExpectCombined(cases);
}

TEST(ConfigurationWordsTest, EachWordTellsWhetherItWasTypedOrTheLineItCameFrom) {
    const MenuWords words = CombineWords({"-X"}, {"-Resume", "-Emu:m"}, {3, 7});
    EXPECT_EQ(words.Words, (Words{"-Emu:m", "-X", "-Resume"}));
    EXPECT_EQ(words.Lines, (std::vector<int>{7, 0, 3}));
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
        {"-CreateBatch with a value is no flag", {"-CreateBatch:x"}, true},
        {"an empty value is the default", {"-Emu:", "-Emu:mgba"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(DefaultEmulatorWanted(c.Given), c.Wanted);
    }
}

TEST(ConfigurationWordsTest, TheHintNamesTheFileAndTheEmulatorsFound) {
    // The first emulator found serves as the example in both places, so the order of the list
    // matters. A path with a blank is put in double quotes, which the configuration file's
    // splitting also understands.
    const std::string found =
        EmulatorHint("/home/me/.config/cartavo/cartgo.conf", {"/usr/games/mgba", "/opt/my emu/sameboy"});
    EXPECT_EQ(found,
              "cartgo: no emulator was named, and there is no GB97.Exe in this folder.\n"
              "Name one for this run:\n"
              "    cartgo -Emu:/usr/games/mgba\n"
              "or for every run, as a line of the configuration file /home/me/.config/cartavo/cartgo.conf:\n"
              "    -Emu:/usr/games/mgba\n"
              "Emulators found: /usr/games/mgba \"/opt/my emu/sameboy\"\n");
    // An empty path, as ConfigurationFilePath returns without a usable home, makes the hint name
    // the file by its variable. With no emulator found, a package to install takes the place of
    // the list.
    const std::string none = EmulatorHint("", {});
    // Two phrases are searched for instead of the full text, so the rest of this wording may
    // change. The whole hint is printed on failure.
    EXPECT_NE(none.find("configuration file $XDG_CONFIG_HOME/cartavo/cartgo.conf:"), std::string::npos)
        << none;
    EXPECT_NE(none.find("Debian's package mgba-sdl installs /usr/games/mgba"), std::string::npos) << none;
}

// Below the menu's error screen for a named emulator that is not there: which word named it and where it
// was looked for, a name without a folder on PATH alone.
TEST(ConfigurationWordsTest, AMissingEmulatorIsToldWithItsWordAndWhereItWasLookedFor) {
    TempDir dir;
    for (const char* program : {"bin/found", "work/hereonly"}) {
        dir.Write(program, "#!/bin/sh\n");
        ASSERT_EQ(chmod((dir / program).c_str(), 0755), 0);
    }
    const InDirectory here(dir / "work");
    const std::string bin = (dir / "bin").string();
    const std::string file = "/home/me/.config/cartavo/cartgo.conf";
    struct Case {
        const char* What;
        Words Given;
        std::vector<int> Lines;
        std::string SearchPath;
        std::string Expected;
    };
    const std::string onPath = " names no folder, so it is looked for on PATH only, and ";
    const std::vector<Case> cases = {
        {"found on PATH", {"-Emu:found"}, {0}, bin, ""},
        {"typed, on no folder of PATH",
         {"-Emu:nosuch"},
         {0},
         "tools::" + bin,
         "cartgo: -Emu:nosuch (typed)" + onPath + "none of " + bin + " holds it\n"},
        {"configured, only in the current folder",
         {"-RomDir:/r", "-Emu:hereonly"},
         {0, 4},
         bin,
         "cartgo: -Emu:hereonly (line 4 of " + file + ")" + onPath + "none of " + bin +
             " holds it\ncartgo: the hereonly in the current folder is not run, as anyone may have put it "
             "there; -Emu:./hereonly names it\n"},
        {"PATH without a folder",
         {"-Emu:found"},
         {0},
         "",
         "cartgo: -Emu:found (typed)" + onPath + "PATH names no folder\n"},
        {"an absolute path",
         {"-Emu:/nowhere/mgba"},
         {0},
         bin,
         "cartgo: -Emu:/nowhere/mgba (typed) names no file: there is no /nowhere/mgba\n"},
        {"a relative path, from the current folder",
         {"-Emu:emus/mgba"},
         {2},
         bin,
         "cartgo: -Emu:emus/mgba (line 2 of " + file + ") names no file: there is no " +
             (dir / "work").string() + "/emus/mgba\n"},
        {"the default typed, looked for in the current folder",
         {"-Emu:GB97.Exe"},
         {0},
         bin,
         "cartgo: -Emu:GB97.Exe (typed) names no file: there is no " + (dir / "work").string() +
             "/GB97.Exe\n"},
        {"with its folder, the program of the current folder", {"-Emu:./hereonly"}, {0}, bin, ""},
        {"no -Emu: that the menu reads", {"-X", "-Emu:nosuch"}, {0, 0}, bin, ""},
        {"an empty value, the default", {"-Emu:"}, {0}, bin, ""},
        {"the loop file written", {"-Emu:nosuch", "-CreateBatch"}, {0, 0}, bin, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MenuWords words;
        words.Words = c.Given;
        words.Lines = c.Lines;
        EXPECT_EQ(MissingEmulatorNote(words, file, c.SearchPath), c.Expected);
    }
}

}  // namespace
