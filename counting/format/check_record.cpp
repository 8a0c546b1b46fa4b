/*
 * Writes a check record as lines of text and reads such text back, refusing it whole at the first
 * departure from the layout. The text is a fixed head, then id, seed and steps, then one line per
 * part, then "end". The reader pulls lines in that same order, and a missing line or bad value
 * travels on as an empty optional until a check turns it into a refusal.
 */
#include "check_record.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace sudoku::format {

namespace {

constexpr std::string_view HEAD = "sudoku-checks 1";

// The lines of a text, each without its line end; the last must end too.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next() {
        const std::size_t end = text_.find('\n');
        // An unfinished last piece stays in text_, so at_end() is still false after this.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view line = text_.substr(0, end);
        text_.remove_prefix(end + 1);
        return line;
    }
    bool at_end() const { return text_.empty(); }

private:
    std::string_view text_;
};

// The VALUE of a line "KEY VALUE".
std::optional<std::string_view> value_of(std::optional<std::string_view> line,
                                         std::string_view key) {
    // The space must follow the key directly, so "idx 7" does not match "id". "id " passes with an
    // empty value, which callers must refuse.
    if (!line || !line->starts_with(key) || line->size() <= key.size() ||
        (*line)[key.size()] != ' ') {
        return std::nullopt;
    }
    return line->substr(key.size() + 1);
}

template <class T>
std::optional<T> number_of(std::optional<std::string_view> text) {
    T value{};
    // "0" is accepted but "007" is not.
    if (!text || text->empty() || (text->size() > 1 && text->front() == '0')) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // "12x" stops early at the x, and a number too large for T sets error; both are refused.
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string check_record_text(const CheckRecord& record) {
    std::string text(HEAD);
    text += "\nid " + record.id + "\nseed " + std::to_string(record.seed) + "\nsteps " +
            std::to_string(record.steps) + '\n';
    for (const CheckRecordPart& part : record.parts) {
        text += "check ";
        append_part_line(text, part.name, part.cells.data(), spec_text(part.spec));
    }
    text += "end\n";
    return text;
}

std::optional<CheckRecord> parse_check_record(std::string_view text) {
    Lines lines(text);
    const std::optional<std::string_view> head = lines.next();
    if (!head || *head != HEAD) {
        return std::nullopt;
    }
    CheckRecord record;
    // Each next() uses up a line, so the order of these three statements is the order the text
    // must have.
    const std::optional<std::string_view> id = value_of(lines.next(), "id");
    const std::optional<std::uint64_t> seed =
        number_of<std::uint64_t>(value_of(lines.next(), "seed"));
    const std::optional<std::int64_t> steps =
        number_of<std::int64_t>(value_of(lines.next(), "steps"));
    if (!id || id->empty() || id->find(' ') != std::string_view::npos || !seed || !steps ||
        *steps <= 0) {
        return std::nullopt;
    }
    record.id = std::string(*id);
    record.seed = *seed;
    record.steps = *steps;
    std::set<std::string_view> names;
    for (;;) {
        const std::optional<std::string_view> line = lines.next();
        // Text cut off before "end" is refused, even if every part so far was good.
        if (!line) {
            return std::nullopt;
        }
        if (*line == "end") {
            break;
        }
        const std::optional<std::string_view> words = value_of(line, "check");
        const std::optional<PartLine> part = words ? parse_part_line(*words) : std::nullopt;
        // The size is tested before the push, so exactly CHECK_PARTS_AT_MOST parts are accepted
        // and one more is refused.
        if (!part || !part->spec || !names.insert(part->name).second ||
            record.parts.size() == CHECK_PARTS_AT_MOST) {
            return std::nullopt;
        }
        record.parts.push_back({std::string(part->name), *part->spec, part->cells});
    }
    // Nothing may follow the "end" line, not even a blank one.
    if (!lines.at_end()) {
        return std::nullopt;
    }
    return record;
}

}  // namespace sudoku::format
