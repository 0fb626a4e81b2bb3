// The file under the bar on every kind of file system: the real menu in a real terminal deletes and
// renames the file its row showed, and refuses when another file has taken that name behind its back,
// also where the kernel answers status calls from a cache (a FUSE mount with long timeouts and inode
// numbers made up anew at every lookup, as network mounts give them). A menu whose file system stops
// answering still ends on SIGTERM. Files are told apart by their bytes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "tools/cartridge_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path BuildDirectory = CARTAVO_BUILD_DIR;
const std::string CachingFileSystem = CARTAVO_CACHING_FS;
constexpr unsigned long TmpfsMagic = 0x01021994;

bool Mounted(const fs::path& mountPoint) {
    struct stat here = {};
    struct stat above = {};
    return stat(mountPoint.c_str(), &here) == 0 && stat(mountPoint.parent_path().c_str(), &above) == 0 &&
           here.st_dev != above.st_dev;
}

// The tests' caching file system over a backing folder, mounted for the lifetime of the object and
// unmounted however the test ends.
class CachingMount {
   public:
    CachingMount(const fs::path& backing, const fs::path& mountPoint) : mountPoint_(mountPoint) {
        fs::create_directories(mountPoint);
        const pid_t child = fork();
        if (child == 0) {
            execl("/usr/bin/python3", "python3", CachingFileSystem.c_str(), backing.c_str(),
                  mountPoint.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        server_ = child;
        mounted_ = Eventually([&] { return Mounted(mountPoint); }, std::chrono::seconds(5));
    }
    ~CachingMount() {
        // A stopped server is let go first: the lazy unmount does not wait for it.
        if (server_ > 0) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        const std::string unmount = "umount -l " + Quoted(mountPoint_) + " 2> /dev/null || fusermount -uz " +
                                    Quoted(mountPoint_) + " 2> /dev/null";
        if (std::system(unmount.c_str()) != 0 && Mounted(mountPoint_)) ADD_FAILURE() << "still mounted";
    }
    CachingMount(const CachingMount&) = delete;
    CachingMount& operator=(const CachingMount&) = delete;

    bool Ready() const { return mounted_; }
    // The server stops answering: every call that reaches it waits.
    void Stop() const { kill(server_, SIGSTOP); }

   private:
    fs::path mountPoint_;
    pid_t server_ = -1;
    bool mounted_ = false;
};

std::optional<std::string> FuseSkipReason() {
    if (!fs::exists("/dev/fuse")) return "no /dev/fuse: FUSE file systems cannot be mounted here";
    if (std::system("/usr/bin/python3 -c 'import fusepy' 2> /dev/null") != 0)
        return "python3-fusepy is missing";
    return std::nullopt;
}

// Whether the process waits in the kernel for a FUSE server's answer.
bool WaitsForFuse(int pid) {
    const std::string where = ReadWholeFile("/proc/" + std::to_string(pid) + "/wchan");
    return where.find("request_wait_answer") != std::string::npos || where.find("fuse") != std::string::npos;
}

enum class Place { Fuse, WorkDisk, Tmpfs };

const char* NameOf(Place place) {
    return place == Place::Fuse ? "caching FUSE mount" : place == Place::WorkDisk ? "work disk" : "tmpfs";
}

// The menu in bin/ with its loop batch file, started in work/ (the emulator's folder) on the cartridges
// of roms/, which lies on the file system of the test; back/ is where the test changes them.
class FileUnderTheBar : public ::testing::Test {
   protected:
    void SetUp() override {
        if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
        CopyLoopPrograms(BuildDirectory, dir_ / "bin");
        dir_.Write("work/GB97.Exe", "emulator");
    }

    // Makes the folders on the file system; false (with the reason) when it is not available here.
    std::optional<std::string> Prepare(Place place) {
        mount_.reset();
        memory_.reset();
        if (place == Place::Fuse) {
            if (auto why = FuseSkipReason()) return why;
            back_ = dir_ / "back";
            roms_ = dir_ / "mount";
        } else if (place == Place::WorkDisk) {
            back_ = roms_ = dir_ / "roms";
        } else {
            struct statfs shm = {};
            if (statfs("/dev/shm", &shm) != 0 || static_cast<unsigned long>(shm.f_type) != TmpfsMagic)
                return "/dev/shm is no tmpfs here";
            memory_ = std::make_unique<TempDir>("/dev/shm");
            back_ = roms_ = memory_->Path();
        }
        fs::remove_all(back_);
        fs::create_directories(back_);
        WriteCartridge(back_ / "a.gb", {"BLASTER KID"}, std::size_t{32} * 1024);
        WriteCartridge(back_ / "b.gb", {"ZIGGURAT"}, std::size_t{64} * 1024);
        blaster_ = ReadWholeFile(back_ / "a.gb");
        ziggurat_ = ReadWholeFile(back_ / "b.gb");
        if (place == Place::Fuse) {
            mount_ = std::make_unique<CachingMount>(back_, roms_);
            if (!mount_->Ready()) return "the tests' FUSE file system could not be mounted";
        }
        return std::nullopt;
    }

    std::unique_ptr<TmuxSession> Start() const {
        TmuxOptions options;
        options.Directory = dir_ / "work";
        auto session = std::make_unique<TmuxSession>(
            std::vector<std::string>{(dir_ / "bin" / "cartsel").string(), "-RomDir:" + roms_.string()},
            options);
        EXPECT_TRUE(session->WaitForText("2 cartridge-files read.")) << session->Capture();
        return session;
    }

    // Behind the menu's back, ZIGGURAT takes the name of the file shown as A.GB.
    void ReplaceBehindTheMenusBack() const {
        fs::remove(back_ / "a.gb");
        fs::rename(back_ / "b.gb", back_ / "a.gb");
    }

    static void Leave(TmuxSession& session) {
        session.SendKeys({"Escape"});
        EXPECT_EQ(session.WaitForExit(), ExitFinish) << session.Capture();
    }

    TempDir dir_;
    std::unique_ptr<TempDir> memory_;
    std::unique_ptr<CachingMount> mount_;
    fs::path back_;
    fs::path roms_;
    std::string blaster_;
    std::string ziggurat_;
};

constexpr Place Places[] = {Place::Fuse, Place::WorkDisk, Place::Tmpfs};

TEST_F(FileUnderTheBar, DeleteAndRenameOfAFileReplacedBehindTheMenusBackAreRefusedAndKeepItsBytes) {
    struct Command {
        const char* Name;
        const char* Key;
        const char* Refusal;
    };
    const Command commands[] = {
        {"delete", "C-d", "Error: Can't Delete the file 'A.GB' 'cause it's gone or changed!"},
        {"rename", "C-r", "Error: Can't Rename the file 'A.GB' 'cause it's gone or changed!"},
    };
    for (const Place place : Places) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(NameOf(place)) + ", " + command.Name);
            if (auto why = Prepare(place)) {
                std::printf("skipped on the %s: %s\n", NameOf(place), why->c_str());
                continue;
            }
            auto session = Start();
            ReplaceBehindTheMenusBack();
            session->SendKeys({command.Key});
            EXPECT_TRUE(session->WaitForText(command.Refusal)) << session->Capture();
            // Nothing was asked, so keys typed now could not reach a question or the name field.
            EXPECT_EQ(session->Capture().find("Are you (very) sure?"), std::string::npos);
            EXPECT_EQ(session->Capture().find("into :"), std::string::npos);
            Leave(*session);
            EXPECT_EQ(SortedNames(back_), std::vector<std::string>{"a.gb"});
            EXPECT_TRUE(ReadWholeFile(back_ / "a.gb") == ziggurat_) << "the other file was touched";
        }
    }
}

TEST_F(FileUnderTheBar, DeleteAndRenameOfAnUnchangedFileActOnItAsAlways) {
    for (const Place place : Places) {
        SCOPED_TRACE(NameOf(place));
        if (auto why = Prepare(place)) {
            std::printf("skipped on the %s: %s\n", NameOf(place), why->c_str());
            continue;
        }
        auto session = Start();
        session->SendKeys({"C-r"});
        ASSERT_TRUE(session->WaitForText("Rename the file 'A.GB'")) << session->Capture();
        session->SendLiteral("new");
        session->SendKeys({"Enter"});
        EXPECT_TRUE(session->WaitForText("File 'A.GB' renamed to 'NEW.GB'")) << session->Capture();
        EXPECT_EQ(SortedNames(back_), (std::vector<std::string>{"NEW.GB", "b.gb"}));
        EXPECT_TRUE(ReadWholeFile(back_ / "NEW.GB") == blaster_);
        // B.GB is now the first row.
        session->SendKeys({"C-d"});
        ASSERT_TRUE(session->WaitForText("Are you (very) sure?")) << session->Capture();
        session->SendKeys({"y", "Enter"});
        EXPECT_TRUE(session->WaitForText("File 'B.GB' deleted")) << session->Capture();
        Leave(*session);
        EXPECT_EQ(SortedNames(back_), std::vector<std::string>{"NEW.GB"});
        EXPECT_TRUE(ReadWholeFile(back_ / "NEW.GB") == blaster_);
    }
}

// The menu's first look into its cartridge folder waits for a server that has stopped: an ending
// signal must still end it, within a second.
TEST_F(FileUnderTheBar, SigtermEndsAMenuWaitingForAFileSystemThatStoppedAnswering) {
    if (auto why = Prepare(Place::Fuse)) GTEST_SKIP() << *why;
    fs::create_directories(back_ / "games");
    WriteCartridge(back_ / "games" / "c.gb", {"CASTLE"});
    mount_->Stop();
    TmuxOptions options;
    options.Directory = dir_ / "work";
    TmuxSession session({(dir_ / "bin" / "cartsel").string(), "-RomDir:" + (roms_ / "games").string()},
                        options);
    const int menu = session.ProgramPid();
    ASSERT_NE(menu, 0);
    // Waiting in the kernel for the file system's answer.
    ASSERT_TRUE(Eventually([&] { return WaitsForFuse(menu); })) << session.Capture();
    ASSERT_FALSE(session.Exited()) << session.Capture();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(menu, SIGTERM), 0);
    EXPECT_TRUE(session.WaitForExit(std::chrono::seconds(5)).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
}

}  // namespace
