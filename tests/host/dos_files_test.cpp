// The DOS file services on real files in a temporary directory: search, names, paths, attributes,
// byte, block and text files, delete and rename, and the ends of a run.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "host/dos.h"
#include "host/files/dos_host.h"
#include "host/files/files.h"
#include "tests/host/dos_calls.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the tests that touch real files. A test gets a temporary directory of its own and
// works with it as the current directory, so a bare DOS name such as TETRIS.GB is looked up there,
// while absolute paths are built from dir.
class DosFiles : public ::testing::Test {
   protected:
    void SetUp() override {
        here_ = std::make_unique<InDirectory>(dir.Path());
        // This also puts the file mode back to 2, as the DosParams test below checks, so a mode 0
        // left behind by an earlier test does not reach this one.
        SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    }
    // The working directory is let go before dir goes. Keep this order when adding members: dir
    // has to outlive here_.
    void TearDown() override { here_.reset(); }

    TempDir dir;

   private:
    // Declared after dir, so it would also be destroyed before dir if TearDown did not run.
    std::unique_ptr<InDirectory> here_;
};

// Reads the directory straight from the host, not through the DOS services, so leftover temporary
// files and dot files show up too. The set makes comparisons independent of the order in which the
// host lists entries.
std::set<std::string> HostNames(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Finds out by trying, since not all file systems take user attributes. The probe file is removed
// again, otherwise it would be one more entry in the directory under test.
bool ExtendedAttributesWork(const fs::path& probe) {
    WriteWholeFile(probe, "");
    // The length 3 covers the text 0x0 without its terminating zero, the same form that MarkDos
    // writes.
    const bool works = setxattr(probe.c_str(), "user.DOSATTRIB", "0x0", 3, 0) == 0;
    fs::remove(probe);
    return works;
}

// Stores the DOS attributes as hexadecimal text without a terminating zero. Flags 0 create the
// attribute or replace it. A failed assertion leaves this helper alone; the calling test goes on
// with its next statement.
void MarkDos(const fs::path& file, const char* text) {
    ASSERT_EQ(setxattr(file.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0), 0) << file;
}

// Counts the entries of /proc/self/fd. The descriptor that the iteration itself holds is counted
// as well, but equally in each call, so comparing a count from before with one from after still
// shows a leaked descriptor.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Binding a Unix socket to a path creates the directory entry, and closing the descriptor does not
// remove it, so a socket file stays behind for the search to meet.
void MakeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most its size less one is copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// ---- Directory search ---------------------------------------------------------------------------------

TEST_F(DosFiles, LowerCaseAndLongHostNamesAreFoundUnderTheirDosNames) {
    for (const char* name : {"tetris.gb", "Super Mario Land (World).gb", "zelda.GB", "readme.txt",
                             "Tetris DX.gbc", "noext", "Pokemon - Red Version.gb"}) {
        // The content is the host name itself, so reading a few bytes through a DOS name tells
        // which file was reached.
        dir.Write(name, name);
    }
    // Byte order of the host names, 8.3 names upper-cased, others by their alias.
    EXPECT_EQ(Search("*.GB", AttrAnyEntry),
              (std::vector<std::string>{"POKE~TQT.GB", "SUPE~DLH.GB", "TETRIS.GB", "ZELDA.GB"}));
    // Neither the case of the pattern nor the narrower mask changes the result, because the four
    // matches are plain visible files.
    EXPECT_EQ(Search("*.gb", OrdinaryFiles), Search("*.GB", AttrAnyEntry));
    // Every name the search gives works as a path.
    EXPECT_EQ(ReadByDosName("SUPE~DLH.GB", 5), "Super");
    // Lower case here is the host's spelling from the content, not the DOS name that was asked
    // for.
    EXPECT_EQ(ReadByDosName("TETRIS.GB", 6), "tetris");
    EXPECT_EQ(ReadByDosName("POKE~TQT.GB", 7), "Pokemon");
}

// The name goes into the launch batch file, where "%1" would be replaced and launch "A.GB" instead.
TEST_F(DosFiles, ANameWithAPercentSignGetsAnAlias) {
    dir.Write("a%1.gb", "percent");
    dir.Write("a.gb", "plain");
    // The percent sign is dropped, which leaves A1 before the tilde. The alias comes first because
    // the order is that of the host names, where '%' (0x25) sorts before '.' (0x2E).
    EXPECT_EQ(Search("*.GB", AttrAnyEntry), (std::vector<std::string>{"A1~9FP.GB", "A.GB"}));
    EXPECT_EQ(ReadByDosName("A1~9FP.GB", 7), "percent");
}

// A forked child lists a second directory, where the same long name has other neighbours, and
// sends the alias it got through a pipe. Parent and child must arrive at the same name, so it can
// depend neither on the process nor on neighbours that do not clash with it.
TEST_F(DosFiles, AnAliasIsTheSameInAnotherProcessWhateverElseIsThere) {
    const std::string longName = "The Legend of Zelda.gb";
    dir.Write(longName, "z");
    TempDir other;
    other.Write(longName, "z");
    for (const char* name : {"a.gb", "The Legend of Zelda (v1.1).gb", "Zelda.gb", "The Legend.gb"})
        other.Write(name, "");

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // Stays 1 unless the long name was found and its alias written whole, so a child that
        // finds nothing is told apart from one that found another alias.
        int status = 1;
        if (chdir(other.Path().c_str()) == 0) {
            SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
            SearchRec search;
            for (std::uint8_t found = FindFirst(DosPath("*.GB"), AttrAnyEntry, search); found == DosOk;
                 found = FindNext(search)) {
                HostPath host;
                // The listing gives DOS names, so each is mapped back to its host name to find out
                // which one belongs to the long name.
                MapDosPath(search.Name.View(), host);
                if (std::string_view(host.CStr()) == longName &&
                    write(pipeEnds[1], search.Name.Data(), search.Name.Length()) ==
                        static_cast<ssize_t>(search.Name.Length())) {
                    status = 0;
                }
            }
        }
        // _exit skips destructors and exit handlers. With a normal return the child would go on as
        // a second copy of the test and remove the temporary directories the parent still uses.
        _exit(status);
    }
    // The parent must close its own writing end first: while that is open, the read below would
    // wait forever if the child ended without writing.
    close(pipeEnds[1]);
    char childName[16] = {};
    const ssize_t length = read(pipeEnds[0], childName, sizeof childName - 1);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(length, 0);

    EXPECT_EQ(Search("*.GB", AttrAnyEntry), (std::vector<std::string>{"THEL~I51.GB"}));
    EXPECT_EQ(std::string(childName, static_cast<std::size_t>(length)), "THEL~I51.GB");
}

// Checks who keeps a wanted DOS name and who moves on. With the Clash pair, "Clash 1014.gb" sorts
// first since '1' comes before '3' and keeps value 141, and "Clash 329.gb" takes 142. The files
// are created in the opposite order, so creation order does not decide.
TEST_F(DosFiles, AClashGoesToTheLaterHostNameWhichTakesTheNextHashValue) {
    const struct {
        std::vector<std::string> hostNames;
        std::vector<std::string> dosNames;  // in byte order of the host names
    } cases[] = {
        // Both hash to CLAS~141; "Clash 1014.gb" comes first in byte order.
        {{"Clash 329.gb", "Clash 1014.gb"}, {"CLAS~141.GB", "CLAS~142.GB"}},
        // A real 8.3 name keeps it: the alias moves aside, or a case lookup would never reach its file.
        {{"supe~dlh.gb", "Super Mario Land (World).gb"}, {"SUPE~DLI.GB", "SUPE~DLH.GB"}},
        // Two names that differ only in case: the later one gets an alias.
        {{"tetris.gb", "TETRIS.GB"}, {"TETRIS.GB", "TETR~ATZ.GB"}},
    };
    for (const auto& c : cases) {
        TempDir clash;
        for (const auto& name : c.hostNames)
            clash.Write(name, name);
        const std::string prefix = clash.Path().string() + "/";
        EXPECT_EQ(Search(prefix + "*.GB", AttrAnyEntry), c.dosNames);
        // Each DOS name reaches its own file.
        std::set<std::string> reached;
        // Nine bytes are enough to tell the contents apart and no more than the shortest holds:
        // "tetris.gb" is exactly nine long, and reading a tenth would end the run with an error.
        for (const auto& dosName : c.dosNames)
            reached.insert(ReadByDosName(prefix + dosName, 9));
        // A set drops duplicates, so two DOS names leading to one file would make it smaller than
        // the list of host names.
        EXPECT_EQ(reached.size(), c.hostNames.size()) << c.dosNames[0];
    }
}

TEST_F(DosFiles, MasksKeepOutHiddenFilesAndDirectories) {
    dir.Write("plain.gb", "");
    dir.Write("ro.gb", "");
    // Without the owner's write bit the file counts as read-only. OrdinaryFiles contains that
    // attribute, so the file is still expected in the listing.
    fs::permissions(dir / "ro.gb", fs::perms::owner_read | fs::perms::group_read);
    dir.Write(".dot.gb", "");
    fs::create_directory(dir / "folder.gb");
    EXPECT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"PLAIN.GB", "RO.GB"}));
    const auto every = Search("*.GB", AttrAnyEntry);
    EXPECT_EQ(every.size(), 4u);
    // In byte order the host names are .dot.gb, folder.gb, plain.gb, ro.gb, which puts the
    // directory at index 1.
    EXPECT_EQ(every[1], "FOLDER.GB");

    SearchRec search;
    ASSERT_EQ(FindFirst(DosPath("*.GB"), AttrAnyEntry, search), DosOk);
    EXPECT_EQ(search.Attribute, AttrHidden | AttrArchive);  // ".dot.gb"
    ASSERT_EQ(FindNext(search), DosOk);
    EXPECT_EQ(search.Attribute, AttrDirectory);
    // Even a directory asked for by its exact name is left out when the mask lacks the directory
    // bit, and the status is that of a search without a match.
    EXPECT_EQ(FindFirst(DosPath("FOLDER.GB"), OrdinaryFiles, search), DosNoMoreFiles);
    EXPECT_EQ(FindFirst(DosPath("FOLDER.GB"), AttrDirectory, search), DosOk);
}

TEST_F(DosFiles, ExtendedAttributeMakesFilesHiddenOrSystem) {
    if (!ExtendedAttributesWork(dir / "probe")) GTEST_SKIP() << "no user extended attributes here";
    for (const char* name : {"plain.gb", "hid.gb", "sys.gb", "both.gb", "junk.gb"})
        dir.Write(name, "");
    MarkDos(dir / "hid.gb", "0x2");
    MarkDos(dir / "sys.gb", "0x4");
    // 0x26 is 0x20 + 0x04 + 0x02: archive, system and hidden. The capital X checks that the prefix
    // is read in either case.
    MarkDos(dir / "both.gb", "0X26");
    // Text that is not a number counts as no attribute at all, so this file is listed as an
    // ordinary one.
    MarkDos(dir / "junk.gb", "garbage");
    EXPECT_EQ(Search("*.GB", OrdinaryFiles), (std::vector<std::string>{"JUNK.GB", "PLAIN.GB"}));
    // Allowing hidden files lets in hid.gb but not both.gb, which is a system file as well: each
    // of the two bits a file carries has to be in the mask.
    EXPECT_EQ(Search("*.GB", OrdinaryFiles | AttrHidden),
              (std::vector<std::string>{"HID.GB", "JUNK.GB", "PLAIN.GB"}));
    EXPECT_EQ(Search("*.GB", AttrAnyEntry).size(), 5u);
    std::uint16_t attribute = 0;
    ASSERT_EQ(GetFileAttributes(DosPath("BOTH.GB"), attribute), DosOk);
    EXPECT_EQ(attribute, AttrHidden | AttrSystem | AttrArchive);
}

TEST_F(DosFiles, EntriesDosCannotSeeAreInvisible) {
    dir.Write("real.bin", "12345");
    fs::create_symlink("real.bin", dir / "link.gb");
    fs::create_symlink("gone.bin", dir / "dangling.gb");
    ASSERT_EQ(mkfifo((dir / "fifo.gb").c_str(), 0644), 0);
    MakeSocket(dir / "sock.gb");
    // A backslash in a host name would be taken for a separator once the name is used as a DOS
    // path, so such an entry is not shown at all; the same goes for the control character in the
    // next name.
    dir.Write("back\\slash.gb", "");
    dir.Write("ctl\x01.gb", "");
    EXPECT_EQ(Search("*.GB", AttrAnyEntry), (std::vector<std::string>{"LINK.GB"}));
    EXPECT_EQ(ReadByDosName("LINK.GB", 5), "12345");  // links to files are followed
    // Starts with a value no lookup here gives, so the zero checked below must have been written
    // by the failing call.
    std::uint16_t attribute = 0xFF;
    EXPECT_EQ(GetFileAttributes(DosPath("SOCK.GB"), attribute), DosFileNotFound);
    EXPECT_EQ(attribute, 0);
    EXPECT_EQ(GetFileAttributes(DosPath("FIFO.GB"), attribute), DosFileNotFound);
    EXPECT_EQ(GetFileAttributes(DosPath("DANGLING.GB"), attribute), DosFileNotFound);
    SetFileMode(0);
    // Opening a FIFO for reading normally blocks until a writer comes. The service has to turn the
    // entry down by its type beforehand, or this test would hang instead of failing.
    EXPECT_EQ(RunToEnd([] { ReadByDosName("fifo.gb", 1); }).ExitCode, DosFileNotFound);
}

TEST_F(DosFiles, SearchStatusTellsMissingDirectoryFromNoMatch) {
    dir.Write("tetris.gb", "");
    fs::create_directory(dir / "empty");
    SearchRec search;
    EXPECT_EQ(FindFirst(DosPath("NOPE\\*.GB"), AttrAnyEntry, search), DosPathNotFound);
    // A record whose first search failed can still be continued; it reports the end.
    EXPECT_EQ(FindNext(search), DosNoMoreFiles);
    // A file in the place of a directory gives the same status as a missing directory.
    EXPECT_EQ(FindFirst(DosPath("TETRIS.GB\\*.GB"), AttrAnyEntry, search), DosPathNotFound);
    EXPECT_EQ(FindFirst(DosPath("EMPTY\\*.GB"), AttrAnyEntry, search), DosNoMoreFiles);
    EXPECT_EQ(FindFirst(DosPath("*.GBC"), AttrAnyEntry, search), DosNoMoreFiles);
    ASSERT_EQ(FindFirst(DosPath("*.GB"), AttrAnyEntry, search), DosOk);
    // The end is lasting: asking again after the last match gives the same status, not a restart.
    EXPECT_EQ(FindNext(search), DosNoMoreFiles);
    EXPECT_EQ(FindNext(search), DosNoMoreFiles);
}

TEST_F(DosFiles, PathsWithDrivesAndBothSeparatorsAreSearched) {
    dir.Write("roms/tetris.gb", "");
    const std::string absolute = dir.Path().string();
    std::string dosForm = "C:" + absolute;
    // Turns the absolute path into DOS form, for example C:/tmp/x into C:\tmp\x. The drive stands
    // for the host's root, and the rest of the path keeps its case.
    for (char& c : dosForm)
        c = c == '/' ? '\\' : c;
    EXPECT_EQ(Search(dosForm + "\\ROMS\\*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
    EXPECT_EQ(Search("roms/*.gb", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
    // A leading dot and a doubled separator are accepted and do not change what is found.
    EXPECT_EQ(Search(".\\ROMS\\\\*.GB", OrdinaryFiles), (std::vector<std::string>{"TETRIS.GB"}));
}

// Runs a complete step of an inner search between two steps of an outer one. The position belongs
// to the record, so the outer search must go on with B.GB and not with the inner directory's
// entries.
TEST_F(DosFiles, ASearchGoesOnAfterAnotherDirectoryWasListed) {
    for (const char* name : {"a.gb", "b.gb", "c.gb", "other/x.gb"})
        dir.Write(name, "");
    SearchRec outer;
    ASSERT_EQ(FindFirst(DosPath("*.GB"), AttrAnyEntry, outer), DosOk);
    EXPECT_EQ(outer.Name, "A.GB");
    SearchRec inner;
    ASSERT_EQ(FindFirst(DosPath("OTHER\\*.GB"), AttrAnyEntry, inner), DosOk);
    EXPECT_EQ(inner.Name, "X.GB");
    ASSERT_EQ(FindNext(outer), DosOk);
    EXPECT_EQ(outer.Name, "B.GB");
    ASSERT_EQ(FindNext(outer), DosOk);
    EXPECT_EQ(outer.Name, "C.GB");
    EXPECT_EQ(FindNext(outer), DosNoMoreFiles);
}

TEST_F(DosFiles, SixteenSearchesGoOnTogetherAndTheOldestOfMoreHasEnded) {
    for (const char* name : {"a.gb", "b.gb"})
        dir.Write(name, "");
    // One record more than the sixteen searches that are kept. Starting the seventeenth gives up
    // the oldest, which is index 0; the other sixteen must still reach their second match.
    std::array<SearchRec, 17> searches{};
    for (SearchRec& search : searches)
        ASSERT_EQ(FindFirst(DosPath("*.GB"), AttrAnyEntry, search), DosOk);
    EXPECT_EQ(FindNext(searches[0]), DosNoMoreFiles);
    // A step that finds nothing leaves the last name in the record.
    EXPECT_EQ(searches[0].Name, "A.GB");
    for (std::size_t i = 1; i < searches.size(); ++i) {
        ASSERT_EQ(FindNext(searches[i]), DosOk) << i;
        EXPECT_EQ(searches[i].Name, "B.GB");
    }
    SearchRec neverStarted;
    EXPECT_EQ(FindNext(neverStarted), DosNoMoreFiles);
}

TEST_F(DosFiles, APlainNameFindsALongHostNameTypedInFull) {
    dir.Write("visualboyadvance", "");
    SearchRec search;
    ASSERT_EQ(FindFirst(DosPath("VISUALBOYADVANCE"), OrdinaryFiles, search), DosOk);
    // The name typed has sixteen characters and no extension, so it matches the host name without
    // regard to case, but the record still gives the alias.
    EXPECT_EQ(search.Name.View().substr(0, 5), "VISU~");
    // No cut to eight characters: "VISUALBO" is another name.
    EXPECT_EQ(FindFirst(DosPath("VISUALBO"), OrdinaryFiles, search), DosNoMoreFiles);
}

TEST_F(DosFiles, ADirectoryOfAnySizeIsListedWholeInByteOrder) {
    for (const int files : {4100, 20000}) {
        SCOPED_TRACE(files);
        TempDir big;
        // The files are created from the highest number down, so a listing in creation order would
        // not pass. Five digits with leading zeros make byte order the same as numeric order.
        for (int i = files - 1; i >= 0; --i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%05d.gb", i);
            WriteWholeFile(big / name, name);
        }
        const std::string prefix = big.Path().string() + "/";
        const auto names = Search(prefix + "*.GB", AttrAnyEntry);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(files));
        EXPECT_EQ(names.front(), "F00000.GB");
        char last[16];
        std::snprintf(last, sizeof last, "F%05d.GB", files - 1);
        // For 4100 files the last name is F04099.GB, for 20000 it is F19999.GB.
        EXPECT_EQ(names.back(), last);
        // The last one in byte order, found by its exact name, case-blind and as the program spells it.
        for (const std::string& spelled : {std::string(last), std::string(last).substr(0, 6) + ".gb"}) {
            SearchRec search;
            EXPECT_EQ(FindFirst(DosPath(prefix + spelled), OrdinaryFiles, search), DosOk) << spelled;
        }
        char lastHostName[16];
        std::snprintf(lastHostName, sizeof lastHostName, "f%05d.gb", files - 1);
        // The name is nine characters long, six before the extension and three with it, so this
        // reads the whole content and proves that the very last file was reached.
        EXPECT_EQ(ReadByDosName(prefix + last, 9), lastHostName);
    }
}

// ---- Paths ----------------------------------------------------------------------------------------

TEST_F(DosFiles, DosPathsMapOntoHostNames) {
    for (const char* name : {"roms/tetris.gb", "roms/Super Mario Land (World).gb", "case/GAME.GB",
                             "case/Game.gb", "case/game.gb", "case/Zelda.gb", "case/zelda.gb"}) {
        dir.Write(name, "");
    }
    // Each row gives a DOS path, the host path it must become and the status. The host path is
    // checked on failure too: the parts that exist take their host spelling, the remainder is kept
    // as typed, and separators become slashes.
    const struct {
        const char* dosPath;
        const char* hostPath;
        std::uint8_t status;
    } cases[] = {
        {"ROMS\\TETRIS.GB", "roms/tetris.gb", DosOk},
        {"roms/TETRIS.GB", "roms/tetris.gb", DosOk},
        {"ROMS\\\\TETRIS.GB", "roms/tetris.gb", DosOk},
        {".\\ROMS\\TETRIS.GB", "./roms/tetris.gb", DosOk},
        {"ROMS\\SUPE~DLH.GB", "roms/Super Mario Land (World).gb", DosOk},
        {"ROMS\\NewName.GB", "roms/NewName.GB", DosOk},  // created as the program spells it
        {"MISSING\\X.GB", "MISSING/X.GB", DosPathNotFound},
        {"ROMS\\TETRIS.GB\\X", "roms/tetris.gb/X", DosPathNotFound},
        {"CASE\\GAME.GB", "case/GAME.GB", DosOk},  // the exact name wins
        {"CASE\\game.gb", "case/game.gb", DosOk},
        {"CASE\\Game.GB", "case/GAME.GB", DosOk},  // else the first in byte order
        {"CASE\\ZELDA.GB", "case/Zelda.gb", DosOk},
        {"CASE\\ZELD~KSE.GB", "case/zelda.gb", DosOk},  // the later twin, by its alias
        {"C:\\", "/", DosOk},
        {"c:", "/", DosOk},
        {"ROMS\\", "roms", DosOk},
    };
    for (const auto& c : cases) {
        HostPath host;
        EXPECT_EQ(MapDosPath(c.dosPath, host), c.status) << c.dosPath;
        EXPECT_STREQ(host.CStr(), c.hostPath) << c.dosPath;
    }
    // The whole absolute path is put in upper case, the directories above the temporary one
    // included, so the lookup without regard to case has to work at all levels and not just for
    // the last name.
    std::string upper = dir.Path().string() + "/ROMS/TETRIS.GB";
    for (char& c : upper)
        c = UpperCase(c);
    HostPath host;
    ASSERT_EQ(MapDosPath(upper, host), DosOk);
    EXPECT_EQ(fs::path(host.CStr()), dir / "roms/tetris.gb");
}

// The upper-case twin sorts first and keeps the plain name. The other gets the same alias as in
// the clash table above, where the two files were created in the opposite order.
TEST_F(DosFiles, TheLaterCaseTwinIsReachedByItsAlias) {
    dir.Write("TETRIS.GB", "upper");
    dir.Write("tetris.gb", "lower");
    EXPECT_EQ(ReadByDosName("TETRIS.GB", 5), "upper");
    EXPECT_EQ(ReadByDosName("TETR~ATZ.GB", 5), "lower");
}

// ---- Parameters and the ends of a run ------------------------------------------------------------------

TEST(DosParams, WordZeroIsTheProgramInDosFormAndWordsStayAsGiven) {
    const char* words[] = {"-Emu:gb.exe", "/RomDir:C:\\Game Boy"};
    SetCommandLine("/usr/local/bin/cartsel", 2, words);
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(0), "\\usr\\local\\bin\\cartsel");
    EXPECT_EQ(ParamStr(1), "-Emu:gb.exe");
    // Slashes are turned round in word 0 but not in the other words, because there a slash may
    // start an option.
    EXPECT_EQ(ParamStr(2), "/RomDir:C:\\Game Boy");
    // An index past the last word gives an empty string, not a failure.
    EXPECT_EQ(ParamStr(3), "");
    // Sets a mode other than the default first, so that the reset done by the next call can be
    // seen.
    SetFileMode(0);
    SetCommandLine("", 0, nullptr);
    EXPECT_EQ(FileMode(), 2);  // every run starts in mode 2
    EXPECT_EQ(ParamCount(), 0);
    EXPECT_EQ(ParamStr(0), "");
}

TEST(DosParams, TheEndsOfARunCarryTheirCodeAndReport) {
    // A deliberate end carries its code and an empty report; a checked failure below uses the DOS
    // error number as the exit code and names the file in its report.
    EXPECT_EQ(RunToEnd([] { ExitProgram(2); }).ExitCode, 2);
    EXPECT_EQ(RunToEnd([] { ExitProgram(2); }).Report, "");
    const RunEnd failed = RunToEnd([] { CheckedFailure(DosAccessDenied, "ROMS\\TETRIS.GB"); });
    EXPECT_EQ(failed.ExitCode, 5);
    EXPECT_EQ(failed.Report, "Cartsel: error 5 (access denied) on 'ROMS\\TETRIS.GB'");
    EXPECT_EQ(RunToEnd([] { CheckedFailure(DosWriteError, "TmpBatch.Bat"); }).Report,
              "Cartsel: error 101 (write error) on 'TmpBatch.Bat'");
}

// The host's reasons for a failure, as the DOS error numbers the reports and exit codes give.
TEST(DosParams, HostErrorsBecomeTheirDosErrorNumbers) {
    // The direction matters where the host's error does not tell the DOS one by itself: EIO
    // becomes a read error or a write error depending on it. Errors without a row of their own end
    // up as access denied, as ELOOP does even while reading.
    const struct {
        int error;
        IoDirection direction;
        std::uint8_t dosError;
    } cases[] = {
        {ENOENT, IoDirection::Other, DosFileNotFound},
        {ENOTDIR, IoDirection::Other, DosPathNotFound},
        {EMFILE, IoDirection::Other, DosTooManyOpenFiles},
        {ENFILE, IoDirection::Reading, DosTooManyOpenFiles},
        {EACCES, IoDirection::Other, DosAccessDenied},
        {EPERM, IoDirection::Other, DosAccessDenied},
        {EISDIR, IoDirection::Other, DosAccessDenied},
        {EROFS, IoDirection::Writing, DosAccessDenied},
        {EEXIST, IoDirection::Other, DosAccessDenied},
        {EXDEV, IoDirection::Other, DosNotSameDevice},
        {EIO, IoDirection::Reading, DosReadError},
        {ENOSPC, IoDirection::Writing, DosWriteError},
        {EDQUOT, IoDirection::Writing, DosWriteError},
        {EIO, IoDirection::Writing, DosWriteError},
        {ENAMETOOLONG, IoDirection::Other, DosAccessDenied},  // anything else
        {ELOOP, IoDirection::Reading, DosAccessDenied},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DosErrorOf(c.error, c.direction), c.dosError) << std::strerror(c.error);
}

// ---- Attributes -----------------------------------------------------------------------------------

TEST_F(DosFiles, AttributeWordComesFromTheHostEntry) {
    dir.Write("plain.gb", "");
    dir.Write("ro.gb", "");
    fs::permissions(dir / "ro.gb", fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
    dir.Write(".dot.gb", "");
    fs::create_directory(dir / "folder");
    const struct {
        const char* path;
        std::uint8_t status;
        std::uint16_t attribute;
    } cases[] = {
        {"PLAIN.GB", DosOk, AttrArchive},
        {"RO.GB", DosOk, AttrReadOnly | AttrArchive},  // only the owner's write bit counts
        {".DOT.GB", DosOk, AttrHidden | AttrArchive},
        {"FOLDER", DosOk, AttrDirectory},
        {"MISSING.GB", DosFileNotFound, 0},
        {"NODIR\\X.GB", DosPathNotFound, 0},
    };
    for (const auto& c : cases) {
        // Filled with ones so that the failing rows prove the word is cleared to 0, not left
        // alone.
        std::uint16_t attribute = 0xFFFF;
        EXPECT_EQ(GetFileAttributes(DosPath(c.path), attribute), c.status) << c.path;
        EXPECT_EQ(attribute, c.attribute) << c.path;
    }
}

TEST_F(DosFiles, SettingAttributesToZeroGivesWritePermissionBack) {
    dir.Write("ro.gb", "");
    fs::permissions(dir / "ro.gb", fs::perms::owner_read);
    EXPECT_EQ(SetFileAttributes(DosPath("RO.GB"), 0), DosOk);
    EXPECT_NE(fs::status(dir / "ro.gb").permissions() & fs::perms::owner_write, fs::perms::none);
    std::uint16_t attribute = 0;
    ASSERT_EQ(GetFileAttributes(DosPath("RO.GB"), attribute), DosOk);
    // Setting 0 does not read back as 0: a plain file is still reported with the archive
    // attribute.
    EXPECT_EQ(attribute, AttrArchive);
    EXPECT_EQ(SetFileAttributes(DosPath("MISSING.GB"), 0), DosFileNotFound);
}

TEST_F(DosFiles, SettingAttributesToZeroRemovesTheExtendedAttribute) {
    if (!ExtendedAttributesWork(dir / "probe")) GTEST_SKIP() << "no user extended attributes here";
    dir.Write("hidden.bat", "");
    // 0x6 is hidden plus system. The file is made read-only as well, and for a user other than
    // root Linux allows changes to user attributes only with write permission, so the permission
    // has to come back before the attribute can go.
    MarkDos(dir / "hidden.bat", "0x6");
    fs::permissions(dir / "hidden.bat", fs::perms::owner_read);
    EXPECT_EQ(SetFileAttributes(DosPath("HIDDEN.BAT"), 0), DosOk);
    char value[16];
    // The attribute must be gone, not set to zero: the host answers with ENODATA.
    EXPECT_LT(getxattr((dir / "hidden.bat").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_EQ(errno, ENODATA);
    std::uint16_t attribute = 0;
    ASSERT_EQ(GetFileAttributes(DosPath("HIDDEN.BAT"), attribute), DosOk);
    EXPECT_EQ(attribute, AttrArchive);
    EXPECT_EQ(Search("HIDDEN.BAT", OrdinaryFiles), (std::vector<std::string>{"HIDDEN.BAT"}));
}

// ---- Byte input -----------------------------------------------------------------------------------

std::string Cartridge(std::size_t size) {
    // Byte i holds i % 251. As 251 does not divide a power of two, content shifted by a whole
    // block differs: byte 0 is 0, while byte 1024 is 20. A read from the wrong block therefore
    // shows.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST_F(DosFiles, ByteInputReadsAtEveryPosition) {
    const std::string image = Cartridge(400);
    dir.Write("tetris.gb", image);
    SetFileMode(0);
    ByteInput file;
    ByteOpen(file, DosPath("TETRIS.GB"));
    ByteSeek(file, 0x134);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(ByteRead(file), static_cast<std::uint8_t>(image[0x134 + i]));
    ByteSeek(file, 0x14A);
    EXPECT_EQ(ByteRead(file), static_cast<std::uint8_t>(image[0x14A]));
    EXPECT_EQ(ByteRead(file), static_cast<std::uint8_t>(image[0x14B]));
    ByteSeek(file, 0x100);  // before the read-ahead
    EXPECT_EQ(ByteRead(file), static_cast<std::uint8_t>(image[0x100]));
    ByteSeek(file, 0);
    for (std::size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(ByteRead(file), static_cast<std::uint8_t>(image[i]));
    ByteClose(file);
}

TEST_F(DosFiles, AReadPastTheEndEndsTheRunWith100) {
    dir.Write("short.gb", Cartridge(331));
    // Taken before the file is opened. The run ends without a ByteClose, so an equal count
    // afterwards shows that ending a run closes the files it had open.
    const int descriptors = OpenDescriptors();
    SetFileMode(0);
    ByteInput file;
    const RunEnd end = RunToEnd([&] {
        ByteOpen(file, DosPath("SHORT.GB"));
        ByteSeek(file, 0x14A);
        ByteRead(file);  // byte 330, the last one
        ByteRead(file);
    });
    EXPECT_EQ(end.ExitCode, 100);
    EXPECT_EQ(end.Report, "Cartsel: error 100 (read past end of file) on 'SHORT.GB'");
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// The host lets root write a file without write permission, so the refusals must come from the
// service's own look at the entry. Both kinds of input go through the same table: ByteOpen ends
// the run with the error, BlockOpen returns it.
TEST_F(DosFiles, OpenRulesOfDosHoldEvenForRoot) {
    dir.Write("plain.gb", Cartridge(400));
    dir.Write("ro.gb", Cartridge(400));
    fs::permissions(dir / "ro.gb", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / "folder.gb");
    const struct {
        const char* path;
        std::uint8_t mode;
        int code;  // -1: opened
    } cases[] = {
        {"PLAIN.GB", 0, -1},
        {"PLAIN.GB", 2, -1},
        {"RO.GB", 0, -1},
        {"RO.GB", 1, DosAccessDenied},
        {"RO.GB", 2, DosAccessDenied},  // refused although root may write it
        {"PLAIN.GB", 3, DosInvalidAccessMode},
        {"FOLDER.GB", 0, DosAccessDenied},
        {"FOLDER.GB", 2, DosAccessDenied},
        {"MISSING.GB", 0, DosFileNotFound},
        {"NODIR\\PLAIN.GB", 0, DosPathNotFound},
    };
    for (const auto& c : cases) {
        SetFileMode(c.mode);
        ByteInput byteFile;
        const RunEnd end = RunToEnd([&] {
            ByteOpen(byteFile, DosPath(c.path));
            ByteClose(byteFile);
        });
        // A run that was not ended has no exit code, which becomes -1, the table's mark for an
        // opened file.
        EXPECT_EQ(end.ExitCode.value_or(-1), c.code) << c.path << " in mode " << int(c.mode);
        if (c.code > 0) {
            EXPECT_NE(end.Report.find(std::string("on '") + c.path + "'"), std::string::npos) << end.Report;
        }
        BlockInput blockFile;
        const std::uint8_t status = BlockOpen(blockFile, DosPath(c.path));
        EXPECT_EQ(status, c.code < 0 ? DosOk : c.code) << c.path << " in mode " << int(c.mode);
        if (status == DosOk) BlockClose(blockFile);
    }
    SetFileMode(2);
}

// A record kept from a run that ended in the middle must not close a descriptor that is someone
// else's by now.
TEST_F(DosFiles, ARecordLeftFromAnEndedRunTouchesNoForeignDescriptor) {
    dir.Write("tetris.gb", Cartridge(400));
    // Static, so the lambda can use it without a capture and its contents outlast the ended run.
    static ByteInput kept;
    SetFileMode(0);
    EXPECT_EQ(RunToEnd([] {
                  ByteOpen(kept, DosPath("TETRIS.GB"));
                  ExitProgram(ExitBreak);
              }).ExitCode,
              ExitBreak);
    SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
    const int foreign = open("/dev/null", O_RDONLY);
    // Ending the run closed the descriptor but left its number in the record, and open gives out
    // the lowest free number. Record and foreign file now share one number, which is the situation
    // this test needs.
    ASSERT_EQ(foreign, kept.Handle);  // the lowest free number comes back
    SetFileMode(0);
    // Opening with the stale record must not close the old number first, since that would close
    // the foreign file. The check after ByteClose shows it survived.
    ByteOpen(kept, DosPath("TETRIS.GB"));
    ByteSeek(kept, 0x134);
    EXPECT_EQ(ByteRead(kept), 0x134 % 251);
    ByteClose(kept);
    EXPECT_NE(fcntl(foreign, F_GETFD), -1);  // still open
    close(foreign);
}

// ---- Block input ----------------------------------------------------------------------------------

TEST_F(DosFiles, BlockInputReadsWholeBlocksThenTheRestThenNothing) {
    // Two full blocks and one byte: 2049 bytes, read as 1024, 1024, 1 and then 0. The count of 0
    // is what ends the loop.
    const std::string content = Cartridge(2 * BlockSize + 1);
    dir.Write("CARTGO.BAT", content);
    BlockInput file;
    ASSERT_EQ(BlockOpen(file, DosPath("cartgo.bat")), DosOk);
    std::string read;
    std::vector<std::uint16_t> counts;
    std::uint8_t buffer[BlockSize];
    for (;;) {
        const std::uint16_t count = BlockRead(file, buffer, BlockSize);
        counts.push_back(count);
        if (count == 0) break;
        read.append(reinterpret_cast<const char*>(buffer), count);
    }
    BlockClose(file);
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{1024, 1024, 1, 0}));
    EXPECT_EQ(read, content);
}

// A read that fails, here on a descriptor that has become a directory's, is told to the caller and the
// run goes on; the file can still be let go, and a record that holds no file reads nothing.
TEST_F(DosFiles, UncheckedBlockInputReportsAFailedReadInsteadOfEndingTheRun) {
    dir.Write("TmpBatch.Bat", "@Echo Off\r\n");
    fs::create_directory(dir / "folder");
    BlockInput file;
    ASSERT_EQ(BlockOpen(file, DosPath("TMPBATCH.BAT")), DosOk);
    std::uint8_t buffer[BlockSize];
    // Starts at 99 so that a count left unset would be noticed.
    std::uint16_t count = 99;
    EXPECT_EQ(BlockReadUnchecked(file, buffer, 4, count), DosOk);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), count), "@Ech");

    const int folder = open((dir / "folder").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // Puts the directory under the number the record holds. Reading a directory fails on the host
    // for root too, so the error does not depend on who runs the test.
    ASSERT_EQ(dup2(folder, file.Handle), file.Handle);
    close(folder);
    std::uint8_t status = DosOk;
    EXPECT_FALSE(RunToEnd([&] { status = BlockReadUnchecked(file, buffer, BlockSize, count); }).ExitCode);
    EXPECT_NE(status, DosOk);
    EXPECT_EQ(count, 0u);
    // The number is kept aside so that the host can be asked about it after the record has been
    // closed.
    const int handle = file.Handle;
    EXPECT_EQ(BlockCloseUnchecked(file), DosOk);
    EXPECT_EQ(fcntl(handle, F_GETFD), -1);  // closed

    // The record holds no file now: a read is refused with a count of 0, while closing it once
    // more is accepted.
    EXPECT_EQ(BlockReadUnchecked(file, buffer, BlockSize, count), DosAccessDenied);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(BlockCloseUnchecked(file), DosOk);
}

// Mode 2 opens the host file for reading only: a file the user may not write, owned by root beside the
// executable, still passes, as long as DOS would not call it read-only.
TEST_F(DosFiles, ModeTwoInputOfAFileTheUserMayNotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    dir.Write("CARTGO.BAT", "@Echo Off\r\n");
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The group is changed before the user, because after giving up root the process could no
    // longer change its group. The exit status names the step that failed: 10 for the change of
    // user, the DOS error for the open, 11 for a count other than the 11 bytes written above.
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        int status = 10;
        if (setgid(nobody) == 0 && setuid(nobody) == 0) {
            SetCommandLine("/opt/cartavo/cartsel", 0, nullptr);
            BlockInput file;
            status = BlockOpen(file, DosPath("CARTGO.BAT"));
            std::uint8_t buffer[BlockSize];
            if (status == 0 && BlockRead(file, buffer, BlockSize) != 11) status = 11;
        }
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- Text output ----------------------------------------------------------------------------------

void WriteText(const std::string& path, const std::vector<std::string>& lines) {
    // One whole output: create, lines, close. Several tests run it inside RunToEnd, since a
    // failure in it ends the run. The abort test below shows that without the close the old file
    // stays as it was.
    TextOutput file;
    TextRewrite(file, DosPath(path));
    for (const auto& line : lines)
        TextWriteLine(file, line);
    TextClose(file);
}

TEST_F(DosFiles, TextOutputWritesCrLfLinesIntoAPlainNewFile) {
    WriteText("TmpBatch.Bat", {"@Echo Off", "Cls", "", "GB97.Exe TETRIS.GB"});
    EXPECT_EQ(dir.Read("TmpBatch.Bat"), "@Echo Off\r\nCls\r\n\r\nGB97.Exe TETRIS.GB\r\n");
    // With two bytes for each line end: 11 + 5 + 2 + 20 = 38.
    EXPECT_EQ(dir.Read("TmpBatch.Bat").size(), 38u);
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat status = {};
    ASSERT_EQ(stat((dir / "TmpBatch.Bat").c_str(), &status), 0);
    // The new file has the usual rights of a plain file, for example 0644 with a mask of 022. A
    // file made by mkstemp would have 0600, so such rights must not be left on the result.
    EXPECT_EQ(status.st_mode & 07777, 0644 & ~mask);
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"TmpBatch.Bat"}));  // no temporary file left
}

TEST_F(DosFiles, TextOutputLongerThanItsBufferIsWhole) {
    std::vector<std::string> lines;
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        // The line length changes with i % 70, so line ends fall at many different places in the
        // buffer, its edge included.
        lines.push_back("line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 70), '*'));
        expected += lines.back() + "\r\n";
    }
    // Keeps the test meaningful: if the buffer grew beyond this text, the case would no longer be
    // covered and this would say so.
    ASSERT_GT(expected.size(), TextOutputCapacity);
    WriteText("BIG.TXT", lines);
    EXPECT_EQ(dir.Read("BIG.TXT"), expected);
}

TEST_F(DosFiles, TextOutputReplacesTheFileOfThatNameInAnotherCase) {
    dir.Write("tmpbatch.bat", "old content\r\n");
    fs::permissions(dir / "tmpbatch.bat", fs::perms::owner_all);
    WriteText("TmpBatch.Bat", {"new"});
    // The existing entry keeps its host spelling, and no second file appears that differs from it
    // only in case.
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"tmpbatch.bat"}));
    EXPECT_EQ(dir.Read("tmpbatch.bat"), "new\r\n");
}

TEST_F(DosFiles, TextOutputReplacesALinkInsteadOfWritingThroughIt) {
    dir.Write("elsewhere.txt", "keep me");
    fs::create_symlink("elsewhere.txt", dir / "TmpBatch.Bat");
    WriteText("TMPBATCH.BAT", {"@Echo Off"});
    EXPECT_FALSE(fs::is_symlink(dir / "TmpBatch.Bat"));
    EXPECT_EQ(dir.Read("TmpBatch.Bat"), "@Echo Off\r\n");
    EXPECT_EQ(dir.Read("elsewhere.txt"), "keep me");
}

TEST_F(DosFiles, FailingTextOutputIsCheckedAndLeavesTheOldFileAsItWas) {
    dir.Write("ro.bat", "old");
    fs::permissions(dir / "ro.bat", fs::perms::owner_read);
    fs::create_directory(dir / "folder.bat");
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"NODIR\\TMPBATCH.BAT", DosPathNotFound},
        {"RO.BAT", DosAccessDenied},  // DOS will not overwrite a read-only file; the program clears it first
        {"FOLDER.BAT", DosAccessDenied},
    };
    for (const auto& c : cases) {
        // The paths fail at different points, but all must end the run with the DOS error and the
        // path as the program gave it.
        const RunEnd end = RunToEnd([&] { WriteText(c.path, {"new"}); });
        EXPECT_EQ(end.ExitCode, c.code) << c.path;
        EXPECT_EQ(end.Report, "Cartsel: error " + std::to_string(c.code) + " (" +
                                  (c.code == 3 ? "path not found" : "access denied") + ") on '" + c.path +
                                  "'");
    }
    EXPECT_EQ(dir.Read("ro.bat"), "old");
    // No unfinished output may stay behind in the directory after the three failures.
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"ro.bat", "folder.bat"}));
}

TEST_F(DosFiles, ARunEndedInTheMiddleOfTextOutputLeavesTheOldFile) {
    dir.Write("TMPBATCH.BAT", "old\r\n");
    const int descriptors = OpenDescriptors();
    TextOutput file;
    const RunEnd end = RunToEnd([&] {
        TextRewrite(file, DosPath("TmpBatch.Bat"));
        // A line is already written when the run ends, so the old content can survive only if the
        // text went somewhere other than the old file.
        TextWriteLine(file, "half");
        ExitProgram(ExitBreak);
    });
    EXPECT_EQ(end.ExitCode, ExitBreak);
    EXPECT_EQ(dir.Read("TMPBATCH.BAT"), "old\r\n");
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"TMPBATCH.BAT"}));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// ---- Delete and rename ----------------------------------------------------------------------------

TEST_F(DosFiles, DeleteRemovesTheFileItsDosNameLeadsTo) {
    dir.Write("Super Mario Land (World).gb", "");
    dir.Write("tetris.gb", "");
    // No exit code means that the run went on, so the deletion succeeded.
    EXPECT_EQ(RunToEnd([] { DeleteFile(DosPath("SUPE~DLH.GB")); }).ExitCode, std::nullopt);
    EXPECT_EQ(RunToEnd([] { DeleteFile(DosPath("TETRIS.GB")); }).ExitCode, std::nullopt);
    EXPECT_TRUE(HostNames(dir.Path()).empty());
}

// On the host, removing a file depends on the rights of its directory, not on those of the file.
// The refusal of RO.GB must therefore come from the service itself, and its content is checked
// afterwards.
TEST_F(DosFiles, DeleteRefusesWhatDosWouldRefuse) {
    dir.Write("ro.gb", "keep");
    fs::permissions(dir / "ro.gb", fs::perms::owner_read);
    fs::create_directory(dir / "folder.gb");
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"RO.GB", DosAccessDenied},
        {"FOLDER.GB", DosAccessDenied},
        {"MISSING.GB", DosFileNotFound},
        {"NODIR\\X.GB", DosPathNotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunToEnd([&] { DeleteFile(DosPath(c.path)); }).ExitCode, c.code) << c.path;
    EXPECT_EQ(dir.Read("ro.gb"), "keep");
    EXPECT_TRUE(fs::is_directory(dir / "folder.gb"));
}

// Here the link itself is the entry to delete, unlike in reading, where a link to a file is
// followed.
TEST_F(DosFiles, DeletingALinkKeepsTheFileItPointsTo) {
    dir.Write("real.bin", "keep");
    fs::create_symlink("real.bin", dir / "link.gb");
    DeleteFile(DosPath("LINK.GB"));
    EXPECT_FALSE(dir.Exists("link.gb"));
    EXPECT_EQ(dir.Read("real.bin"), "keep");
}

TEST_F(DosFiles, RenameNeverReplacesAnotherEntry) {
    // The targets name existing entries in different ways: in another case, exactly, by alias, by
    // the long name in another case, and a directory. The host's rename would silently replace a
    // file of the exact name, so the service has to look for the target first.
    const std::vector<std::string> targets = {
        "B.GB", "b.gb", "B.gb", "SUPE~DLH.GB", "super mario land (world).GB", "FOLDER"};
    for (const auto& target : targets) {
        TempDir room;
        room.Write("a.gb", "a");
        room.Write("b.gb", "b");
        room.Write("Super Mario Land (World).gb", "s");
        fs::create_directory(room / "folder");
        const std::string prefix = room.Path().string() + "/";
        const RunEnd end = RunToEnd([&] { RenameFile(DosPath(prefix + "A.GB"), DosPath(prefix + target)); });
        EXPECT_EQ(end.ExitCode, DosAccessDenied) << target;
        EXPECT_EQ(room.Read("a.gb"), "a");
        EXPECT_EQ(room.Read("b.gb"), "b");
        EXPECT_EQ(room.Read("Super Mario Land (World).gb"), "s");
        // The original four entries are still there and none was added: three files and the
        // folder.
        EXPECT_EQ(HostNames(room.Path()).size(), 4u) << target;
    }
}

// Names DOS is not shown (a dangling link, a FIFO, a socket) are no entries of the listing, so only the
// no-replace rename itself keeps them: a plain rename would put the file in their place.
TEST_F(DosFiles, RenameNeverReplacesANameTheListingDoesNotShow) {
    struct HiddenCase {
        const char* Name;
        std::function<void(const fs::path&)> Make;
    };
    const HiddenCase cases[] = {
        {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere.gb", at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
    };
    for (const HiddenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir room;
        room.Write("a.gb", "a");
        c.Make(room / "B.GB");
        const std::string prefix = room.Path().string() + "/";
        ASSERT_EQ(Search(prefix + "*.GB", AttrAnyEntry), (std::vector<std::string>{"A.GB"}));
        const RunEnd end = RunToEnd([&] { RenameFile(DosPath(prefix + "A.GB"), DosPath(prefix + "B.GB")); });
        EXPECT_EQ(end.ExitCode, DosAccessDenied);
        EXPECT_EQ(room.Read("a.gb"), "a");
        struct stat kept = {};
        ASSERT_EQ(lstat((room / "B.GB").c_str(), &kept), 0);
        EXPECT_FALSE(S_ISREG(kept.st_mode)) << "the file took the name's place";
    }
}

TEST_F(DosFiles, RenameGivesTheNameAsSpelledAndMayChangeOnlyItsCase) {
    dir.Write("tetris.gb", "t");
    dir.Write("Super Mario Land (World).gb", "s");
    RenameFile(DosPath("TETRIS.GB"), DosPath("PUZZLE2.GB"));
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"PUZZLE2.GB", "Super Mario Land (World).gb"}));
    RenameFile(DosPath("PUZZLE2.GB"), DosPath("puzzle2.gb"));    // only the case of its own name
    // The alias becomes the real host name: afterwards the long name is gone from the directory,
    // although the DOS name is the same as before.
    RenameFile(DosPath("SUPE~DLH.GB"), DosPath("SUPE~DLH.GB"));  // its own DOS name
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"puzzle2.gb", "SUPE~DLH.GB"}));
    RenameFile(DosPath("PUZZLE2.GB"), DosPath("puzzle2.gb"));  // the same name: nothing to do
    EXPECT_EQ(dir.Read("puzzle2.gb"), "t");
    // Upper-case S sorts before lower-case p, so the former long name comes first.
    EXPECT_EQ(Search("*.GB", AttrAnyEntry), (std::vector<std::string>{"SUPE~DLH.GB", "PUZZLE2.GB"}));
}

TEST_F(DosFiles, RenameRefusesAReadOnlyOrMissingFile) {
    dir.Write("ro.gb", "r");
    dir.Write("w.gb", "w");
    fs::permissions(dir / "ro.gb", fs::perms::owner_read);
    // As with deleting, the host would allow this, because renaming does not need write permission
    // on the file; the DOS rule has to be applied by the service.
    EXPECT_EQ(RunToEnd([] { RenameFile(DosPath("RO.GB"), DosPath("NEW.GB")); }).ExitCode, DosAccessDenied);
    EXPECT_EQ(RunToEnd([] { RenameFile(DosPath("MISSING.GB"), DosPath("NEW.GB")); }).ExitCode,
              DosFileNotFound);
    // A missing directory in the target gives path not found, while a missing source above gives
    // file not found.
    EXPECT_EQ(RunToEnd([] { RenameFile(DosPath("W.GB"), DosPath("NODIR\\NEW.GB")); }).ExitCode,
              DosPathNotFound);
    EXPECT_EQ(HostNames(dir.Path()), (std::set<std::string>{"ro.gb", "w.gb"}));
}

TEST_F(DosFiles, ServicesSeeChangesMadeByOthersSinceTheLastListing) {
    dir.Write("a.gb", "a");
    EXPECT_EQ(Search("*.GB", AttrAnyEntry), (std::vector<std::string>{"A.GB"}));
    dir.Write("new.gb", "n");
    // The new file was not in the listing made just before, so the lookup may not rely on that
    // listing alone.
    EXPECT_EQ(ReadByDosName("NEW.GB", 1), "n");
    // A name that was never shown is looked up as the directory is now.
    dir.Write("b.gb", "b");
    EXPECT_EQ(ReadByDosName("B.GB", 1), "b");
    // A shown name keeps its file: once that has gone, a new file of the name is not taken for it.
    fs::remove(dir / "a.gb");
    // The new file even has the exact DOS spelling, yet A.GB was shown for a.gb and stays bound to
    // that entry, so the open below reports file not found.
    dir.Write("A.GB", "A");
    EXPECT_EQ(RunToEnd([] { ReadByDosName("a.gb", 1); }).ExitCode, DosFileNotFound);
}

}  // namespace
