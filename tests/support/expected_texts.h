// The texts of the reports that end a run, written out once for every test that compares a screen with them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace expected {

// Each report is held as one string per screen row, with blank rows as empty strings, so a test
// can compare it directly with screen rows whose trailing blanks are cut off. Leading blanks and
// wording count as part of the expected text. Where a run shows several reports, Join lines their
// rows up as one list.
inline const std::vector<std::string> HelpRows = {
    "",
    "Cartavo CommandlineParameter Help",
    "",
    "Syntax:  CARTGO [{-|/}Parameter{: Value}]",
    "",
    "",
    "Emu:         An emulator-executable other than the default one (GB97.Exe).",
    "",
    "RomDir:      A directory, other than the current one, containing the cartridge",
    "              (.gb) files.",
    "",
    "CreateBatch  (Re)Generate the batchfile from which Cartsel.Exe should be called",
    "              from.",
    "",
    "",
    "",
    "Cartavo",
    "Written by the Cartavo developers.",
    "Home page: README.md in the Cartavo repository",
    "E-mail: cartavo@example.org",
    "",
    "Thanks to:",
};

inline const std::vector<std::string> MissingLoopBatchReport = {
    "Cartavo Critical Error :",
    "",
    "The CARTGO.BAT necessary for The Cartavo, isn't found in the directory where",
    " the Cartsel.Exe currently is.",
    "Since this batchfile is essential for The Cartavo to work, it will be",
    " created.",
};

inline const std::vector<std::string> ChangedLoopBatchReport = {
    "Cartavo Critical Error :",
    "",
    "The CARTGO.BAT necessary for The Cartavo, is tempered with of currupted.",
    "",
    "Since this batchfile is essential for The Cartavo to work, it will be",
    " recreated.",
};

inline const std::vector<std::string> LoopBatchWrittenReport = {
    "", "", "The Cartavo batchfile has been created.", "", "Now start the Cartavo by executing CARTGO.BAT",
};

// The rows follow in argument order and nothing is put between the parts. Joining
// MissingLoopBatchReport (6 rows) with LoopBatchWrittenReport (5 rows) gives 11; the gap between
// them comes from the two empty rows that open the second.
inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> rows;
    for (const auto& part : parts)
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

}  // namespace expected
