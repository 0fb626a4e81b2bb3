// A FAT image mounted through FUSE or a loop device, for tests of the file services on FAT.
#include "tests/support/fat_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

constexpr auto MountTimeout = std::chrono::seconds(10);

// The program's full path: PATH first, then the system folders that a user's PATH may leave out
// (mkfs.fat lives in /usr/sbin).
std::optional<std::string> FindTool(const std::string& name) {
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder;
            candidate.append("/").append(name);
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string Tool(const std::string& name) {
    if (auto path = FindTool(name)) return *path;
    throw std::runtime_error(name + " not found");
}

// Starts a program (no shell) with its output going to the log file; returns its process id.
pid_t Start(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::system_error(spawned, std::generic_category(), arguments[0]);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LogText(const std::filesystem::path& log) {
    std::error_code ignored;
    if (!std::filesystem::exists(log, ignored)) return "";
    // The first line says what went wrong; a skip message stays one line.
    std::string text = ReadWholeFile(log);
    return text.substr(0, text.find('\n'));
}

void Run(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
    const int status = Wait(Start(arguments, log));
    if (status != 0) {
        throw std::runtime_error(arguments[0] + " failed (" + std::to_string(status) + "): " + LogText(log));
    }
}

// A mount point shows another device than its parent once something is mounted on it.
bool IsMounted(const std::filesystem::path& mountPoint) {
    struct stat point = {};
    struct stat parent = {};
    if (stat(mountPoint.c_str(), &point) != 0) return false;
    if (stat(mountPoint.parent_path().c_str(), &parent) != 0) return false;
    return point.st_dev != parent.st_dev;
}

void PauseBriefly() {
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
}

// Mounts, writes and reads one file: a device node and the tools are not yet a mount that works (a
// container may refuse the mount itself).
std::optional<std::string> TryOnce(FatKind kind) {
    try {
        FatMount probe(FatMountOptions{.Kind = kind});
        WriteWholeFile(probe / "probe.txt", "probe");
        if (ReadWholeFile(probe / "probe.txt") != "probe") return "the FAT mount does not keep a file";
    } catch (const std::exception& failure) {
        return std::string("cannot mount a FAT image: ") + failure.what();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FatMount::SkipReason() {
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for a FAT mount through FUSE";
        for (const char* tool : {"fusefat", "fusermount", "mkfs.fat"}) {
            if (!FindTool(tool)) {
                return std::string(tool) + " is missing (tools/install-deps.sh test installs it)";
            }
        }
        return TryOnce(FatKind::Fuse);
    }();
    return reason;
}

std::optional<std::string> FatMount::KernelSkipReason() {
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        if (geteuid() != 0) return "a kernel vfat mount needs root";
        for (const char* tool : {"mount", "umount", "mkfs.fat"}) {
            if (!FindTool(tool)) return std::string(tool) + " is missing";
        }
        if (auto why = TryOnce(FatKind::Kernel)) return "no kernel vfat mount here (" + *why + ")";
        return std::nullopt;
    }();
    return reason;
}

std::optional<std::string> FatMount::ExFatSkipReason() {
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse for exFAT through FUSE";
        std::vector<const char*> tools{"mount.exfat-fuse", "fusermount", "mkfs.exfat"};
        if (geteuid() == 0) tools.push_back("losetup");
        for (const char* tool : tools) {
            if (!FindTool(tool)) {
                return std::string(tool) + " is missing (tools/install-deps.sh test installs it)";
            }
        }
        if (auto why = TryOnce(FatKind::ExFat)) return "no exFAT mount here (" + *why + ")";
        return std::nullopt;
    }();
    return reason;
}

std::optional<std::string> FatMount::SkipReason(FatKind kind) {
    switch (kind) {
        case FatKind::Fuse:
            return SkipReason();
        case FatKind::Kernel:
            return KernelSkipReason();
        case FatKind::ExFat:
            return ExFatSkipReason();
    }
    return "unknown kind of FAT mount";
}

FatMount::FatMount(FatMountOptions options)
    : options_(std::move(options)), image_(dir_ / "fat.img"), mountPoint_(dir_ / "fat") {
    std::filesystem::create_directory(mountPoint_);
    if (!options_.Options) options_.Options = options_.Kind == FatKind::ExFat ? "" : "umask=000";
    if (options_.Kind == FatKind::ExFat) {
        // mkfs.exfat formats what is there: the image must have its size first.
        WriteWholeFile(image_, "");
        std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(options_.SizeKiB) * 1024);
        Run({Tool("mkfs.exfat"), image_.string()}, dir_ / "mkfs.log");
    } else {
        Run({Tool("mkfs.fat"), "-C", image_.string(), std::to_string(options_.SizeKiB)}, dir_ / "mkfs.log");
    }
    Mount();
}

FatMount::~FatMount() {
    try {
        Unmount();
    } catch (...) {
        // Something still holds the card (a program that a failing test left running in it): the mount
        // goes all the same, so that no mount, daemon or loop device outlives the test.
        LetGo();
    }
}

void FatMount::LetGo() noexcept {
    const std::filesystem::path log = dir_ / "unmount.log";
    try {
        // A lazy unmount takes the file system out of the tree at once and lets it go when it is no longer
        // busy; a loop device marked for it by losetup or mount -o loop is detached then too.
        if (IsMounted(mountPoint_)) {
            if (options_.Kind == FatKind::Kernel) {
                Run({Tool("umount"), "-l", mountPoint_.string()}, log);
            } else {
                Run({Tool("fusermount"), "-u", "-z", mountPoint_.string()}, log);
            }
        }
    } catch (...) {
        // Nothing more can be done from here but say so; the daemon and the loop device are let go below all
        // the same.
        std::fprintf(stderr, "fat_mount: %s could not be unmounted (%s)\n", mountPoint_.c_str(), log.c_str());
    }
    if (daemon_ > 0) {
        kill(daemon_, SIGKILL);
        Wait(daemon_);
        daemon_ = -1;
    }
    try {
        DetachLoopDevice();
    } catch (...) {
        // A device still in use is detached by the kernel once its last user closes it.
        std::fputs("fat_mount: the loop device is left to the kernel to detach\n", stderr);
    }
}

void FatMount::Mount() {
    const std::filesystem::path log = dir_ / "mount.log";
    const std::string& extra = *options_.Options;
    if (options_.Kind == FatKind::ExFat) {
        // exfat-fuse puts itself in the background once the file system is mounted.
        std::string device = image_.string();
        if (geteuid() == 0) {
            Run({Tool("losetup"), "--find", "--show", image_.string()}, dir_ / "losetup.log");
            loopDevice_ = LogText(dir_ / "losetup.log");
            std::filesystem::remove(dir_ / "losetup.log");
            device = loopDevice_;
        }
        std::vector<std::string> arguments{Tool("mount.exfat-fuse")};
        if (!extra.empty()) arguments.insert(arguments.end(), {"-o", extra});
        arguments.insert(arguments.end(), {device, mountPoint_.string()});
        try {
            Run(arguments, log);
        } catch (...) {
            DetachLoopDevice();
            throw;
        }
        mounted_ = true;
        return;
    }
    if (options_.Kind == FatKind::Kernel) {
        std::string mountOptions = "loop,rw";
        if (!extra.empty()) mountOptions += "," + extra;
        Run({Tool("mount"), "-t", "vfat", "-o", mountOptions, image_.string(), mountPoint_.string()}, log);
        mounted_ = true;
        return;
    }
    // -f keeps fusefat in the foreground, as our child: its end tells that the image is complete.
    std::vector<std::string> arguments{Tool("fusefat"), "-f", "-o", "rw+"};
    if (!extra.empty()) arguments.insert(arguments.end(), {"-o", extra});
    arguments.insert(arguments.end(), {image_.string(), mountPoint_.string()});
    daemon_ = Start(arguments, log);
    const auto deadline = std::chrono::steady_clock::now() + MountTimeout;
    while (!IsMounted(mountPoint_)) {
        int status = 0;
        if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
            daemon_ = -1;
            throw std::runtime_error("fusefat ended: " + LogText(log));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(daemon_, SIGTERM);
            Wait(daemon_);
            daemon_ = -1;
            throw std::runtime_error("fusefat did not mount in time: " + LogText(log));
        }
        PauseBriefly();
    }
    mounted_ = true;
}

void FatMount::Unmount() {
    if (!mounted_) return;
    const std::filesystem::path log = dir_ / "unmount.log";
    mounted_ = false;
    if (options_.Kind == FatKind::Kernel) {
        Run({Tool("umount"), mountPoint_.string()}, log);
        return;
    }
    // A program that ran in the card may not have ended yet: while it has its folder, the card is busy.
    const auto deadline = std::chrono::steady_clock::now() + MountTimeout;
    for (;;) {
        try {
            Run({Tool("fusermount"), "-u", mountPoint_.string()}, log);
            break;
        } catch (const std::runtime_error&) {
            if (!IsMounted(mountPoint_) || std::chrono::steady_clock::now() > deadline) throw;
        }
        PauseBriefly();
    }
    if (options_.Kind == FatKind::ExFat) {
        // exfat-fuse is not our child: the mount's end is the sign that it let go of the image.
        while (IsMounted(mountPoint_)) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("exFAT stays mounted");
            PauseBriefly();
        }
        DetachLoopDevice();
        return;
    }
    if (daemon_ > 0) {
        Wait(daemon_);
        daemon_ = -1;
    }
}

void FatMount::DetachLoopDevice() {
    if (loopDevice_.empty()) return;
    // A device still held is detached by the kernel as soon as its last user closes it.
    Run({Tool("losetup"), "--detach", loopDevice_}, dir_ / "losetup.log");
    loopDevice_.clear();
}

void FatMount::Remount() {
    Unmount();
    Mount();
}

bool DropInodeCaches() {
    sync();
    const int file = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written = write(file, "2\n", 2) == 2;
    close(file);
    return written;
}
