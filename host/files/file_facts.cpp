// The host's own name of a file a DOS path leads to, for a listing that scripts read.
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "host/dos.h"
#include "host/files/name_mapper.h"

namespace {

bool AppendFact(HostFileFacts& facts, std::string_view text) {
    if (facts.PathLength + text.size() >= facts.Path.size()) return false;
    std::memcpy(facts.Path.data() + facts.PathLength, text.data(), text.size());
    facts.PathLength += text.size();
    facts.Path[facts.PathLength] = '\0';
    return true;
}

// A script run from another folder must find the file too: a path from the current folder is made whole.
bool WholePath(std::string_view host, HostFileFacts& facts) {
    facts.PathLength = 0;
    if (host.empty() || host.front() != '/') {
        if (getcwd(facts.Path.data(), facts.Path.size()) == nullptr) return false;
        facts.PathLength = std::strlen(facts.Path.data());
        if (facts.PathLength == 0 || facts.Path[facts.PathLength - 1] != '/') {
            if (!AppendFact(facts, "/")) return false;
        }
        while (host.substr(0, 2) == "./")
            host.remove_prefix(2);
    }
    return AppendFact(facts, host);
}

}  // namespace

std::uint8_t ShownHostPath(const DosPath& path, HostFileFacts& facts) {
    facts.PathLength = 0;
    ResolvedPath resolved;
    const std::uint8_t mapped = ResolveDosPath(path.View(), Freshness::Cached, resolved);
    if (mapped != DosOk) return mapped;
    if (!WholePath(std::string_view(resolved.Host.CStr(), resolved.Host.Length), facts))
        return DosAccessDenied;
    return DosOk;
}
