// A small FAT file system for tests: an image made by mkfs.fat, mounted in a temporary directory.
//
// Use:
//     if (auto why = FatMount::SkipReason()) GTEST_SKIP() << *why;
//     FatMount fat;                                   // through FUSE (fusefat), read-write, umask=000
//     WriteWholeFile(fat / "tetris.gb", bytes);
//     fat.Remount();                                  // the same image again: inode numbers made up anew
//
// FAT keeps no inode numbers, no Unix permissions, no hard links and no extended attributes; a FUSE
// file system makes inode numbers up as the kernel asks for files. ROMs on an SD card meet exactly that,
// so the file services are tried on the real thing rather than on a stand-in.
//
// FatKind::Kernel mounts the same kind of image through a loop device (mount -t vfat); that needs root
// and a kernel with vfat, which containers often lack: KernelSkipReason says why not.
//
// FatKind::ExFat makes an exFAT image (mkfs.exfat) and mounts it through exfat-fuse, by default with no
// options at all: every file then has mode 0777, as on an SDXC card that a desktop mounts. As root,
// exfat-fuse asks for a block device, so the image is put on a loop device first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/test_support.h"

enum class FatKind { Fuse, Kernel, ExFat };

struct FatMountOptions {
    FatKind Kind = FatKind::Fuse;
    // Mount options besides read-write, as `mount -o` takes them; without any, the kind's usual ones:
    // umask=000 for FAT, none for exFAT.
    std::optional<std::string> Options = std::nullopt;
    // Size of the image in KiB; 4 MiB gives FAT12, which is what small cards and floppies have.
    int SizeKiB = 4096;
};

class FatMount {
   public:
    // Why FAT through FUSE cannot be used here (no /dev/fuse, no fusefat, mkfs.fat or fusermount), or
    // nothing when it can. Found out once per process.
    static std::optional<std::string> SkipReason();
    // The same for a kernel vfat mount through a loop device: tried once for real.
    static std::optional<std::string> KernelSkipReason();
    // The same for exFAT through exfat-fuse: tried once for real.
    static std::optional<std::string> ExFatSkipReason();
    static std::optional<std::string> SkipReason(FatKind kind);

    // Makes the image and mounts it; throws when that fails (check SkipReason first).
    explicit FatMount(FatMountOptions options = {});
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    // The mount point: the root directory of the FAT file system.
    const std::filesystem::path& Path() const { return mountPoint_; }
    std::filesystem::path operator/(std::string_view name) const { return mountPoint_ / name; }

    // Unmounts and mounts the image again at the same place. Everything written is kept, but the kernel
    // has forgotten every file, so inode numbers (and on FUSE perhaps the device number) are new: what
    // dropping the kernel's caches does on a long-mounted card.
    void Remount();

   private:
    void Mount();
    void Unmount();
    void DetachLoopDevice();
    // Unmounts lazily, ends the daemon and detaches the loop device, whatever still uses the mount.
    void LetGo() noexcept;

    FatMountOptions options_;
    TempDir dir_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    // fusefat runs in the foreground as our child, so that Unmount can wait until it has written
    // everything to the image before the image is mounted again.
    int daemon_ = -1;
    // The loop device that holds the exFAT image while it is mounted as root.
    std::string loopDevice_;
};

// Drops the kernel's inode and dentry caches (echo 2 > /proc/sys/vm/drop_caches); false when this
// process may not (a container, not root).
bool DropInodeCaches();
