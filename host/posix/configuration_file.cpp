// The runner's configuration file: the user's own, checked on the descriptor that is then read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "host/process.h"

namespace {

constexpr std::size_t ReadChunk = 4096;

}  // namespace

// Problem tells the outcome: Bytes are filled only after all checks pass, while Owner and Mode are
// set as soon as fstat succeeds, so a refused file still reports them.
ConfigurationText ReadConfigurationFile(const std::string& hostPath) {
    ConfigurationText text;
    // Never waiting for a writer when the name is a pipe: what is opened is looked at first.
    const int descriptor = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        // ENOTDIR counts as missing too: a component on the way is no directory, so no such file
        // can exist.
        text.Problem =
            errno == ENOENT || errno == ENOTDIR ? BatchFileProblem::Missing : BatchFileProblem::Unreadable;
        text.Reason = std::strerror(errno);
        return text;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        text.Problem = BatchFileProblem::Unreadable;
        text.Reason = std::strerror(errno);
    } else {
        text.Owner = status.st_uid;
        // Keeps the permission, set-id and sticky bits without the file type: 0100644 becomes
        // 0644.
        text.Mode = status.st_mode & 07777;
        // The first check that fails names the problem. A directory opens for reading without
        // error, so it is turned away here.
        if (!S_ISREG(status.st_mode)) {
            text.Problem = BatchFileProblem::NotRegularFile;
        } else if (status.st_uid != geteuid() && status.st_uid != 0) {
            text.Problem = BatchFileProblem::ForeignOwner;
        } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            text.Problem = BatchFileProblem::WritableByOthers;
        }
    }
    if (text.Problem == BatchFileProblem::None) {
        std::array<char, ReadChunk> chunk{};
        for (;;) {
            const ssize_t got = read(descriptor, chunk.data(), chunk.size());
            if (got > 0) {
                // A read may give less than a full chunk: 5000 bytes can come as 4096, then 904,
                // then 0 for the end.
                text.Bytes.append(chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                text.Problem = BatchFileProblem::Unreadable;
                text.Reason = std::strerror(errno);
                // Drops what was read before the error, so half a configuration never passes for a
                // whole one.
                text.Bytes.clear();
                break;
            }
        }
    }
    close(descriptor);
    return text;
}
