/*
 * Converts a UInt128 to and from decimal text one digit at a time, to_decimal by dividing by 10
 * until nothing is left, parse_decimal by multiplying by 10 and adding.
 */
#include "uint128.h"

#include <algorithm>

namespace sudoku::counting {

std::string to_decimal(UInt128 value) {
    std::string digits;
    // The body runs at least once, so that 0 gives "0".
    do {
        // Long division by 10 in two 64-bit steps, 32 bits at a time.
        std::uint64_t remainder = 0;
        std::uint64_t parts[4] = {value.high >> 32, value.high & 0xffffffffU, value.low >> 32,
                                  value.low & 0xffffffffU};
        for (std::uint64_t& part : parts) {
            // remainder is at most 9, so current stays below 10 * 2^32 and each quotient fits in
            // 32 bits.
            const std::uint64_t current = (remainder << 32) | part;
            part = current / 10;
            remainder = current % 10;
        }
        value = UInt128((parts[0] << 32) | parts[1], (parts[2] << 32) | parts[3]);
        digits += static_cast<char>('0' + remainder);
    } while (value.high != 0 || value.low != 0);
    // The digits came out lowest first: 42 stands as "24" before this.
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::optional<UInt128> parse_decimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    UInt128 value;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Either step can pass 2^128 - 1; the text is then refused and the value does not wrap.
        const std::optional<UInt128> times_ten = multiply(value, 10);
        const std::optional<UInt128> next =
            times_ten ? add(*times_ten, static_cast<std::uint64_t>(c - '0')) : std::nullopt;
        if (!next) {
            return std::nullopt;
        }
        value = *next;
    }
    return value;
}

}  // namespace sudoku::counting
