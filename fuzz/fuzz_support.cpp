// Scratch files of the fuzz targets, through POSIX directly so the program's own file services stay the
// thing under test.
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace fuzz {

std::string MakeScratchDirectory(std::string_view purpose) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && base[0] != '\0') ? base : "/tmp";
    pattern += "/cartavo-fuzz-";
    pattern += purpose;
    pattern += "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
    // Resolved, so that the DOS form names the same directory whatever links lead to it.
    char resolved[PATH_MAX] = {};
    if (realpath(pattern.c_str(), resolved) == nullptr) Fail("realpath failed");
    return resolved;
}

std::string DosDirectoryOf(const std::string& hostDirectory) {
    std::string dos;
    for (char c : hostDirectory)
        dos += c == '/' ? '\\' : Upper(c);
    if (dos.empty() || dos.back() != '\\') dos += '\\';
    return dos;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (handle < 0) Fail("cannot create a scratch file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(handle, bytes.data() + done, bytes.size() - done);
        if (written <= 0) Fail("cannot write a scratch file");
        done += static_cast<std::size_t>(written);
    }
    close(handle);
}

bool FileExists(const std::string& path) {
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

}  // namespace fuzz
