// The ending signals at their default around a file call that may stall.
#include "host/files/files.h"

namespace {

constexpr std::array<int, 3> FatalSignals = {SIGTERM, SIGHUP, SIGINT};

// Guards inside another one leave the signals to the outermost: a service guards all its calls at once.
int GuardsHeld = 0;

}  // namespace

EndableFileCall::EndableFileCall(bool mayStall) {
    if (!mayStall) return;
    held_ = true;
    if (GuardsHeld++ > 0) return;
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (std::size_t i = 0; i < FatalSignals.size(); ++i) {
        sigaction(FatalSignals[i], nullptr, &handled_[i]);
        const bool handler = (handled_[i].sa_flags & SA_SIGINFO) != 0 ||
                             (handled_[i].sa_handler != SIG_DFL && handled_[i].sa_handler != SIG_IGN);
        if (!handler) continue;
        sigaction(FatalSignals[i], &standard, nullptr);
        changed_[i] = true;
    }
}

EndableFileCall::~EndableFileCall() {
    if (!held_) return;
    --GuardsHeld;
    for (std::size_t i = 0; i < FatalSignals.size(); ++i)
        if (changed_[i]) sigaction(FatalSignals[i], &handled_[i], nullptr);
}
