// The records of the report of written files, shared by the program that writes them and the runner.
#include "host/files/files.h"

#include <charconv>

#include "host/process.h"

namespace {

// A decimal length and the character that ends it, or nothing.
bool TakeLength(std::string_view& text, char end, std::size_t& length) {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || rest == text.data() || rest == text.data() + text.size() || *rest != end)
        return false;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
    return true;
}

}  // namespace

std::string EncodeWrittenFile(std::string_view hostPath, std::string_view bytes) {
    std::string record = std::to_string(hostPath.size());
    record += ' ';
    record += std::to_string(bytes.size());
    record += '\n';
    record += hostPath;
    record += bytes;
    return record;
}

std::vector<WrittenFile> DecodeWrittenFiles(std::string_view report) {
    std::vector<WrittenFile> files;
    while (!report.empty()) {
        std::size_t pathLength = 0;
        std::size_t byteCount = 0;
        if (!TakeLength(report, ' ', pathLength) || !TakeLength(report, '\n', byteCount)) break;
        if (pathLength > report.size() || byteCount > report.size() - pathLength) break;
        WrittenFile file;
        file.HostPath = std::string(report.substr(0, pathLength));
        file.Bytes = std::string(report.substr(pathLength, byteCount));
        report.remove_prefix(pathLength + byteCount);
        files.push_back(std::move(file));
    }
    return files;
}
