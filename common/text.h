// The short texts of the program: a fixed capacity in the type, the length kept beside the characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Longest text any field or global holds.
constexpr std::size_t TextLimit = 255;

// A string of at most N single-byte (code page 437) characters. Storing a longer value cuts it to N, so
// a text can never overrun its field. Bytes 0x00 are ordinary characters: a game title keeps its padding.
template <std::size_t N>
class Text {
    static_assert(N >= 1 && N <= TextLimit);

   public:
    static constexpr std::size_t Capacity = N;

    constexpr Text() = default;
    constexpr Text(std::string_view value) { Assign(value); }
    constexpr Text(const char* value) { Assign(std::string_view(value)); }
    template <std::size_t M>
    constexpr Text(const Text<M>& other) {
        Assign(other.View());
    }

    constexpr void Assign(std::string_view value) {
        length_ = 0;
        Append(value);
    }
    constexpr void Append(std::string_view value) {
        const std::size_t count = value.size() < N - length_ ? value.size() : N - length_;
        value.copy(chars_.data() + length_, count);
        length_ = static_cast<std::uint8_t>(length_ + count);
    }
    constexpr void Append(char c) {
        if (length_ < N) chars_[length_++] = c;
    }
    template <std::size_t M>
    constexpr void Append(const Text<M>& other) {
        Append(other.View());
    }
    constexpr Text& operator+=(std::string_view value) {
        Append(value);
        return *this;
    }
    template <std::size_t M>
    constexpr Text& operator+=(const Text<M>& other) {
        Append(other.View());
        return *this;
    }
    constexpr Text& operator+=(char c) {
        Append(c);
        return *this;
    }

    constexpr void Clear() { length_ = 0; }
    constexpr std::size_t Length() const { return length_; }
    constexpr bool Empty() const { return length_ == 0; }
    // 0-based, as everywhere in C++; code that counts positions from 1 converts at its use.
    constexpr char operator[](std::size_t i) const { return chars_[i]; }
    constexpr char& operator[](std::size_t i) { return chars_[i]; }
    constexpr std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(chars_[i]); }
    constexpr char Last() const { return length_ == 0 ? '\0' : chars_[length_ - 1]; }
    constexpr std::string_view View() const { return std::string_view(chars_.data(), length_); }
    constexpr const char* Data() const { return chars_.data(); }

    constexpr bool operator==(std::string_view other) const { return View() == other; }
    template <std::size_t M>
    constexpr bool operator==(const Text<M>& other) const {
        return View() == other.View();
    }

   private:
    std::array<char, N> chars_{};
    std::uint8_t length_ = 0;
};

// Joining texts gives the widest text; the receiver cuts it to its own capacity when it is stored.
template <std::size_t N>
constexpr Text<TextLimit> operator+(const Text<N>& left, std::string_view right) {
    Text<TextLimit> joined(left.View());
    joined.Append(right);
    return joined;
}
template <std::size_t N, std::size_t M>
constexpr Text<TextLimit> operator+(const Text<N>& left, const Text<M>& right) {
    return left + right.View();
}
template <std::size_t N>
constexpr Text<TextLimit> operator+(std::string_view left, const Text<N>& right) {
    Text<TextLimit> joined(left);
    joined.Append(right.View());
    return joined;
}

// Only a-z change: accented letters and every other byte stay as they are.
constexpr char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Equal but for the case of a-z, as DOS compares names and keywords.
constexpr bool EqualNoCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    if (left == right) return true;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (UpperCase(left[i]) != UpperCase(right[i])) return false;
    }
    return true;
}

template <std::size_t N>
constexpr Text<N> UpperCase(const Text<N>& text) {
    Text<N> upper;
    for (char c : text.View())
        upper.Append(UpperCase(c));
    return upper;
}

// Text order: unsigned byte codes, first difference decides, a prefix is the smaller; no case folding.
constexpr int CompareTexts(std::string_view left, std::string_view right) {
    const std::size_t common = left.size() < right.size() ? left.size() : right.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto l = static_cast<std::uint8_t>(left[i]);
        const auto r = static_cast<std::uint8_t>(right[i]);
        if (l != r) return l < r ? -1 : 1;
    }
    if (left.size() == right.size()) return 0;
    return left.size() < right.size() ? -1 : 1;
}

// Decimal digits without padding, a "-" before a negative number.
constexpr Text<11> NumberToText(std::int32_t number) {
    // Digits from the magnitude in unsigned arithmetic, so the most negative number has one too.
    std::uint32_t magnitude = number < 0 ? static_cast<std::uint32_t>(0) - static_cast<std::uint32_t>(number)
                                         : static_cast<std::uint32_t>(number);
    std::array<char, 10> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Text<11> text;
    if (number < 0) text.Append('-');
    while (count > 0)
        text.Append(digits[--count]);
    return text;
}
