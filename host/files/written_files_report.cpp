// The menu's side of the report of written files: after a text file has taken its place, its absolute
// host path and the exact bytes written go to the descriptor that the runner named, so that the runner
// knows the file it is about to run is the one its own menu wrote.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "host/files/dos_host.h"
#include "host/files/files.h"

namespace {

// The menu must not wait for a loop that does not read: a report that cannot go within this time is
// dropped, and the loop then runs no file on its word.
constexpr int ReportTimeoutMilliseconds = 1000;

int ReportHandle = -1;

// Only a pipe open for writing: the variable could name any descriptor the menu inherited, and writing
// a report into a terminal or a file would be a fault of its own.
int ReportPipeNamedBy(const char* value) {
    if (value == nullptr || value[0] == '\0') return -1;
    const std::string_view text(value);
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc() || end != text.data() + text.size() || fd < 0) return -1;
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
    // Never inherited by a program the menu might start; the wait is bounded by poll below.
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    return fd;
}

bool WriteWithin(int fd, std::string_view bytes, int milliseconds) {
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) return false;
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, milliseconds) <= 0 || (ready.revents & (POLLERR | POLLHUP)) != 0) return false;
    }
    return true;
}

// The file's absolute path with its directory resolved, as the runner will find it.
bool AbsolutePath(std::string_view directory, std::string_view name, std::string& path) {
    const std::string folder = directory.empty() ? std::string(".") : std::string(directory);
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return false;
    path = resolved;
    std::free(resolved);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return true;
}

}  // namespace

void OpenWrittenFilesReport() {
    ReportHandle = ReportPipeNamedBy(std::getenv(WrittenFilesVariable));
}

void ReportWrittenFile(std::string_view directory, std::string_view name, std::string_view bytes) {
    if (ReportHandle < 0) return;
    try {
        std::string path;
        if (!AbsolutePath(directory, name, path)) return;
        const std::string record = EncodeWrittenFile(path, bytes);
        if (record.size() > WrittenFilesReportLimit) return;
        // A report that fails is no error of the menu's: the loop then simply does not trust the file.
        WriteWithin(ReportHandle, record, ReportTimeoutMilliseconds);
    } catch (const std::bad_alloc&) {
        return;
    }
}
