// The runner's configuration file, read only when no one but the user and root can have chosen its words.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>

#include "host/files/files.h"
#include "host/process.h"

namespace {

constexpr std::size_t ReadChunk = 4096;
// As many links as the kernel follows in one path before it gives up.
constexpr int LinkLimit = 40;

std::string UserName(uid_t user) {
    const struct passwd* entry = getpwuid(user);
    return entry != nullptr ? std::string(entry->pw_name) : std::string();
}

// The private group of the user that Debian's useradd makes (USERGROUPS_ENAB): nobody else has it as
// primary group or is listed in it, so its write permission is the user's own. A group without any
// member is no one's: a set-group-id program may write with it.
bool IsPrivateGroup(gid_t group, uid_t user) {
    const struct passwd* self = getpwuid(user);
    if (self == nullptr) return false;
    const std::string name = self->pw_name;
    const bool primary = self->pw_gid == group;
    const struct group* entry = getgrgid(group);
    if (entry == nullptr) return false;
    bool listed = false;
    for (char** member = entry->gr_mem; *member != nullptr; ++member) {
        if (name != *member) return false;
        listed = true;
    }
    if (!primary && !listed) return false;
    bool alone = true;
    setpwent();
    while (const struct passwd* other = getpwent()) {
        if (other->pw_gid == group && other->pw_uid != user) {
            alone = false;
            break;
        }
    }
    endpwent();
    return alone;
}

std::string GroupName(gid_t group) {
    const struct group* entry = getgrgid(group);
    return entry != nullptr ? std::string(entry->gr_name) : std::to_string(group);
}

// Whether anyone but the user and root may change what the entry holds. The file must be the user's own;
// a folder may be root's too (/, /home).
ConfigurationProblem Untrusted(const struct stat& status, bool rootMayOwn) {
    const uid_t user = geteuid();
    if (status.st_uid != user && !(rootMayOwn && status.st_uid == 0))
        return ConfigurationProblem::ForeignOwner;
    if ((status.st_mode & S_IWOTH) != 0) return ConfigurationProblem::WritableByOthers;
    if ((status.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(status.st_gid, user))
        return ConfigurationProblem::WritableByGroup;
    return ConfigurationProblem::None;
}

// In a sticky folder (/tmp) no one can take away or replace an entry of someone else's: a folder that
// others may write passes when it is sticky and root's or the user's, as what the user or root made in
// it stays theirs. A folder of another user's in it fails on its own, a link is judged below.
bool Shared(const struct stat& status) {
    return (status.st_mode & S_ISVTX) != 0 && (status.st_uid == geteuid() || status.st_uid == 0);
}

ConfigurationProblem FolderProblem(const struct stat& status) {
    const ConfigurationProblem problem = Untrusted(status, true);
    if (problem != ConfigurationProblem::ForeignOwner && Shared(status)) return ConfigurationProblem::None;
    return problem;
}

// A link is as trusted as the folder it lies in, but a link in a shared folder must be the user's or
// root's own.
ConfigurationProblem LinkProblem(const std::string& folder, const struct stat& link) {
    struct stat status = {};
    if (lstat(folder.c_str(), &status) != 0) return ConfigurationProblem::None;
    if (Untrusted(status, true) == ConfigurationProblem::None) return ConfigurationProblem::None;
    return link.st_uid == geteuid() || link.st_uid == 0 ? ConfigurationProblem::None
                                                        : ConfigurationProblem::ForeignOwner;
}

void Describe(ConfigurationText& text, ConfigurationProblem problem, const struct stat& status) {
    text.Problem = problem;
    text.Owner = status.st_uid;
    text.OwnerName = UserName(status.st_uid);
    text.OwnedByUser = status.st_uid == geteuid();
    text.Mode = status.st_mode & 07777;
    if (problem == ConfigurationProblem::WritableByGroup) text.Group = GroupName(status.st_gid);
}

void Unreadable(ConfigurationText& text, int error) {
    text.Problem = ConfigurationProblem::Unreadable;
    text.Reason = std::strerror(error);
}

std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> components;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

// Where the path leads, name by name, each link followed from the folder it lies in: every folder in
// which a name is looked up, the written ones and those links lead to, is judged. The first folder that
// fails is kept in `text` (its problem counts only when there is a file at the end); the file's own path
// with no link left in it is the result, or nothing when there is no file.
std::optional<std::string> Resolve(const std::string& hostPath, ConfigurationText& text) {
    std::deque<std::string> pending = Components(hostPath);
    std::string current = "/";
    ConfigurationText folderProblem;
    const auto keep = [&](const std::string& entry, ConfigurationProblem problem, const struct stat& status,
                          bool link) {
        if (folderProblem.Problem != ConfigurationProblem::None || problem == ConfigurationProblem::None)
            return;
        Describe(folderProblem, problem, status);
        folderProblem.Folder = entry;
        folderProblem.Link = link;
    };
    struct stat status = {};
    if (lstat(current.c_str(), &status) != 0) {
        Unreadable(text, errno);
        return std::nullopt;
    }
    keep(current, FolderProblem(status), status, false);
    int links = 0;
    std::optional<std::string> file;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            current = Parent(current);
            continue;
        }
        const std::string candidate = Join(current, name);
        if (lstat(candidate.c_str(), &status) != 0) {
            // Not there, or below a folder the user may not enter (another user's home): no file.
            if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) {
                text.Problem = ConfigurationProblem::Missing;
            } else {
                Unreadable(text, errno);
            }
            return std::nullopt;
        }
        if (S_ISLNK(status.st_mode)) {
            keep(candidate, LinkProblem(current, status), status, true);
            std::array<char, PATH_MAX> target{};
            const ssize_t length = readlink(candidate.c_str(), target.data(), target.size() - 1);
            if (++links > LinkLimit || length <= 0) {
                Unreadable(text, length < 0 ? errno : ELOOP);
                return std::nullopt;
            }
            const std::string targetPath(target.data(), static_cast<std::size_t>(length));
            std::deque<std::string> targetComponents = Components(targetPath);
            pending.insert(pending.begin(), targetComponents.begin(), targetComponents.end());
            // Assigned as one character: g++ 12 at -O2 takes the copy of a literal here for an overlap.
            if (targetPath.front() == '/') current.assign(1, '/');
            continue;
        }
        if (pending.empty()) {
            file = candidate;
            break;
        }
        if (!S_ISDIR(status.st_mode)) {
            text.Problem = ConfigurationProblem::Missing;
            return std::nullopt;
        }
        keep(candidate, FolderProblem(status), status, false);
        current = candidate;
    }
    // A path that ends in a folder ("..", a link to one) names that folder.
    if (!file) file = current;
    if (folderProblem.Problem != ConfigurationProblem::None) {
        text = folderProblem;
        return std::nullopt;
    }
    return file;
}

}  // namespace

ConfigurationText ReadConfigurationFile(const std::string& hostPath, std::size_t limit) {
    // A folder on a file system that stops answering must not make the runner deaf to the user's end.
    const EndableFileCall endable;
    ConfigurationText text;
    if (hostPath.empty() || hostPath.front() != '/') {
        text.Problem = ConfigurationProblem::Missing;
        return text;
    }
    const std::optional<std::string> file = Resolve(hostPath, text);
    if (!file) return text;
    // Never through a link, which the folders were judged without, and never waiting for a writer when
    // the name is a pipe: what is opened is looked at before a byte of it is read.
    const int descriptor = open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            text.Problem = ConfigurationProblem::Missing;
        } else {
            Unreadable(text, errno);
        }
        return text;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0) {
        Unreadable(text, errno);
    } else if (!S_ISREG(status.st_mode)) {
        Describe(text, ConfigurationProblem::NotRegularFile, status);
    } else if (const ConfigurationProblem problem = Untrusted(status, false);
               problem != ConfigurationProblem::None) {
        Describe(text, problem, status);
    } else if (static_cast<std::uint64_t>(status.st_size) > limit) {
        Describe(text, ConfigurationProblem::TooLarge, status);
    }
    // The size told is not trusted (a file may grow, /proc tells 0): no more than one byte over the
    // limit is ever read.
    std::array<char, ReadChunk> chunk{};
    while (text.Problem == ConfigurationProblem::None) {
        const std::size_t wanted = std::min(chunk.size(), limit + 1 - text.Bytes.size());
        const ssize_t got = read(descriptor, chunk.data(), wanted);
        if (got > 0) {
            text.Bytes.append(chunk.data(), static_cast<std::size_t>(got));
            if (text.Bytes.size() > limit) {
                Describe(text, ConfigurationProblem::TooLarge, status);
                text.Bytes.clear();
            }
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            Unreadable(text, errno);
            text.Bytes.clear();
        }
    }
    close(descriptor);
    return text;
}
