// The main screen's fixed frame, and the two title texts that are kept scrambled in the program.
#include "screen/main_screen.h"

#include <array>
#include <cstdint>

namespace {

// The scrambler: a linear congruential generator restarted from the seed for every text.
constexpr std::uint32_t ScrambleSeed = 0x1998C0DE;
constexpr std::uint16_t ScrambleRange = 1000;
constexpr std::uint8_t ScrambleKey = 0x5A;
constexpr std::uint32_t GeneratorMultiplier = 134775813;

constexpr std::array<std::uint8_t, 11> StoredProductName = {0x62, 0xEC, 0xC3, 0x93, 0xEB, 0xFC,
                                                            0x6E, 0xD2, 0x8E, 0xF0, 0xF0};
constexpr std::array<std::uint8_t, 23> StoredCreditText = {0x1C, 0x9D, 0x0E, 0x47, 0x8C, 0xF0, 0xB8, 0x0D,
                                                           0x8E, 0xFC, 0xF5, 0xC9, 0x73, 0x6D, 0x77, 0x3A,
                                                           0xC7, 0x79, 0xDF, 0x67, 0xA5, 0x59, 0x82};

template <std::size_t N>
std::string_view AsText(const std::array<std::uint8_t, N>& stored) {
    return std::string_view(reinterpret_cast<const char*>(stored.data()), N);
}

}  // namespace

Text<TextLimit> DescrambleText(std::string_view stored) {
    std::uint32_t state = ScrambleSeed;
    Text<TextLimit> plain;
    for (char c : stored) {
        state = state * GeneratorMultiplier + 1;
        const auto draw = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * ScrambleRange) >> 32);
        plain.Append(static_cast<char>(((static_cast<std::uint8_t>(c) ^ ScrambleKey) - draw) & 0xFF));
    }
    return plain;
}

Text<11> ProductName() { return DescrambleText(AsText(StoredProductName)); }

Text<23> CreditText() { return DescrambleText(AsText(StoredCreditText)); }
