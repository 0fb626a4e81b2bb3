// The key-wait notice: a test that types into the real terminal waits for it instead of for a time, so no
// key of its reaches the program before the keyboard flush that comes ahead of every key read.
#include "host/key_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr char NoticeVariable[] = "CARTAVO_KEY_NOTICE";
constexpr char NoticeLine[] = "ready\n";

// -1 until the first notice, then the open file or -2 when none is wanted; the file stays open for the
// run, so a notice costs one write and no allocation.
int NoticeFile = -1;

}  // namespace

void NoticeKeyWait() {
    if (NoticeFile == -1) {
        const char* path = std::getenv(NoticeVariable);
        NoticeFile = path == nullptr || *path == '\0'
                         ? -2
                         : open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (NoticeFile < 0) NoticeFile = -2;
    }
    if (NoticeFile < 0) return;
    // One write of a whole line: O_APPEND keeps lines of several programs on the same file apart.
    [[maybe_unused]] const ssize_t written = write(NoticeFile, NoticeLine, sizeof NoticeLine - 1);
}
