/*
 * Writes and reads the tab-separated result line of a board, and bounds how large such a line and
 * a whole results file can grow. A result is either a count or a failure text, and result_count
 * and result_failure tell the two apart after the line has been split. Parsed fields are views
 * into the line given, so they last only as long as its text.
 */
#include "result_line.h"

#include "uint128.h"

#include <array>
#include <cstdint>

#include "part_name.h"
#include "program.h"

namespace sudoku::format {

namespace {

constexpr std::string_view FAILED_PREFIX = "FAILED status ";
constexpr std::size_t FIELDS_AT_MOST = 5;
// The longest result: 2^128 - 1 in decimal ("FAILED status 2147483647" is
// shorter); an id of 64 hexadecimal digits; a check of 16.
constexpr std::uint64_t RESULT_BYTES_AT_MOST = 39;
constexpr std::uint64_t ID_BYTES = 64;
constexpr std::uint64_t CHECK_BYTES = 16;

}  // namespace

std::uint64_t result_line_bytes_at_most(std::int64_t parts) {
    const std::uint64_t name = part_name(parts, parts).size();
    return name + RESULT_BYTES_AT_MOST + ID_BYTES + CHECK_BYTES + RESULT_HOST_BYTES_AT_MOST +
           FIELDS_AT_MOST;
}

std::uint64_t results_bytes_at_most(std::int64_t parts) {
    return static_cast<std::uint64_t>(parts) * result_line_bytes_at_most(parts) *
               RESULTS_TRIES_AT_MOST +
           RESULTS_SLACK_BYTES;
}

void append_result_line(std::string& out, const ResultLine& line) {
    out += line.name;
    out += '\t';
    out += line.result;
    // An empty field goes together with its tab, so a line can be read back only when all three of
    // these fields are set or none is.
    for (const std::string_view field : {line.id, line.check, line.host}) {
        if (!field.empty()) {
            out += '\t';
            out += field;
        }
    }
    out += '\n';
}

std::string failed_result(int status) {
    // (Appended: a literal in front of a temporary string draws a false
    // -Wrestrict from GCC 12 in the i686 cross build.)
    std::string result(FAILED_PREFIX);
    result += std::to_string(status);
    return result;
}

std::optional<ResultLine> parse_result_line(std::string_view line) {
    std::array<std::string_view, FIELDS_AT_MOST> field;
    std::size_t fields = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // Checked before the store, so a sixth field ends the parse rather than running past the
        // array. A tab at the end of the line opens an empty field, which is refused as well.
        if (fields == field.size()) {
            return std::nullopt;
        }
        field[fields] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (field[fields].empty()) {
            return std::nullopt;
        }
        fields += 1;
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields != 2 && fields != FIELDS_AT_MOST) {
        return std::nullopt;
    }
    // With two fields the last three are still default views, empty, which is how ResultLine marks
    // a field as left out.
    return ResultLine{field[0], field[1], field[2], field[3], field[4]};
}

std::optional<counting::UInt128> result_count(std::string_view result) {
    return counting::parse_decimal(result);
}

std::optional<std::int32_t> result_failure(std::string_view result) {
    if (result.substr(0, FAILED_PREFIX.size()) != FAILED_PREFIX) {
        return std::nullopt;
    }
    // The upper bound passed here is what lets the cast below narrow to 32 bits without loss.
    const std::optional<std::int64_t> status =
        counting::parse_number(result.substr(FAILED_PREFIX.size()), 0, INT32_MAX);
    if (!status) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*status);
}

}  // namespace sudoku::format
