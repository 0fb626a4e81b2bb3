// cartgo's defaults: parameter words from the user's configuration file, placed among the words typed,
// and the notes that tell a user without an emulator how to name one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// $XDG_CONFIG_HOME/cartavo/cartgo.conf, or ~/.config/cartavo/cartgo.conf when XDG_CONFIG_HOME is unset,
// empty or not an absolute path; "" when neither it nor HOME tells a folder.
std::string ConfigurationFilePath(const char* xdgConfigHome, const char* home);
// The same from the environment of this process.
std::string ConfigurationFilePath();

// The most a configuration file may hold: it is a few words, and a bigger one is no such file.
constexpr std::size_t ConfigurationLimit = std::size_t{64} * 1024;

struct Configuration {
    std::string File;                // the host path looked at; "" when no folder for it is known
    std::vector<std::string> Words;  // the file's words; none when there is no file
    std::vector<int> Lines;          // the line each word begins on
    // Why the file was not used, as "REASON (FIX)" or "line N: REASON (FIX)"; "" when it was read or is
    // missing.
    std::string Problem;
};
// The file's words when it is there and may be trusted: a value there names a program to run, so a file
// that anyone but the user (and root) could have written or linked into its place is refused, as is one
// that cannot be read, one too big to be a configuration, and one with a word that is none of the menu's
// parameters -Emu:, -RomDir:, -Resume and -Color.
Configuration ReadConfiguration(const std::string& file);

// The words of a configuration file's text, as a POSIX shell splits a command line: blanks between words,
// double or single quotes group a word with blanks (the quotes themselves are dropped), a backslash
// quotes the next character (inside double quotes only $ ` " \ and the line end) and joins a line to the
// next, and a "#" that begins a word starts a comment to the end of its line. Nothing is expanded. A
// leading UTF-8 byte order mark is skipped. Problem tells a NUL byte or a quote left open, with the line.
struct SplitWords {
    std::vector<std::string> Words;
    std::vector<int> Lines;  // the line each word begins on
    std::string Problem;
};
SplitWords SplitConfigurationWords(std::string_view text);

// What reaches the menu: the typed words in the order typed, and the configured words where the menu
// reads them: those with a value ("-Emu:...") before the typed words, as the menu's search for a value
// ends at the first word without a ":", and the flags behind the typed parameters, before a typed word
// that is no parameter, as the menu reads no further than that. A configured word for a parameter that
// was typed is left out, so a typed word wins, and so are configured words that do not fit into the nine
// places (LeftOut); behind a help switch typed first, none is added.
struct MenuWords {
    std::vector<std::string> Words;
    std::vector<int> Lines;  // for each word, the line of the file it comes from; 0 for a typed one
    std::vector<std::string> LeftOut;
};
MenuWords CombineWords(const std::vector<std::string>& typed, const std::vector<std::string>& configured,
                       const std::vector<int>& configuredLines = {});

// Whether these words made the menu look for its default emulator: no help switch first, no
// -CreateBatch, and no -Emu: with a value that the menu would read.
bool DefaultEmulatorWanted(const std::vector<std::string>& words);

// The programs, known to take a cartridge path as their one argument, that the search path holds, or
// /usr/local/games or /usr/games.
std::vector<std::string> EmulatorsOnSearchPath(const std::string& searchPath);

// What cartgo says after the menu's error screen for a missing default emulator: how to name one, on
// the command line and in the configuration file, and the emulators found.
std::string EmulatorHint(const std::string& configurationFile, const std::vector<std::string>& emulators);

// What cartgo says after the menu's error screen for a named emulator that is not there: which word named
// it (typed, or the file and its line) and where it was looked for; nothing when the menu read no -Emu:
// or its emulator is there. A name without a folder, other than GB97.Exe, is looked for on the search
// path only.
std::string MissingEmulatorNote(const MenuWords& words, const std::string& configurationFile,
                                const std::string& searchPath);
