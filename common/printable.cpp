// Names from the disk and the command line as they may be shown on a terminal.
#include "common/printable.h"

#include <cstddef>

namespace {

// Bytes a terminal takes for the start of a UTF-8 character of that many bytes, 0 for none.
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool IsContinuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

}  // namespace

std::string PrintableText(std::string_view name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            shown += '?';
            ++i;
            continue;
        }
        if (c < 0x80) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = Utf8SequenceLength(c);
        for (std::size_t k = 1; length != 0 && k < length; ++k)
            if (i + k >= name.size() || !IsContinuation(static_cast<unsigned char>(name[i + k]))) length = 0;
        if (length == 0) {
            // A byte of no character: a terminal in an 8-bit code shows it as a letter.
            shown += static_cast<char>(c);
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            shown += '?';  // U+0080 to U+009F: the C1 controls written in UTF-8
            i += length;
        } else {
            shown.append(name.substr(i, length));
            i += length;
        }
    }
    return shown;
}
