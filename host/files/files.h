// The door of the file services to the host's other rooms: the DOS path mapping as the runner's program
// search uses it, the guard around a file call that may never come back, and the report of written files.
// The rest of host/files/ is the file services' own.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

// ---- Host paths -----------------------------------------------------------------------------------------
// Host path texts, and the runner's view of the mapping of DOS path texts onto host paths (ResolveDosPath
// in name_mapper.h), for the few host-side users outside the file services. It follows the same rules as
// every file service of the program:
// - a path that begins with a value typed on the command line (the words given to SetCommandLine, the
//   part after "-Name:") is looked for in the typed spelling first, case-blind only when that does not
//   exist;
// - "~" alone or followed by "\" or "/" at the start of a path is the home folder ($HOME);
// - every other component: exactly, then without regard to case, then as a DOS alias, against a fresh
//   look at its directory (a listing is reused only while its directory is unchanged).

constexpr std::size_t HostPathCapacity = 4096;

// Only the text and its NUL are ever read: the rest of the array is neither cleared nor copied, as every
// file service makes a few of these and clearing 4 KiB each time cost more than the service itself.
struct HostPath {
    HostPath() { Chars[0] = '\0'; }
    HostPath(const HostPath& other) : Length(other.Length) {
        std::memcpy(Chars.data(), other.Chars.data(), other.Length + 1);
    }
    HostPath& operator=(const HostPath& other) {
        Length = other.Length;
        std::memmove(Chars.data(), other.Chars.data(), other.Length + 1);
        return *this;
    }
    ~HostPath() = default;

    std::array<char, HostPathCapacity> Chars;  // NUL-terminated
    std::size_t Length = 0;
    const char* CStr() const { return Chars.data(); }
};

// Maps a DOS path ("\" or "/" separators, optional "X:" drive for the root) onto the host: each existing
// component is found exactly, then without regard to case, then as a DOS alias; a component that does not
// exist, and everything after it, is taken as spelled. Returns 0, or the DOS error (3: a directory on the
// way is missing, 5: the result would not fit).
std::uint8_t MapDosPath(std::string_view dosPath, HostPath& hostPath);
// The host path of an existing file or directory the DOS path names, or nothing.
std::optional<std::string> HostPathOf(std::string_view dosPath);

// The path with the prefix that the user typed as a value (case aside) in the typed spelling: the
// path itself, or the respelled path kept in the storage.
std::string_view TypedSpelling(std::string_view dosPath, Text<TextLimit>& storage);

// ---- File calls that may stall ----------------------------------------------------------------------------
// A file call that may never come back (a FUSE or network file system that does not answer) must still
// end when the user asks: the kernel then waits for nothing but a signal that kills.

// For its lifetime, SIGTERM, SIGHUP and SIGINT kill the process at once instead of reaching the handlers
// that the program set for them: a handled signal cannot end a read that is never answered. Signals that
// are ignored or at their default stay as they are. Whoever started the program puts its terminal right
// (cartgo gives its modes back and maps the signal to 255).
// A call on a file system that always answers (a local disk, see the listing's LocalFileSystems) needs
// none of this: six sigaction calls around each read cost more than the read itself. A guard made while
// another is held does nothing, so a service may hold one around all its calls.
class EndableFileCall {
   public:
    explicit EndableFileCall(bool mayStall = true);
    ~EndableFileCall();
    EndableFileCall(const EndableFileCall&) = delete;
    EndableFileCall& operator=(const EndableFileCall&) = delete;

   private:
    std::array<struct sigaction, 3> handled_{};
    std::array<bool, 3> changed_{};
    bool held_ = false;
};

// ---- The report of written files ----------------------------------------------------------------------
// How the menu tells the loop that started it which files it wrote: the loop runs a TmpBatch.Bat only
// when it is the one its own menu wrote, whatever the folder's permissions say (a FAT card gives every
// file mode 0777) and whatever another loop in the same folder writes meanwhile. The menu's file services
// write it, the runner reads it; neither needs the other's door.

// Names the descriptor, open for writing on a pipe, to which a program reports the files it wrote. Only
// the runner sets it, and only for the program whose files it wants to know.
constexpr const char* WrittenFilesVariable = "CARTAVO_WRITTEN_FILES_FD";
// More than any report of the menu's batch files; a longer report is cut and its last record dropped.
constexpr std::size_t WrittenFilesReportLimit = std::size_t{64} * 1024;

// One record: "<length of path> <length of bytes>\n", the absolute host path, then the bytes.
std::string EncodeWrittenFile(std::string_view hostPath, std::string_view bytes);

// A file the report names, with its bytes (host/process.h).
struct WrittenFile;
// The records of a report, up to the first one that is malformed or cut short.
std::vector<WrittenFile> DecodeWrittenFiles(std::string_view report);
