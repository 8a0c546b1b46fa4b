/*
 * Turns one part of a split into a line of text and back, together with the optional text after
 * the @ that tells the engine how to count it. Writing appends to the caller's string; reading
 * goes from left to right, name, then spec, then cells, and gives up at the first thing out of
 * place. The readers take only the exact form, so spec_text and parse_part_spec undo each other
 * for a valid spec. The name in a parsed line is a view into the caller's text, which must outlive
 * it.
 */
#include "part_line.h"

#include <charconv>

#include "layout.h"

namespace sudoku::format {

// Leaves the spec at its empty default, so the line has no @ word. The board must hold 81 values,
// as the overload reads that many whatever the board's size.
void append_part_line(std::string& out, std::string_view name, const SudokuBoard& part) {
    append_part_line(out, name, part.cells.get());
}

namespace {

constexpr std::string_view SPEC_ENGINE = "band:";

// A decimal of 1 to 9 digits without a sign or a leading zero.
std::optional<std::int32_t> spec_number(std::string_view text) {
    // Nine digits at most keep the value below 2^31, so it cannot overflow. "0" passes but "07"
    // does not, which leaves each number a single spelling.
    if (text.empty() || text.size() > 9 || text.front() < '0' || text.front() > '9' ||
        (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string spec_text(const PartSpec& spec) {
    std::string text =
        std::string(SPEC_ENGINE) + std::to_string(spec.version) + ':' + std::to_string(spec.layout);
    if (spec.is_shard()) {
        text += ':';
        text += std::to_string(spec.shard);
        text += '/';
        text += std::to_string(spec.shards);
    }
    return text;
}

std::optional<PartSpec> parse_part_spec(std::string_view text) {
    if (text.substr(0, SPEC_ENGINE.size()) != SPEC_ENGINE) {
        return std::nullopt;
    }
    text.remove_prefix(SPEC_ENGINE.size());
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> version = spec_number(text.substr(0, colon));
    text.remove_prefix(colon + 1);
    const std::size_t shard_colon = text.find(':');
    // Without a second colon the position is npos and substr takes all that is left as the layout.
    // From "band:1:3:0/4" the version is 1, the rest "3:0/4" gives layout 3, and "0/4" is left for
    // the shard.
    const std::optional<std::int32_t> layout = spec_number(text.substr(0, shard_colon));
    if (!version || !layout || *version < 1 || *layout >= counting::LAYOUTS) {
        return std::nullopt;
    }
    PartSpec spec{*version, *layout};
    if (shard_colon == std::string_view::npos) {
        return spec;
    }
    text.remove_prefix(shard_colon + 1);
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> shard = spec_number(text.substr(0, slash));
    const std::optional<std::int32_t> shards = spec_number(text.substr(slash + 1));
    if (!shard || !shards || *shards < 2 || *shards > SHARDS_AT_MOST || *shard >= *shards) {
        return std::nullopt;
    }
    spec.shard = *shard;
    spec.shards = *shards;
    return spec;
}

void append_part_line(std::string& out, std::string_view name, const std::int32_t* cells,
                      std::string_view spec) {
    out += name;
    if (!spec.empty()) {
        out += " @";
        out += spec;
    }
    const std::int32_t count = static_cast<std::int32_t>(PART_LINE_CELLS);
    const std::size_t start = out.size();
    // Makes room for the longest case first, 4 * 81 + 1 = 325 bytes, so that the loop can write
    // through a raw pointer. Values of 0 to 9 fill only 163 of them, and the last resize cuts off
    // the rest.
    out.resize(start + 4 * static_cast<std::size_t>(count) + 1);  // " 16" at most a cell
    char* next = out.data() + start;
    char* const end = out.data() + out.size();
    for (std::int32_t i = 0; i < count; ++i) {
        *next++ = ' ';
        next = std::to_chars(next, end, cells[i]).ptr;
    }
    *next++ = '\n';
    out.resize(static_cast<std::size_t>(next - out.data()));
}

std::optional<PartLine> parse_part_line(std::string_view line) {
    PartLine part;
    const std::size_t blank = line.find(' ');
    part.name = line.substr(0, blank);
    if (part.name.empty() || blank == std::string_view::npos) {
        return std::nullopt;
    }
    line.remove_prefix(blank);
    if (line.starts_with(" @")) {
        const std::size_t end = line.find(' ', 1);
        // The search starts at 1 to pass over the blank before the @. In " @band:1:0 5 ..." it
        // finds 10, and 8 characters from position 2 are the spec. With no further blank the spec
        // takes the rest, and the empty remainder then fails the length check.
        part.spec = parse_part_spec(line.substr(2, end == std::string_view::npos ? end : end - 2));
        if (!part.spec) {
            return std::nullopt;
        }
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    // Exactly 162 bytes, a blank and a digit for each cell, so the fixed offsets below stay within
    // the line and nothing can follow the last cell.
    if (line.size() != 2 * PART_LINE_CELLS) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < PART_LINE_CELLS; ++i) {
        const char blank_before = line[2 * i];
        const char digit = line[2 * i + 1];
        if (blank_before != ' ' || digit < '0' || digit > '9') {
            return std::nullopt;
        }
        part.cells[i] = digit - '0';
    }
    return part;
}

std::string_view part_line_name(std::string_view line) {
    return line.substr(0, line.find(' '));
}

}  // namespace sudoku::format
