// cartgo's defaults: parameter words from the user's configuration file, placed behind the words typed,
// and the hint that tells a user without an emulator how to name one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// $XDG_CONFIG_HOME/cartavo/cartgo.conf, or ~/.config/cartavo/cartgo.conf when XDG_CONFIG_HOME is unset,
// empty or not an absolute path; "" when neither it nor HOME tells a folder.
std::string ConfigurationFilePath(const char* xdgConfigHome, const char* home);
// The same from the environment of this process.
std::string ConfigurationFilePath();

struct Configuration {
    std::string File;                // the host path looked at; "" when no folder for it is known
    std::vector<std::string> Words;  // the file's words; none when there is no file
    std::string Problem;             // why the file was not used ("" when it was read or is missing)
};
// The file's words when it is there and may be trusted: a value there names a program to run, so a file
// of another user's, or one that others may change, is refused, as is one that cannot be read.
Configuration ReadConfiguration(const std::string& file);

// The words of a configuration file's text, as a shell splits a command line: blanks between words,
// double or single quotes group a word with blanks (the quotes themselves are dropped), and a "#" that
// begins a word starts a comment to the end of its line. Problem tells a quote left open, with the line.
struct SplitWords {
    std::vector<std::string> Words;
    std::string Problem;
};
SplitWords SplitConfigurationWords(std::string_view text);

// What reaches the menu: the typed parameters, then the configured words, then the typed words from the
// first one that is no parameter (the menu reads no further than that word, so configured words behind it
// would never be read). A configured word for a parameter that was typed is left out, as it could never
// win; configured words that do not fit into the nine places are left out too (LeftOut). Among the words
// the menu reads, those with a value ("-Emu:...") then go before the flags, each kind in its order, as the
// menu's search for a value ends at the first flag; a help switch that comes first stays first.
struct MenuWords {
    std::vector<std::string> Words;
    std::vector<std::string> LeftOut;
};
MenuWords CombineWords(const std::vector<std::string>& typed, const std::vector<std::string>& configured);

// Whether these words made the menu look for its default emulator: no help switch first, no
// -CreateBatch, and no -Emu: the menu would read.
bool DefaultEmulatorWanted(const std::vector<std::string>& words);

// The programs, known to take a cartridge path as their one argument, that the search path holds, or
// /usr/local/games or /usr/games.
std::vector<std::string> EmulatorsOnSearchPath(const std::string& searchPath);

// What cartgo says after the menu's error screen for a missing default emulator: how to name one, on
// the command line and in the configuration file, and the emulators found.
std::string EmulatorHint(const std::string& configurationFile, const std::vector<std::string>& emulators);
