// A file call that may never come back (a FUSE or network file system that does not answer) must still
// end when the user asks: the kernel then waits for nothing but a signal that kills.
#pragma once

#include <signal.h>

#include <array>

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
