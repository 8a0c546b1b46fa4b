/*
 * Writes the record of a finished run as lines of text and reads it back. The reader first cuts
 * the text into lines, then relies on a fixed order: seven lines at known places, any number of
 * program lines, and "end". It checks the form of the fixed lines before it converts their
 * numbers, and fills the record only after both have passed. The result holds its own copies of
 * the strings, so the text may go afterwards.
 */
#include "total_record.h"

#include <charconv>

namespace sudoku::format {

namespace {

constexpr std::string_view HEAD = "sudoku-total 1";

// The words of a line, split at single blanks.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        // With no blank left, the count is far larger than the rest of the line and substr cuts it
        // to what is there. Two blanks in a row give an empty word, and an empty line gives one
        // empty word, so the result always has a first element.
        words.push_back(line.substr(start, blank - start));
        if (blank == std::string_view::npos) {
            return words;
        }
        start = blank + 1;
    }
}

std::optional<std::int64_t> count_of(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a minus sign, so negative values are turned away here; a number too large
    // for 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string total_record_text(const TotalRecord& record) {
    std::string text(HEAD);
    text += "\nid " + record.id + "\ntotal " + counting::to_decimal(record.total) + "\nby " +
            (record.by_estimate ? "estimate" : "jobs") + "\nhosts";
    // Each host brings its own blank in front, so a record without hosts has the bare word
    // "hosts", which the reader accepts.
    for (const std::string& host : record.hosts) {
        text += ' ' + host;
    }
    text += "\nchecks " + std::to_string(record.checks) + ' ' +
            counting::to_decimal(record.checks_low) + ' ' +
            counting::to_decimal(record.checks_high) + "\nverified " +
            std::to_string(record.verified) + '\n';
    for (const TotalProgram& program : record.programs) {
        // The path comes last because it may hold blanks, while the name and the digest may not.
        text += "program " + program.name + ' ' + program.digest + ' ' + program.path + '\n';
    }
    text += "end\n";
    return text;
}

std::optional<TotalRecord> parse_total_record(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return std::nullopt;  // cut short
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Eight lines are the least: the head, six fixed lines and "end". This check makes the indexes
    // 1 to 6 below valid.
    if (lines.size() < 8 || lines[0] != HEAD || lines.back() != "end") {
        return std::nullopt;
    }
    TotalRecord record;
    const std::vector<std::string_view> id = words_of(lines[1]);
    const std::vector<std::string_view> total = words_of(lines[2]);
    const std::vector<std::string_view> by = words_of(lines[3]);
    const std::vector<std::string_view> hosts = words_of(lines[4]);
    const std::vector<std::string_view> checks = words_of(lines[5]);
    const std::vector<std::string_view> verified = words_of(lines[6]);
    // The exact word counts also refuse doubled or trailing blanks, which would add empty words.
    // Only the hosts line may have any number of words, so its empty ones are looked for further
    // down.
    if (id.size() != 2 || id[0] != "id" || id[1].empty() || total.size() != 2 ||
        total[0] != "total" || by.size() != 2 || by[0] != "by" ||
        (by[1] != "jobs" && by[1] != "estimate") || hosts[0] != "hosts" || checks.size() != 4 ||
        checks[0] != "checks" || verified.size() != 2 || verified[0] != "verified") {
        return std::nullopt;
    }
    const std::optional<counting::UInt128> sum = counting::parse_decimal(total[1]);
    const std::optional<std::int64_t> check_count = count_of(checks[1]);
    const std::optional<counting::UInt128> low = counting::parse_decimal(checks[2]);
    const std::optional<counting::UInt128> high = counting::parse_decimal(checks[3]);
    const std::optional<std::int64_t> recounted = count_of(verified[1]);
    if (!sum || !check_count || !low || !high || !recounted) {
        return std::nullopt;
    }
    record.id = std::string(id[1]);
    record.total = *sum;
    record.by_estimate = by[1] == "estimate";
    for (std::size_t i = 1; i < hosts.size(); ++i) {
        if (hosts[i].empty()) {
            return std::nullopt;
        }
        record.hosts.emplace_back(hosts[i]);
    }
    record.checks = *check_count;
    record.checks_low = *low;
    record.checks_high = *high;
    record.verified = *recounted;
    // Runs from the line after "verified" to the one before "end"; with just eight lines it does
    // nothing.
    for (std::size_t i = 7; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.starts_with("program ")) {
            return std::nullopt;
        }
        line.remove_prefix(8);
        const std::size_t a = line.find(' ');
        // Only the first two blanks divide the line, and the rest is the path, blanks included. "x
        // 12ab /opt/my bin" has them at 1 and 6, giving "x", "12ab" and "/opt/my bin". The test
        // below refuses a missing blank and an empty name, digest or path.
        const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
        if (b == std::string_view::npos || a == 0 || b == a + 1 || b + 1 >= line.size()) {
            return std::nullopt;
        }
        record.programs.push_back({std::string(line.substr(0, a)),
                                   std::string(line.substr(a + 1, b - a - 1)),
                                   std::string(line.substr(b + 1))});
    }
    return record;
}

}  // namespace sudoku::format
