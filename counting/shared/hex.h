// Lower-case hexadecimal, the one form of the suite's digests and checks:
// bytes written two digits each, a 64-bit word written and read back.
#ifndef SUDOKU_HEX_H
#define SUDOKU_HEX_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sudoku::counting {

std::string hex_of_bytes(const unsigned char* bytes, std::size_t size);
// `value` in `digits` digits, the most significant first.
std::string hex_of_word(std::uint64_t value, std::size_t digits);
// The word of 1 to 16 lower-case digits; nothing for anything else.
std::optional<std::uint64_t> word_of_hex(std::string_view text);

}  // namespace sudoku::counting

#endif  // SUDOKU_HEX_H
