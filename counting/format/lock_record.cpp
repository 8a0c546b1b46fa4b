// The lock file's text: see lock_record.h.
#include "lock_record.h"

#include <charconv>

namespace sudoku::format {

namespace {

// The value of the line "KEY VALUE" at `pos`, which moves past it; nothing
// when the line is not that key's or has no line end.
std::optional<std::string_view> take_line(std::string_view text, std::size_t& pos,
                                          std::string_view key) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view line = text.substr(pos, end - pos);
    // The position moves as soon as a line end is found, even if the key then turns out wrong, so
    // a caller must stop at a failure and cannot try another key on the same line.
    pos = end + 1;
    // "pid " with nothing after the blank passes here with an empty value; the callers refuse it.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(key.size() + 1);
}

std::optional<std::int64_t> take_number(std::string_view text, std::size_t& pos,
                                        std::string_view key) {
    const std::optional<std::string_view> value = take_line(text, pos, key);
    std::int64_t n = 0;
    // from_chars would read "-0" as 0, so a sign is refused before it is called.
    if (!value || value->empty() || (*value)[0] == '-' || (*value)[0] == '+') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), n);
    if (error != std::errc() || end != value->data() + value->size()) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

// The host is written unchecked; an empty one, or one with a blank or a line end, makes text that
// parse_lock_record refuses.
std::string lock_record_text(const LockRecord& record) {
    return "start " + std::to_string(record.start) + "\npid " + std::to_string(record.pid) +
           "\nhost " + record.host + "\ncounted " + std::to_string(record.counted) + "\n";
}

std::optional<LockRecord> parse_lock_record(std::string_view text) {
    std::size_t pos = 0;
    LockRecord record;
    // Each line is read only if the previous one was good, so `counted` being set means all four
    // are.
    const std::optional<std::int64_t> start = take_number(text, pos, "start");
    const std::optional<std::int64_t> pid = start ? take_number(text, pos, "pid") : std::nullopt;
    const std::optional<std::string_view> host = pid ? take_line(text, pos, "host") : std::nullopt;
    const std::optional<std::int64_t> counted =
        host ? take_number(text, pos, "counted") : std::nullopt;
    // The position must have reached the end of the text, so nothing may follow the fourth line.
    if (!counted || pos != text.size() || host->empty() ||
        host->find_first_of(" \t") != std::string_view::npos) {
        return std::nullopt;
    }
    record.start = *start;
    record.pid = *pid;
    // The host is copied because the view points into the caller's text.
    record.host = std::string(*host);
    record.counted = *counted;
    return record;
}

}  // namespace sudoku::format
