// The key-wait notice of the test builds: one line "ready" appended to the file CARTAVO_KEY_NOTICE names,
// each time the console becomes idle for a key. Linked only into programs built for the tests.
#include "host/terminal/key_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* NoticeVariable = "CARTAVO_KEY_NOTICE";
constexpr char NoticeLine[] = "ready\n";

int NoticeFile = -1;
bool NoticeOpened = false;

}  // namespace

void OpenKeyNotice() {
    if (NoticeOpened) return;
    NoticeOpened = true;
    const char* path = std::getenv(NoticeVariable);
    if (path == nullptr || path[0] == '\0') return;
    // Appended, so that a test reading the file never sees half a line, and never inherited by a program
    // the run might start.
    NoticeFile = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void NoteWaitingForKey() {
    if (NoticeFile < 0) return;
    while (write(NoticeFile, NoticeLine, sizeof NoticeLine - 1) < 0 && errno == EINTR) {
    }
}
