// Counts past 2^64: the empty board has 6,670,903,752,021,072,936,960
// completions. A portable unsigned 128-bit number of two uint64_t, since
// i686 has no __int128 and -Wpedantic warns on it: what the engine and the
// totals need of it, every sum and product checked for overflow.
#ifndef SUDOKU_UINT128_H
#define SUDOKU_UINT128_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sudoku::counting {

struct UInt128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    constexpr UInt128() = default;
    // A count widens to it silently, as integers do.
    // cppcheck-suppress noExplicitConstructor
    constexpr UInt128(std::uint64_t value) : low(value) {}  // NOLINT(google-explicit-constructor)
    constexpr UInt128(std::uint64_t high_part, std::uint64_t low_part)
        : high(high_part), low(low_part) {}

    friend constexpr bool operator==(const UInt128&, const UInt128&) = default;
    friend constexpr bool operator<(const UInt128& a, const UInt128& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    // Whether it fits an int64_t (the plain search's counts).
    constexpr bool fits_int64() const { return high == 0 && low <= INT64_MAX; }
};

// a + b, or nothing when the sum passes 2^128 - 1.
constexpr std::optional<UInt128> add(UInt128 a, UInt128 b) {
    UInt128 sum(a.high + b.high, a.low + b.low);
    const std::uint64_t carry = sum.low < a.low ? 1 : 0;
    if (sum.high < a.high || sum.high + carry < sum.high) {
        return std::nullopt;
    }
    sum.high += carry;
    return sum;
}

// The full product of two 64-bit numbers, by 32-bit halves.
constexpr UInt128 multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xffffffffU, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xffffffffU, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffU) + (p10 & 0xffffffffU);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffU)};
}

// a * b, or nothing past 2^128 - 1.
constexpr std::optional<UInt128> multiply(UInt128 a, std::uint64_t b) {
    const UInt128 low = multiply(a.low, b);
    const UInt128 high = multiply(a.high, b);
    if (high.high != 0) {
        return std::nullopt;
    }
    return add(low, UInt128(high.low, 0));
}

// The nearest double (for a figure told, never for a count kept).
constexpr double to_double(UInt128 value) {
    return static_cast<double>(value.high) * 18446744073709551616.0 +
           static_cast<double>(value.low);
}

// Decimal digits, with no sign and no leading zero.
std::string to_decimal(UInt128 value);

// A whole decimal number, digits only (leading zeros allowed), at most
// 2^128 - 1; nothing for anything else.
std::optional<UInt128> parse_decimal(std::string_view text);

}  // namespace sudoku::counting

#endif  // SUDOKU_UINT128_H
