// Names the program was shown keep leading to their files; typed paths, "~" and odd folder names map
// one way for every service; reports never carry control bytes. Real files in temporary directories.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/dos.h"
#include "host/files/dos_names.h"
#include "host/files/files.h"
#include "tests/host/dos_calls.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Host name and content of every file of the directory.
std::map<std::string, std::string> FilesIn(const fs::path& directory) {
    // Keying by name makes the result independent of the order in which the folder is read. A
    // folder is entered as "<directory>", so a case can tell a file from a folder that took its
    // name.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? ReadWholeFile(entry.path()) : std::string("<directory>");
    }
    return files;
}

// The members are built in the order declared: here needs the path of dir, so dir must stay first.
// Each test then works with its own temporary folder as the current one.
class NameBinding : public ::testing::Test {
   protected:
    void SetUp() override { SetCommandLine("/opt/cartavo/cartsel", 0, nullptr); }

    TempDir dir;
    InDirectory here{dir.Path()};
};

// One situation in which the folder changes after the search, so that a shown name has to be held
// to the file it was shown for.
struct BindingCase {
    const char* Name;
    std::map<std::string, std::string> Files;  // host name and content, made before the search
    // What happens after the search: outside changes and the program's own services. Given the DOS
    // names the search showed for each content.
    std::function<void(const fs::path&, std::map<std::string, std::string>&)> After;
    // A failing service ends the run, so in the rows that expect an error the failing call is the
    // last one of After.
    int ExitCode;                                 // of the last service; -1 when it returned
    std::map<std::string, std::string> Expected;  // host name and content at the end
};

TEST_F(NameBinding, EveryServiceActsOnTheFileTheSearchShowed) {
    const std::vector<std::string> colliding = CollidingNames();
    const BindingCase cases[] = {
        {"colliding aliases: delete the first, then the second",
         {{colliding[0], "first"}, {colliding[1], "second"}, {colliding[2], "third"}},
         [](const fs::path&, std::map<std::string, std::string>& shown) {
             // Once the first file is gone, two of the colliding names remain. Aliases worked out
             // afresh from the folder could now hand the first one's alias to the second file, and
             // the next delete would take the wrong one.
             DeleteFile(DosPath(shown["first"]));
             DeleteFile(DosPath(shown["second"]));
             EXPECT_EQ(ReadByDosName(shown["third"]), "third");
         },
         -1,
         {{colliding[2], "third"}}},
        {"colliding aliases: rename the first, the others keep their files",
         {{colliding[0], "first"}, {colliding[1], "second"}, {colliding[2], "third"}},
         [](const fs::path&, std::map<std::string, std::string>& shown) {
             // The renamed file leaves the set of colliding names, yet the aliases of the other
             // two must not move up. The second is checked by reading it, the third by which file
             // is missing at the end.
             RenameFile(DosPath(shown["first"]), DosPath("FIRST.GB"));
             EXPECT_EQ(ReadByDosName(shown["second"]), "second");
             DeleteFile(DosPath(shown["third"]));
         },
         -1,
         {{"FIRST.GB", "first"}, {colliding[1], "second"}}},
        {"a twin in capitals appears: delete takes the file shown",
         {{"tetris.gb", "shown"}},
         [](const fs::path& folder, std::map<std::string, std::string>& shown) {
             // The new file's spelling equals the shown DOS name exactly, while the file shown is
             // in lower case. A lookup that prefers the exact spelling would delete the wrong one.
             WriteWholeFile(folder / "TETRIS.GB", "never shown");
             EXPECT_EQ(shown["shown"], "TETRIS.GB");
             DeleteFile(DosPath(shown["shown"]));
         },
         -1,
         {{"TETRIS.GB", "never shown"}}},
        {"a shown name whose file went is not given to another file by a rename",
         {{"a.gb", "a"}, {"b.gb", "b"}},
         [](const fs::path& folder, std::map<std::string, std::string>& shown) {
             // On the disk A.GB is free now, but the program has already been shown that name for
             // another file. The rename must therefore end with access denied and leave b.gb as it
             // was.
             fs::remove(folder / "a.gb");
             RenameFile(DosPath(shown["b"]), DosPath("A.GB"));
         },
         DosAccessDenied,
         {{"b.gb", "b"}}},
        {"the file is replaced by a directory: rename fails and renames nothing",
         {{"Super Game.gb", "game"}},
         [](const fs::path& folder, std::map<std::string, std::string>& shown) {
             // Made before the file goes, as a copy is: it cannot take the file's inode.
             fs::create_directory(folder / "new");
             fs::remove(folder / "Super Game.gb");
             fs::rename(folder / "new", folder / "Super Game.gb");
             RenameFile(DosPath(shown["game"]), DosPath("NEW.GB"));
         },
         DosFileNotFound,
         {{"Super Game.gb", "<directory>"}}},
        {"the file is replaced by another one: delete fails and deletes nothing",
         {{"a.gb", "old"}},
         [](const fs::path& folder, std::map<std::string, std::string>& shown) {
             // The new file is written while the old one still exists, so the two cannot share an
             // inode. The rename then puts it under the old name in one step, and only the file's
             // identity tells them apart.
             WriteWholeFile(folder / "a.part", "new");
             fs::rename(folder / "a.part", folder / "a.gb");
             DeleteFile(DosPath(shown["old"]));
         },
         DosFileNotFound,
         {{"a.gb", "new"}}},
        {"the file is replaced by another one: its bytes are not read for it",
         {{"a.gb", "old"}},
         [](const fs::path& folder, std::map<std::string, std::string>& shown) {
             // The old file lives on as b.gb. The shown name must neither follow it there nor
             // settle for the new a.gb, so the read ends with file not found.
             fs::rename(folder / "a.gb", folder / "b.gb");
             WriteWholeFile(folder / "a.gb", "new");
             ReadByDosName(shown["old"]);
         },
         DosFileNotFound,
         {{"a.gb", "new"}, {"b.gb", "old"}}},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir roms;
        InDirectory in(roms.Path());
        // The fixture's call came before this row's folder was the current one; the row starts its
        // own run here.
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
        for (const auto& [name, content] : c.Files)
            roms.Write(name, content);
        // The names as shown, by the content they lead to when shown.
        std::map<std::string, std::string> shown;
        // The content serves as the key, so the files of one row must all differ in content.
        for (const std::string& name : Search("*.GB", OrdinaryFiles))
            shown[ReadByDosName(name)] = name;
        // Two names leading to one file would fill a single entry: with three colliding files the
        // map would hold two, and the row stops before After works with a wrong name.
        ASSERT_EQ(shown.size(), c.Files.size());
        EXPECT_EQ(RunToEnd([&] { c.After(roms.Path(), shown); }).ExitCode.value_or(-1), c.ExitCode);
        // The whole folder is compared, so a file lost, left over or renamed by mistake fails the
        // row even when the exit code is right.
        EXPECT_EQ(FilesIn(roms.Path()), c.Expected);
    }
}

// The chance of a clash among 300 names of one prefix: worked out, and met on names of real shape.
TEST_F(NameBinding, AliasesOfThreeHundredNamesOfOnePrefixClashAsOftenAsWorkedOut) {
    constexpr int Names = 300;
    // The i-th name misses the i values already taken with chance 1 - i / AliasValues, and the
    // product is the chance of no clash. With 46,656 values, 300 names make 44,850 pairs, about
    // 0.96 expected clashes, so none occurs in some 38 % of sets and at least one in about 62 %.
    double none = 1.0;
    for (int i = 0; i < Names; ++i)
        none *= 1.0 - static_cast<double>(i) / AliasValues;
    const double worked = 1.0 - none;
    EXPECT_NEAR(worked, 0.618, 0.001);

    const std::vector<std::string> words = {"Adventure", "Battle", "Quest", "Land", "World",  "Island",
                                            "Puzzle",    "Racing", "Dream", "Star", "Legend", "Gold"};
    // The fixed seed repeats the same numbers on every run, so the measured share does not wander
    // from run to run.
    std::mt19937 random(11);
#ifdef CARTAVO_CLASH_TRIALS
    constexpr int Trials = CARTAVO_CLASH_TRIALS;
#else
    constexpr int Trials = 2000;
#endif
    int clashed = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        std::vector<std::uint32_t> values;
        std::map<std::string, bool> used;
        while (values.size() < Names) {
            std::string name =
                "Pokemon " + words[random() % words.size()] + " " + words[random() % words.size()];
            name += " (" + std::to_string(random() % 1000) + ")" +
                    (random() % 2 ? " (World)" : " (Japan) (Rev 1)");
            name += ".gb";
            // The same name drawn twice would have the same hash and count as a clash, though one
            // folder cannot hold it twice. Skipping it keeps the 300 names distinct.
            if (used[name]) continue;
            used[name] = true;
            values.push_back(NameHash(name) % AliasValues);
        }
        // Sorting brings equal values next to each other. A set counts once however many of its
        // names clash, as the worked-out chance does.
        std::sort(values.begin(), values.end());
        if (std::adjacent_find(values.begin(), values.end()) != values.end()) ++clashed;
    }
    const double measured = static_cast<double>(clashed) / Trials;
    std::printf("alias clash among %d names of one prefix: worked out %.3f, measured %.3f over %d sets\n",
                Names, worked, measured, Trials);
    // A little over three standard deviations of a binomial of that many trials (0.035 for 2000).
    EXPECT_NEAR(measured, worked, 3.2 * std::sqrt(worked * (1.0 - worked) / Trials));
}

struct SpellingCase {
    const char* Name;
    std::vector<std::string> Made;  // files ("x/mgba") and folders ("x/Roms/") under the directory
    std::string Typed;              // the value typed after -Emu: or -RomDir:, below the directory
    std::string Asked;              // the path the program asks for, below the directory
    std::string Content;            // the file it must reach
};

TEST_F(NameBinding, TypedPathsResolveToTheSpellingTypedFirst) {
    // In the first row both spellings exist and the request X/MGBA fits x/MGBA better, yet x/mgba
    // must be reached because it was typed. The third row has only the other spelling, so the
    // search falls back to ignoring case.
    const SpellingCase cases[] = {
        {"lower case typed, both there", {"x/mgba", "x/MGBA"}, "x/mgba", "X/MGBA", "x/mgba"},
        {"capitals typed, both there", {"x/mgba", "x/MGBA"}, "x/MGBA", "X/MGBA", "x/MGBA"},
        {"typed spelling missing: case-blind", {"x/MGBA"}, "x/mgba", "X/MGBA", "x/MGBA"},
        {"folder typed, file below it",
         {"x/Roms/tetris.gb", "x/ROMS/tetris.gb"},
         "x/Roms",
         "X/ROMS\\TETRIS.GB",
         "x/Roms/tetris.gb"},
        {"folder typed with its backslash",
         {"x/Roms/tetris.gb", "x/ROMS/tetris.gb"},
         "x/Roms\\",
         "X/ROMS\\TETRIS.GB",
         "x/Roms/tetris.gb"},
    };
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir root;
        // Each file holds its own path, so the content read back names the file that was reached.
        for (const std::string& made : c.Made)
            root.Write(made, made);
        const std::string base = root.Path().string() + "/";
        const std::string word = "-Emu:" + base + c.Typed;
        const char* words[] = {word.c_str()};
        SetCommandLine("/opt/cartavo/cartsel", 1, words);
        // The program asks in capitals: it upper-cases what was typed.
        std::string asked = base + c.Asked;
        // The temporary folder's own part is put in capitals too, so every folder on the way must
        // be found again, not just the last names.
        std::transform(asked.begin(), asked.end(), asked.begin(), [](char ch) { return UpperCase(ch); });
        EXPECT_EQ(ReadByDosName(asked), c.Content);
    }
}

TEST_F(NameBinding, ABareNameTypedKeepsItsSpellingInTheFoldersOfThePath) {
    dir.Write("bin/mgba", "typed");
    dir.Write("bin/MGBA", "capitals");
    // Only the name is typed, without a folder. The path asked for below ends in MGBA, which
    // exists in just that spelling, and the typed mgba must still win.
    const char* words[] = {"-Emu:mgba"};
    SetCommandLine("/opt/cartavo/cartsel", 1, words);
    HostPath host;
    ASSERT_EQ(MapDosPath((dir / "bin").string() + "/MGBA", host), DosOk);
    EXPECT_EQ(ReadWholeFile(host.CStr()), "typed");
}

TEST_F(NameBinding, ATildeAtTheStartIsTheHomeFolder) {
    dir.Write("home/roms/tetris.gb", "in home");
    // A decoy: a folder really named "~" in the current folder, which a plain lookup of "~/roms"
    // would find.
    dir.Write("~/roms/tetris.gb", "a folder named ~");
    const ScopedVariable home("HOME", (dir / "home").string());
    const char* words[] = {"-RomDir:~/roms"};
    SetCommandLine("/opt/cartavo/cartsel", 1, words);
    for (const char* path : {"~/ROMS\\TETRIS.GB", "~\\ROMS\\TETRIS.GB", "~/roms/tetris.gb"}) {
        EXPECT_EQ(ReadByDosName(path), "in home") << path;
    }
    EXPECT_EQ(Search("~/ROMS\\*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
    // Elsewhere in a path "~" is a name like any other.
    EXPECT_EQ(ReadByDosName(".\\~\\ROMS\\TETRIS.GB"), "a folder named ~");
}

TEST_F(NameBinding, AFolderNamedLikeADriveIsAFolderForSearchAndOpenAlike) {
    dir.Write("1:/x.gb", "in the folder");
    dir.Write("1:x.gb", "beside it");
    EXPECT_EQ(Search("1:\\*.GB", OrdinaryFiles), (std::vector<std::string>{"X.GB"}));
    EXPECT_EQ(ReadByDosName("1:\\X.GB"), "in the folder");
    // Without a separator "1:" is no drive: the name is one of the current folder, for every service.
    const std::vector<std::string> found = Search("1:*.GB", OrdinaryFiles);
    // The message reads found.front() only when the check fails, and then the vector has an
    // element.
    EXPECT_TRUE(found.empty()) << found.front();
    EXPECT_EQ(ReadByDosName("1:X.GB"), "beside it");
    RenameFile(DosPath("1:\\X.GB"), DosPath("1:\\Y.GB"));
    EXPECT_EQ(dir.Read("1:/Y.GB"), "in the folder");
    // The file beside the folder differs from the renamed one only by the separator, so this shows
    // that the rename went into the folder.
    EXPECT_EQ(dir.Read("1:x.gb"), "beside it");
}

TEST_F(NameBinding, ReportsShowEveryControlByteAsAQuestionMark) {
    struct ReportCase {
        const char* Name;
        std::string Path;
        std::string Shown;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x7fb" would
    // be one escape, not DEL and a "b". The last row marks the edge of the range: 0x82 becomes a
    // question mark, 0xa0 and 0xe1 pass.
    const ReportCase cases[] = {
        {"C0 and escape", "a\x1b]0;x\x07z", "a?]0;x?z"},
        {"DEL",
         "a\x7f"
         "b",
         "a?b"},
        {"C1 controls",
         "\x9b"
         "31m\x85\x80\x9f",
         "?31m???"},
        {"code page 437 letters stay", "caf\x82\xa0\xe1", "caf?\xa0\xe1"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string report = RunToEnd([&] { CheckedFailure(DosFileNotFound, c.Path); }).Report;
        EXPECT_EQ(report, "Cartsel: error 2 (file not found) on '" + c.Shown + "'");
    }
}

}  // namespace
