/*
 * Builds a part's file name and reads the number back out of it; both take the padding width from
 * the number of parts, so both have to be given the same one.
 */
#include "part_name.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace sudoku::format {

namespace {

constexpr std::string_view PREFIX = "part-";
constexpr std::string_view SUFFIX = ".txt";

std::size_t width_of(std::int64_t parts) {
    std::size_t width = 1;
    for (; parts >= 10; parts /= 10) {
        width += 1;
    }
    return width;
}

}  // namespace

std::string part_name(std::int64_t part, std::int64_t parts) {
    const std::string digits = std::to_string(part);
    const std::size_t width = width_of(parts);
    std::string name(PREFIX);
    // Part 42 of 1144 gets 4 - 2 = 2 zeros. The minimum keeps the unsigned difference from
    // wrapping when the number is wider than that of parts.
    name.append(width - std::min(width, digits.size()), '0');
    name += digits;
    name += SUFFIX;
    return name;
}

std::int64_t part_number(std::string_view name, std::int64_t parts) {
    const std::size_t width = width_of(parts);
    // The exact length leaves just width characters in the middle, so part-42.txt is refused among
    // 1144.
    if (name.size() != PREFIX.size() + width + SUFFIX.size() || !name.starts_with(PREFIX) ||
        !name.ends_with(SUFFIX)) {
        return 0;
    }
    const std::string_view digits = name.substr(PREFIX.size(), width);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    std::int64_t n = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), n).ec != std::errc{}) {
        return 0;
    }
    return n >= 1 && n <= parts ? n : 0;
}

}  // namespace sudoku::format
