// DOS names of host directory entries and DOS wildcard matching: text rules only, no system calls.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/text.h"

// An 8.3 name with its dot: at most 12 characters.
using DosName = Text<12>;

// Name and extension fields of an 8.3 name, blank-padded: the form DOS compares patterns in.
using FieldForm = std::array<char, 11>;

constexpr bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Names with a "\" (which DOS could never reach) or a control byte are kept from DOS altogether.
bool IsVisibleHostName(std::string_view hostName);

// True when the host name, upper-cased, is a valid 8.3 name: one dot at most, 1-8 name characters,
// 1-3 extension characters after a dot, no blank, no leading dot and none of "*+,/:;<=>?[\]|%.
bool IsShortName(std::string_view hostName);

// FNV-1a, 32 bits, over the bytes of the whole host name: the same in every run and every process.
constexpr std::uint32_t FnvOffsetBasis = 2166136261u;
constexpr std::uint32_t FnvPrime = 16777619u;
std::uint32_t NameHash(std::string_view hostName);
// The same over the bytes upper-cased, going on from a given hash: for tables looked up without regard
// to case.
std::uint32_t FoldedNameHash(std::string_view text, std::uint32_t hash = FnvOffsetBasis);

// How many hash values an alias can show: 3 base-36 digits.
constexpr std::uint32_t AliasDigits = 3;
constexpr std::uint32_t AliasValues = 36 * 36 * 36;
// The widest tail: "~" and 7 digits fill the name field, and 36^7 values hold every 32-bit hash value.
constexpr std::uint32_t AliasMostDigits = 7;

// "SUPE~K7Q.GB" for "Super Mario Land (World).gb": up to 4 characters of the name, "~", the hash value
// in 3 base-36 digits, and up to 3 characters of the last extension; only A-Z, 0-9, "_" and "-" are
// kept, upper-cased.
// Among 300 names of one prefix two take one hash value with a chance of about 0.62 (see the clash
// handling in listing.cpp, where the later name takes the next value).
// A wider tail (4 to 7 digits, the prefix one character shorter for each) serves the names that find the
// values of 3 digits taken: "SUP~AK7Q.GB"; the value is the hash value modulo 36 to the digits.
DosName AliasName(std::string_view hostName, std::uint32_t hashValue, std::uint32_t digits = AliasDigits);

bool HasWildcards(std::string_view component);
// A pattern's last component in field form: "*" fills the rest of its field with "?", and whatever
// follows it in that field is dropped; letters are upper-cased.
FieldForm PatternFields(std::string_view pattern);
// A DOS name (8.3 or alias) in field form.
FieldForm NameFields(std::string_view dosName);
// "?" matches any character, the blank padding included; everything else must be equal, without
// regard to case.
bool FieldsMatch(const FieldForm& pattern, const FieldForm& name);
