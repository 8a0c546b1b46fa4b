/*
 * Converts between binary values and lower-case hexadecimal text, four bits to a digit, with
 * word_of_hex reading the form that hex_of_word writes.
 */
#include "hex.h"

namespace sudoku::counting {

namespace {

constexpr char DIGITS[] = "0123456789abcdef";

}  // namespace

std::string hex_of_bytes(const unsigned char* bytes, std::size_t size) {
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 15];
    }
    return text;
}

std::string hex_of_word(std::uint64_t value, std::size_t digits) {
    std::string text(digits, '0');
    // Fills from the last digit back and drops what does not fit: 0x1a2 gives "01a2" in 4 digits
    // but "a2" in 2.
    for (std::size_t i = digits; i-- > 0; value >>= 4) {
        text[i] = DIGITS[value & 15];
    }
    return text;
}

std::optional<std::uint64_t> word_of_hex(std::string_view text) {
    // A 17th digit would push the first one out of the 64 bits.
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f')) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return value;
}

}  // namespace sudoku::counting
