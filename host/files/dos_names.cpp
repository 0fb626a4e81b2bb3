// DOS names of host entries, their hashed aliases, and DOS wildcard matching.
#include "host/files/dos_names.h"

#include <array>
#include <string_view>

namespace {

constexpr std::size_t NameFieldWidth = 8;
constexpr std::size_t ExtensionFieldWidth = 3;
constexpr std::uint32_t AliasBase = 36;
constexpr std::size_t AliasNameWidth = 8;  // the name field: prefix, "~" and digits
constexpr std::uint8_t FirstPrintable = 0x20;
constexpr std::uint8_t DeleteByte = 0x7F;

bool IsControlByte(char c) {
    const auto byte = static_cast<std::uint8_t>(c);
    return byte < FirstPrintable || byte == DeleteByte;
}

// "%" as well, although DOS allows it: the name goes into the launch batch file, where "%1" would be
// replaced by a parameter and launch another file. A table made once from the list, as every name of
// every listing passes through here.
constexpr auto ForbiddenInShortName = [] {
    std::array<bool, 256> forbidden{};
    for (char c : std::string_view(" \"*+,/:;<=>?[\\]|%"))
        forbidden[static_cast<std::uint8_t>(c)] = true;
    return forbidden;
}();

bool IsForbiddenInShortName(char c) {
    return ForbiddenInShortName[static_cast<std::uint8_t>(c)] || IsControlByte(c);
}

bool IsAliasCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

char AliasDigit(std::uint32_t value) {
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

void FillField(std::string_view source, char* field, std::size_t width) {
    std::size_t used = 0;
    for (char c : source) {
        if (used == width) break;
        if (c == '*') {
            while (used < width)
                field[used++] = '?';
            break;
        }
        field[used++] = UpperCase(c);
    }
}

}  // namespace

bool IsVisibleHostName(std::string_view hostName) {
    for (char c : hostName) {
        if (c == '\\' || IsControlByte(c)) return false;
    }
    return !hostName.empty();
}

bool IsShortName(std::string_view hostName) {
    const std::size_t dot = hostName.find('.');
    const std::string_view name = hostName.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
    if (name.empty() || name.size() > NameFieldWidth) return false;
    // "TETRIS." would have the same fields as "TETRIS": a dot needs an extension behind it.
    if (dot != std::string_view::npos && (extension.empty() || extension.size() > ExtensionFieldWidth)) {
        return false;
    }
    if (extension.find('.') != std::string_view::npos) return false;
    for (char c : hostName) {
        if (c != '.' && IsForbiddenInShortName(c)) return false;
    }
    return true;
}

std::uint32_t NameHash(std::string_view hostName) {
    std::uint32_t hash = FnvOffsetBasis;
    for (char c : hostName) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= FnvPrime;
    }
    return hash;
}

std::uint32_t FoldedNameHash(std::string_view text, std::uint32_t hash) {
    for (char c : text) {
        hash ^= static_cast<std::uint8_t>(UpperCase(c));
        hash *= FnvPrime;
    }
    return hash;
}

DosName AliasName(std::string_view hostName, std::uint32_t hashValue, std::uint32_t digits) {
    if (digits < AliasDigits) digits = AliasDigits;
    if (digits > AliasMostDigits) digits = AliasMostDigits;
    const std::size_t prefixLength = AliasNameWidth - 1 - digits;
    // A leading dot starts a hidden name, not an extension: ".tetris" has no extension.
    std::size_t dot = hostName.rfind('.');
    if (dot == 0) dot = std::string_view::npos;
    const std::string_view name = hostName.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);

    DosName alias;
    for (char c : name) {
        if (alias.Length() == prefixLength) break;
        const char upper = UpperCase(c);
        if (IsAliasCharacter(upper)) alias.Append(upper);
    }
    alias.Append('~');
    // The digits of the value in base 36, the last first; a value of 32 bits fills 7 digits at most.
    std::array<char, AliasMostDigits> shown{};
    std::uint32_t value = hashValue;
    for (std::uint32_t digit = digits; digit > 0; --digit) {
        shown[digit - 1] = AliasDigit(value % AliasBase);
        value /= AliasBase;
    }
    for (std::uint32_t digit = 0; digit < digits; ++digit)
        alias.Append(shown[digit]);
    Text<ExtensionFieldWidth> kept;
    for (char c : extension) {
        if (kept.Length() == ExtensionFieldWidth) break;
        const char upper = UpperCase(c);
        if (IsAliasCharacter(upper)) kept.Append(upper);
    }
    if (!kept.Empty()) {
        alias.Append('.');
        alias.Append(kept);
    }
    return alias;
}

bool HasWildcards(std::string_view component) {
    return component.find_first_of("*?") != std::string_view::npos;
}

FieldForm PatternFields(std::string_view pattern) {
    FieldForm fields;
    fields.fill(' ');
    const std::size_t dot = pattern.find('.');
    FillField(pattern.substr(0, dot), fields.data(), NameFieldWidth);
    if (dot != std::string_view::npos) {
        std::string_view extension = pattern.substr(dot + 1);
        extension = extension.substr(0, extension.find('.'));
        FillField(extension, fields.data() + NameFieldWidth, ExtensionFieldWidth);
    }
    return fields;
}

FieldForm NameFields(std::string_view dosName) {
    FieldForm fields;
    fields.fill(' ');
    const std::size_t dot = dosName.find('.');
    const std::string_view name = dosName.substr(0, dot);
    for (std::size_t i = 0; i < name.size() && i < NameFieldWidth; ++i)
        fields[i] = UpperCase(name[i]);
    if (dot != std::string_view::npos) {
        const std::string_view extension = dosName.substr(dot + 1);
        for (std::size_t i = 0; i < extension.size() && i < ExtensionFieldWidth; ++i) {
            fields[NameFieldWidth + i] = UpperCase(extension[i]);
        }
    }
    return fields;
}

bool FieldsMatch(const FieldForm& pattern, const FieldForm& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && UpperCase(pattern[i]) != UpperCase(name[i])) return false;
    }
    return true;
}
