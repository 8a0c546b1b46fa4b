/*
 * Hashes a part's name, optional spec and values as one running FNV-1a digest, and turns the
 * digest into fixed-width hexadecimal text and back. Pieces are mixed in sequence, which gives the
 * same hash as the joined line would.
 */
#include "part_check.h"

#include <charconv>

#include "hex.h"

namespace sudoku::counting {

namespace {

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;

std::uint64_t mix(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        // Where char is signed, a byte above 127 would otherwise be sign-extended and change the
        // upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= FNV_PRIME;
    }
    return hash;
}

}  // namespace

std::uint64_t part_check(std::string_view name, const std::int32_t* cells, std::int32_t count,
                         std::string_view spec) {
    std::uint64_t hash = mix(FNV_OFFSET, name);
    if (!spec.empty()) {
        hash = mix(mix(hash, " @"), spec);
    }
    // Holds the blank and the longest 32-bit value, 11 characters with its sign, so to_chars
    // always has room.
    char digits[16];
    for (std::int32_t i = 0; i < count; ++i) {
        digits[0] = ' ';
        const char* const end = std::to_chars(digits + 1, digits + sizeof digits, cells[i]).ptr;
        hash = mix(hash, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    return hash;
}

std::string part_check_text(std::uint64_t check) {
    return hex_of_word(check, PART_CHECK_DIGITS);
}

std::optional<std::uint64_t> parse_part_check(std::string_view text) {
    // word_of_hex also takes shorter words, so the length is checked here.
    return text.size() == PART_CHECK_DIGITS ? word_of_hex(text) : std::nullopt;
}

}  // namespace sudoku::counting
