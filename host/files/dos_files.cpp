// DOS file services over POSIX: text output, byte and block input, delete and rename, with DOS's
// refusals kept where programs rely on them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/dos.h"
#include "host/files/dos_host.h"
#include "host/files/files.h"
#include "host/files/name_mapper.h"

namespace {

constexpr std::uint8_t HighestAccessMode = 2;
constexpr std::uint8_t WriteOnlyMode = 1;
constexpr std::size_t OpenFileCapacity = 8;
constexpr std::size_t TextSlotCapacity = 2;
constexpr int TemporaryNameTries = 100;
constexpr mode_t NewFileMode = 0644;  // less the umask, which open applies
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Every descriptor the services hold, so that a run that ends in the middle leaves none open.
std::array<int, OpenFileCapacity> OpenHandles = {-1, -1, -1, -1, -1, -1, -1, -1};
// Beside each: its file lies on a file system that always answers, so a read needs no ending signals.
std::array<bool, OpenFileCapacity> SteadyHandles{};

// The bytes of a text file as written, for the report of written files: the menu's batch files are a few
// hundred bytes; a larger file is simply not reported.
constexpr std::size_t WrittenCopyCapacity = 16384;

// Text output in progress, found by its handle: the temporary file and the file it is to replace.
struct TextSlot {
    HostPath Temporary;
    HostPath Target;
    ResolvedPath TargetName;  // for the binding of the target's name
    int Handle = -1;
    bool InUse = false;
    std::array<char, WrittenCopyCapacity> Written{};
    std::size_t WrittenLength = 0;
    bool WrittenWhole = true;
};
std::array<TextSlot, TextSlotCapacity> TextSlots{};
unsigned TemporaryCounter = 0;

// The slot of the text output with this handle (-1 once its file is closed), or nothing.
TextSlot* SlotOf(int fd) {
    for (TextSlot& slot : TextSlots) {
        if (slot.InUse && slot.Handle == fd) return &slot;
    }
    return nullptr;
}

bool RememberHandle(int fd, bool steady = false) {
    for (std::size_t i = 0; i < OpenHandles.size(); ++i) {
        if (OpenHandles[i] < 0) {
            OpenHandles[i] = fd;
            SteadyHandles[i] = steady;
            return true;
        }
    }
    return false;
}

bool IsSteadyHandle(int fd) {
    for (std::size_t i = 0; i < OpenHandles.size(); ++i) {
        if (OpenHandles[i] == fd) return SteadyHandles[i];
    }
    return false;
}

bool IsOurHandle(int fd) {
    if (fd < 0) return false;
    for (const int handle : OpenHandles) {
        if (handle == fd) return true;
    }
    return false;
}

// Closes a descriptor that the services still hold; 0 or the errno of a failed close. A record left
// over from a run that ended in the middle holds a number that may now be someone else's: it is left
// alone.
int CloseHandle(int fd) {
    if (!IsOurHandle(fd)) return 0;
    // A FUSE file system is told of every close, and may not answer.
    const EndableFileCall endable(!IsSteadyHandle(fd));
    for (int& handle : OpenHandles) {
        if (handle == fd) handle = -1;
    }
    return close(fd) == 0 ? 0 : errno;
}

// For a name that is to be made: the mapping alone, with no file to look at.
int NoLook(const ResolvedPath& /*resolved*/) {
    return 0;
}

[[noreturn]] void FailErrno(int error, IoDirection direction, std::string_view path) {
    const std::uint8_t dosError = DosErrorOf(error, direction);
    const bool readError = dosError == DosReadError;
    FailWithMeaning(dosError, readError ? "read error" : DosErrorMeaning(dosError), path);
}

// Opens for input in the current access mode; 0 or the DOS error. DOS refuses a read-only file in mode
// 1 or 2 even to root, and a directory in any mode; programs rely on that. The host file is opened for
// reading only in mode 2, since input never writes: a file owned by root passes for every user.
std::uint8_t OpenForInput(const DosPath& path, int& fd) {
    fd = -1;
    const std::uint8_t mode = FileMode();
    if (mode > HighestAccessMode) return DosInvalidAccessMode;
    ResolvedPath resolved;
    const int flags = (mode == WriteOnlyMode ? O_WRONLY : O_RDONLY) | OpenFlags;
    int handle = -1;
    int error = 0;
    const DosError mapped = ResolveForService(path.View(), resolved, error, [&](const ResolvedPath& found) {
        if (found.Listed && found.Kind == EntryKind::Directory) return EISDIR;
        const EndableFileCall endable(!found.Steady);
        do {
            handle = open(found.Host.CStr(), flags);
        } while (handle < 0 && errno == EINTR);
        return handle < 0 ? errno : 0;
    });
    if (mapped != DosOk) return mapped;
    if (error != 0) return DosErrorOf(error, IoDirection::Other);
    // The listing told the kind of a listed entry, and a search the inode number of a file it showed:
    // only a mode that can write, or a bound name that needs more, looks at the file.
    const bool toldByListing =
        mode == 0 && (resolved.Binding == 0 ? resolved.Listed : ListingVouchesForRead(resolved));
    if (!toldByListing) {
        FileIdentity status;
        DosError refused = CheckOpenedFile(handle, resolved, status);
        // NOLINTNEXTLINE(bugprone-branch-clone): a directory and a read-only file both deny access
        if (refused == DosOk && S_ISDIR(status.Mode)) {
            refused = DosAccessDenied;
        } else if (refused == DosOk && !S_ISREG(status.Mode)) {
            refused = DosFileNotFound;
        } else if (refused == DosOk && mode != 0 && (status.Mode & S_IWUSR) == 0) {
            refused = DosAccessDenied;
        }
        if (refused != DosOk) {
            const EndableFileCall endable(!resolved.Steady);
            close(handle);
            return refused;
        }
    }
    if (!RememberHandle(handle, resolved.Steady)) {
        close(handle);
        return DosTooManyOpenFiles;
    }
    fd = handle;
    return DosOk;
}

// Closing an input file can hardly fail; when it does, it is a checked failure like a read.
void CloseInput(int& handle, const DosPath& path) {
    if (handle < 0) return;
    const int fd = handle;
    handle = -1;
    const int error = CloseHandle(fd);
    if (error != 0 && error != EINTR) FailErrno(error, IoDirection::Reading, path.View());
}

[[noreturn]] void FailNotOpen(const DosPath& path) {
    CheckedFailure(DosAccessDenied, path.View());
}

void AbandonText(TextOutput& file) {
    const int fd = file.Handle;
    CloseHandle(fd);
    file.Handle = -1;
    if (TextSlot* slot = SlotOf(fd)) {
        unlink(slot->Temporary.CStr());
        slot->InUse = false;
    }
    file.Open = false;
    file.Length = 0;
}

[[noreturn]] void FailText(TextOutput& file, int error, IoDirection direction) {
    AbandonText(file);
    FailErrno(error, direction, file.Path.View());
}

void KeepWrittenCopy(const TextOutput& file) {
    TextSlot* found = SlotOf(file.Handle);
    if (found == nullptr) return;
    TextSlot& slot = *found;
    if (!slot.WrittenWhole) return;
    if (file.Length > slot.Written.size() - slot.WrittenLength) {
        slot.WrittenWhole = false;
        return;
    }
    std::memcpy(slot.Written.data() + slot.WrittenLength, file.Buffer.data(), file.Length);
    slot.WrittenLength += file.Length;
}

void FlushText(TextOutput& file) {
    KeepWrittenCopy(file);
    const EndableFileCall endable(!IsSteadyHandle(file.Handle));
    std::size_t written = 0;
    while (written < file.Length) {
        const ssize_t count = write(file.Handle, file.Buffer.data() + written, file.Length - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) FailText(file, count < 0 ? errno : ENOSPC, IoDirection::Writing);
        written += static_cast<std::size_t>(count);
    }
    file.Length = 0;
}

bool AppendDecimal(HostPath& path, unsigned long value) {
    char digits[24] = {};
    const int length = std::snprintf(digits, sizeof digits, "%lu", value);
    return AppendHostPath(path, std::string_view(digits, static_cast<std::size_t>(length)));
}

// A new file beside the target, made by us alone (O_EXCL): ".cartsel-PID-N.tmp".
int CreateTemporary(const ResolvedPath& target, HostPath& temporary) {
    const std::string_view directory(target.Host.CStr(), target.NameStart);
    for (int tries = 0; tries < TemporaryNameTries; ++tries) {
        temporary = HostPath{};
        if (!AppendHostPath(temporary, directory) || !AppendHostPath(temporary, ".cartsel-") ||
            !AppendDecimal(temporary, static_cast<unsigned long>(getpid())) ||
            !AppendHostPath(temporary, "-") || !AppendDecimal(temporary, TemporaryCounter++) ||
            !AppendHostPath(temporary, ".tmp")) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd =
            open(temporary.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, NewFileMode);
        if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool SameFile(const struct stat& left, const FileIdentity& right) {
    return left.st_dev == right.Device && left.st_ino == right.Inode;
}

// Whether another entry of the freshly listed target directory has the name, as host name or DOS
// name, in any case. The file itself does not count: changing the case of its own name is allowed.
bool NameTakenByOther(std::string_view newName, const FileIdentity& self) {
    HostPath entryPath;
    for (std::size_t position = 0; position < ListingCount(); ++position) {
        if (!EqualNoCase(ListingHostName(position), newName) &&
            !EqualNoCase(ListingDosName(position).View(), newName)) {
            continue;
        }
        ListingEntryPath(position, entryPath);
        struct stat status = {};
        if (stat(entryPath.CStr(), &status) != 0 || !SameFile(status, self)) return true;
    }
    return false;
}

// A file system without the no-replace rename (FAT through FUSE, some network file systems): a new link
// cannot replace anything either. Where links are refused too (FAT), look, then rename, as `mv -n` does;
// the name found there may be the file itself under another case, on a file system blind to case.
// 0 or the errno of the failure (EEXIST when the name is taken).
int RenameWithoutNoReplace(const HostPath& source, const HostPath& target, const FileIdentity& self) {
    if (S_ISREG(self.Mode)) {
        if (link(source.CStr(), target.CStr()) == 0) return unlink(source.CStr()) == 0 ? 0 : errno;
        if (errno == EEXIST) return EEXIST;
    }
    struct stat there = {};
    if (lstat(target.CStr(), &there) == 0) {
        if (!SameFile(there, self)) return EEXIST;
    } else if (errno != ENOENT) {
        return errno;
    }
    return rename(source.CStr(), target.CStr()) == 0 ? 0 : errno;
}

}  // namespace

void CloseLeftoverFiles() {
    for (int& handle : OpenHandles) {
        if (handle >= 0) close(handle);
        handle = -1;
    }
    for (TextSlot& slot : TextSlots) {
        if (slot.InUse) unlink(slot.Temporary.CStr());
        slot.InUse = false;
    }
}

// ---- Text output ------------------------------------------------------------------------------------

void TextRewrite(TextOutput& file, const DosPath& path) {
    if (file.Open) AbandonText(file);
    file.Path = path;
    file.Length = 0;
    file.Handle = -1;
    ResolvedPath target;
    FileIdentity identity;
    // The name as the directory holds it now, as a new file is to take the name.
    int lookError = 0;
    DosError mapped = ResolveForService(path.View(), target, lookError, NoLook, Freshness::Current);
    // A new file is made under the name as the directory holds it now, even where a shown name has
    // lost its file: the name then leads to the new file.
    if (target.Binding != 0 &&
        (mapped == DosFileNotFound || (mapped == DosOk && CheckResolvedFile(target, identity) != DosOk))) {
        const std::uint32_t binding = target.Binding;
        mapped =
            ResolveForService(path.View(), target, lookError, NoLook, Freshness::Current, Bindings::Ignore);
        target.Binding = binding;
    }
    if (mapped != DosOk) CheckedFailure(mapped, path.View());
    if (target.NameEmpty) CheckedFailure(DosAccessDenied, path.View());
    const EndableFileCall endable(!target.Steady);
    // A link is replaced, not written through, so only a real file can refuse as read-only, as on DOS.
    struct stat status = {};
    if (lstat(target.Host.CStr(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) CheckedFailure(DosAccessDenied, path.View());
        if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
            CheckedFailure(DosAccessDenied, path.View());
    }
    std::size_t slot = 0;
    while (slot < TextSlotCapacity && TextSlots[slot].InUse)
        ++slot;
    if (slot == TextSlotCapacity) CheckedFailure(DosTooManyOpenFiles, path.View());
    const int fd = CreateTemporary(target, TextSlots[slot].Temporary);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) CheckedFailure(DosPathNotFound, path.View());
        FailErrno(error, IoDirection::Writing, path.View());
    }
    if (!RememberHandle(fd, target.Steady)) {
        close(fd);
        unlink(TextSlots[slot].Temporary.CStr());
        CheckedFailure(DosTooManyOpenFiles, path.View());
    }
    TextSlots[slot].Target = target.Host;
    TextSlots[slot].TargetName = target;
    TextSlots[slot].Handle = fd;
    TextSlots[slot].InUse = true;
    TextSlots[slot].WrittenLength = 0;
    TextSlots[slot].WrittenWhole = true;
    file.Handle = fd;
    file.Open = true;
}

void TextWriteLine(TextOutput& file, std::string_view line) {
    if (!file.Open || !IsOurHandle(file.Handle)) FailNotOpen(file.Path);
    constexpr std::string_view lineEnd = "\r\n";
    for (const std::string_view part : {line, lineEnd}) {
        for (char c : part) {
            if (file.Length == file.Buffer.size()) FlushText(file);
            file.Buffer[file.Length++] = c;
        }
    }
}

void TextClose(TextOutput& file) {
    if (!file.Open) return;
    if (!IsOurHandle(file.Handle) || SlotOf(file.Handle) == nullptr) FailNotOpen(file.Path);
    FlushText(file);
    const EndableFileCall endable(!IsSteadyHandle(file.Handle));
    // On the disk before it takes the target's place: a crash leaves the old file or the new one.
    if (fsync(file.Handle) != 0 && errno != EINVAL && errno != EROFS)
        FailText(file, errno, IoDirection::Writing);
    const int fd = file.Handle;
    TextSlot& slot = *SlotOf(fd);
    FileIdentity written;
    const bool identified = IdentifyFile(fd, "", written, slot.TargetName.Steady) == 0;
    const int closeError = CloseHandle(fd);
    file.Handle = -1;
    slot.Handle = -1;
    if (closeError != 0 && closeError != EINTR) FailText(file, closeError, IoDirection::Writing);
    if (rename(slot.Temporary.CStr(), slot.Target.CStr()) != 0) FailText(file, errno, IoDirection::Other);
    slot.InUse = false;
    file.Open = false;
    file.Length = 0;
    InvalidateListing();
    if (identified) BoundFileReplaced(slot.TargetName, written);
    if (slot.WrittenWhole) {
        const std::string_view target(slot.Target.CStr(), slot.Target.Length);
        const std::size_t nameStart = slot.TargetName.NameStart;
        ReportWrittenFile(target.substr(0, nameStart), target.substr(nameStart),
                          std::string_view(slot.Written.data(), slot.WrittenLength));
    }
}

// ---- Byte input -------------------------------------------------------------------------------------

void ByteOpen(ByteInput& file, const DosPath& path) {
    CloseHandle(file.Handle);
    file.Handle = -1;
    file.Path = path;
    file.Position = 0;
    file.BufferStart = 0;
    file.BufferLength = 0;
    int fd = -1;
    const std::uint8_t result = OpenForInput(path, fd);
    if (result != DosOk) CheckedFailure(result, path.View());
    file.Handle = fd;
}

void ByteSeek(ByteInput& file, std::uint32_t offset) {
    if (!IsOurHandle(file.Handle)) FailNotOpen(file.Path);
    file.Position = offset;
}

std::uint8_t ByteRead(ByteInput& file) {
    const bool buffered =
        file.Position >= file.BufferStart && file.Position - file.BufferStart < file.BufferLength;
    if (file.Handle < 0) FailNotOpen(file.Path);
    if (!buffered) {
        if (!IsOurHandle(file.Handle)) FailNotOpen(file.Path);
        // One read per positioning: the header bytes a caller reads one by one come from the read-ahead.
        ssize_t count = 0;
        {
            const EndableFileCall endable(!IsSteadyHandle(file.Handle));
            do {
                count = pread(file.Handle, file.Buffer.data(), file.Buffer.size(),
                              static_cast<off_t>(file.Position));
            } while (count < 0 && errno == EINTR);
        }
        if (count < 0) {
            const int error = errno;
            file.Handle = -1;
            FailErrno(error, IoDirection::Reading, file.Path.View());
        }
        if (count == 0) {
            file.Handle = -1;
            CheckedFailure(DosReadError, file.Path.View());
        }
        file.BufferStart = file.Position;
        file.BufferLength = static_cast<std::uint32_t>(count);
    }
    return file.Buffer[file.Position++ - file.BufferStart];
}

void ByteClose(ByteInput& file) {
    CloseInput(file.Handle, file.Path);
}

std::uint64_t ByteFileSize(ByteInput& file) {
    if (!IsOurHandle(file.Handle)) FailNotOpen(file.Path);
    struct stat status = {};
    if (fstat(file.Handle, &status) != 0) FailErrno(errno, IoDirection::Reading, file.Path.View());
    return static_cast<std::uint64_t>(status.st_size);
}

// ---- Block input ------------------------------------------------------------------------------------

std::uint8_t BlockOpen(BlockInput& file, const DosPath& path) {
    CloseHandle(file.Handle);
    file.Handle = -1;
    file.Path = path;
    int fd = -1;
    const std::uint8_t result = OpenForInput(path, fd);
    if (result == DosOk) file.Handle = fd;
    return result;
}

std::uint16_t BlockRead(BlockInput& file, std::uint8_t* buffer, std::uint16_t size) {
    if (!IsOurHandle(file.Handle)) FailNotOpen(file.Path);
    ssize_t count = 0;
    {
        const EndableFileCall endable(!IsSteadyHandle(file.Handle));
        do {
            count = read(file.Handle, buffer, size);
        } while (count < 0 && errno == EINTR);
    }
    if (count < 0) {
        const int error = errno;
        file.Handle = -1;
        FailErrno(error, IoDirection::Reading, file.Path.View());
    }
    return static_cast<std::uint16_t>(count);
}

void BlockClose(BlockInput& file) {
    CloseInput(file.Handle, file.Path);
}

std::uint8_t BlockReadUnchecked(BlockInput& file, std::uint8_t* buffer, std::uint16_t size,
                                std::uint16_t& count) {
    count = 0;
    if (!IsOurHandle(file.Handle)) return DosAccessDenied;
    const EndableFileCall endable(!IsSteadyHandle(file.Handle));
    ssize_t bytes = 0;
    do {
        bytes = read(file.Handle, buffer, size);
    } while (bytes < 0 && errno == EINTR);
    if (bytes < 0) return DosErrorOf(errno, IoDirection::Reading);
    count = static_cast<std::uint16_t>(bytes);
    return DosOk;
}

std::uint8_t BlockCloseUnchecked(BlockInput& file) {
    const int fd = file.Handle;
    file.Handle = -1;
    const int error = CloseHandle(fd);
    if (error == 0 || error == EINTR) return DosOk;
    return DosErrorOf(error, IoDirection::Reading);
}

// ---- Delete and rename ------------------------------------------------------------------------------

void DeleteFile(const DosPath& path) {
    ResolvedPath resolved;
    FileIdentity status;
    // A shown name whose file has gone or been replaced (by a directory too) touches nothing.
    const DosError found = ResolveShownFile(path.View(), resolved, status, Freshness::Fresh);
    if (found != DosOk) CheckedFailure(found, path.View());
    if (resolved.NameEmpty || S_ISDIR(status.Mode)) CheckedFailure(DosAccessDenied, path.View());
    if (!S_ISREG(status.Mode)) CheckedFailure(DosFileNotFound, path.View());
    if ((status.Mode & S_IWUSR) == 0) CheckedFailure(DosAccessDenied, path.View());
    const EndableFileCall endable(!resolved.Steady);
    // A link to a file goes, not the file it points to.
    if (unlink(resolved.Host.CStr()) != 0) FailErrno(errno, IoDirection::Other, path.View());
    InvalidateListing();
    BoundFileDeleted(resolved);
}

void RenameFile(const DosPath& oldPath, const DosPath& newPath) {
    ResolvedPath from;
    FileIdentity self;
    const DosError found = ResolveShownFile(oldPath.View(), from, self, Freshness::Fresh);
    if (found != DosOk) CheckedFailure(found, oldPath.View());
    if (from.NameEmpty || (!S_ISREG(self.Mode) && !S_ISDIR(self.Mode)))
        CheckedFailure(DosFileNotFound, oldPath.View());
    if (S_ISREG(self.Mode) && (self.Mode & S_IWUSR) == 0) CheckedFailure(DosAccessDenied, oldPath.View());
    const HostPath source = from.Host;

    // The new name in the target directory as it is now: no file of it to look at, and no binding to
    // follow, as the name is to be made.
    ResolvedPath to;
    int lookError = 0;
    const DosError mapped =
        ResolveForService(newPath.View(), to, lookError, NoLook, Freshness::Fresh, Bindings::Ignore);
    if (mapped != DosOk) CheckedFailure(mapped, newPath.View());
    if (to.NameEmpty) CheckedFailure(DosAccessDenied, newPath.View());
    const EndableFileCall endable(!from.Steady || !to.Steady);
    // The new name as the program spells it, in the target directory just listed.
    const std::string_view spelled = SplitDosPath(newPath.View()).Name;
    if (NameTakenByOther(spelled, self) || BoundToAnother(newPath.View(), self))
        CheckedFailure(DosAccessDenied, newPath.View());
    HostPath target;
    if (!AppendHostPath(target, std::string_view(to.Host.CStr(), to.NameStart)) ||
        !AppendHostPath(target, spelled)) {
        CheckedFailure(DosAccessDenied, newPath.View());
    }
    if (std::strcmp(target.CStr(), source.CStr()) == 0) return;
    // Never over another file, even one that appeared a moment ago.
    if (renameat2(AT_FDCWD, source.CStr(), AT_FDCWD, target.CStr(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EINVAL) error = RenameWithoutNoReplace(source, target, self);
        InvalidateListing();
        if (error != 0) FailErrno(error, IoDirection::Other, newPath.View());
        BoundFileRenamed(from, newPath.View(), self);
        return;
    }
    InvalidateListing();
    BoundFileRenamed(from, newPath.View(), self);
}
