/*
 * Writes an estimate as lines of "KEY VALUE..." and reads such text back, and turns an estimate
 * into a whole number of seconds. Writing is a single pass that appends the lines in a fixed order
 * and checks nothing. Parsing passes one Reader from helper to helper, and each successful call
 * uses up the next line, so the order of the calls is the order of the lines. The version on the
 * first line decides which later groups of lines are expected. Any failure gives up the whole
 * record, and rules that span several fields are tested once the lines have been read.
 */
#include "estimate_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "part_check.h"

namespace sudoku::format {

namespace {

// The parser takes slots from 1 to this bound, so a parsed record never divides by zero when its
// time is spread over the slots.
constexpr std::int64_t SLOTS_AT_MOST = 1000000;
// A double holds this value exactly and it fits in 64 bits, so casting it is well defined.
constexpr double SECONDS_AT_MOST = 1e12;

// Seventeen significant digits are enough to read any double back unchanged. The longest such text
// has 24 characters, so the buffer also has room for the terminating null.
void append_number(std::string& text, double value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.17g", value);
    text += digits;
}

// The mean comes first, then low and high; take_interval reads them in that same order.
void append_interval(std::string& text, const char* key, const Interval& interval) {
    text += key;
    for (const double value : {interval.mean, interval.low, interval.high}) {
        text += ' ';
        append_number(text, value);
    }
    text += '\n';
}

// Reads the fields of the record one line at a time, each "KEY VALUE...".
class Reader {
public:
    // Only a view is kept, and the lines handed out are views too, so the text must outlive the
    // reader and those results.
    explicit Reader(std::string_view text) : text_(text) {}

    // The next line's words after KEY, or nothing when the line is not
    // KEY's, ends with a blank, or is not whole.
    std::optional<std::string_view> line(std::string_view key) {
        const std::size_t end = text_.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view line = text_.substr(0, end);
        // The key must be followed by a blank or by the end of the line, so a line "stepsize 3" is
        // not taken for "steps", while a bare "end" passes.
        if (!line.starts_with(key) || (line.size() > key.size() && line[key.size()] != ' ') ||
            line.ends_with(' ')) {
            return std::nullopt;
        }
        // The reader moves on only after a match; a refused line stays the next one.
        text_.remove_prefix(end + 1);
        // For a bare key the blank to skip does not exist: "end" has 3 characters and the count
        // would be 4, which remove_prefix does not allow. The minimum leaves an empty view
        // instead.
        line.remove_prefix(std::min(line.size(), key.size() + 1));
        return line;
    }
    bool at_end() const { return text_.empty(); }

private:
    std::string_view text_;
};

// The next blank-separated number of `words`, finite and not negative.
std::optional<double> take_number(std::string_view& words) {
    const std::size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    // The last word has no blank after it and empties `words`, which is how callers tell that
    // nothing is left over. Two blanks in a row give an empty word, refused below.
    words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
    double value = 0;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars also reads "inf" and "nan", hence the test for a finite value. "-0" is not below
    // zero, so only the sign bit refuses it.
    if (word.empty() || error != std::errc() || stop != word.data() + word.size() ||
        !std::isfinite(value) || value < 0 || std::signbit(value)) {
        return std::nullopt;
    }
    return value;
}

// Takes exactly three numbers, each read only if the one before was good. "5 4 6" is mean 5
// between 4 and 6; "5 6 7" is refused because low lies above the mean.
std::optional<Interval> take_interval(Reader& reader, std::string_view key) {
    std::optional<std::string_view> words = reader.line(key);
    if (!words) {
        return std::nullopt;
    }
    const std::optional<double> mean = take_number(*words);
    const std::optional<double> low = mean ? take_number(*words) : std::nullopt;
    const std::optional<double> high = low ? take_number(*words) : std::nullopt;
    if (!high || !words->empty() || !(*low <= *mean && *mean <= *high)) {
        return std::nullopt;
    }
    return Interval{*mean, *low, *high};
}

// Both bounds are inclusive. The test for '-' is needed for "-0", which would otherwise pass as 0
// where `low` is 0. Leading zeros are accepted here, unlike in whole_of.
std::optional<std::int64_t> take_whole(Reader& reader, std::string_view key, std::int64_t low,
                                       std::int64_t high) {
    const std::optional<std::string_view> word = reader.line(key);
    if (!word) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(word->data(), word->data() + word->size(), value);
    if (word->empty() || error != std::errc() || stop != word->data() + word->size() ||
        (*word)[0] == '-' || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

bool is_point(const Interval& interval) {
    return interval.low == interval.mean && interval.high == interval.mean;
}

}  // namespace

// The current version is written whatever version the record was read from, so a record read from
// older text comes out in the newest form.
std::string estimate_text(const EstimateRecord& record) {
    std::string text = "sudoku-estimate ";
    text += std::to_string(ESTIMATE_RECORD_VERSION);
    text += '\n';
    append_interval(text, "completions", record.completions);
    append_interval(text, "steps", record.steps);
    text += "rate ";
    append_number(text, record.steps_a_second);
    text += "\nslots ";
    text += std::to_string(record.slots);
    text += "\nexact ";
    text += record.exact ? '1' : '0';
    text += "\ncount ";
    text += record.count ? counting::to_decimal(*record.count) : std::string("-");
    text += "\nengine ";
    text += record.band ? "band" : "plain";
    text += '\n';
    append_interval(text, "time", record.time);
    // Without a seed the middle word is "-", and the parser then takes only 0 parts and 0 steps,
    // so a record without a seed must have both at zero.
    text += "checks " + std::to_string(record.checks.size()) + ' ' +
            (record.check_seed ? std::to_string(*record.check_seed) : std::string("-")) + ' ' +
            std::to_string(record.check_steps) + '\n';
    // The count stands before the part line, so that the parser can cut at the first blank and
    // give the rest to parse_part_line.
    for (const EstimateRecord::Check& check : record.checks) {
        text += "check " + counting::to_decimal(check.count) + ' ';
        append_part_line(text, check.name, check.cells.data(), spec_text(check.spec));
    }
    text += "end\n";
    return text;
}

// Version 2's fields after `exact`: the count, the engine and the time.
bool take_engine_fields(Reader& reader, EstimateRecord& record) {
    const std::optional<std::string_view> count = reader.line("count");
    if (!count) {
        return false;
    }
    // "-" leaves the count unset. Whether that agrees with `exact` is settled at the end of
    // parse_estimate.
    if (*count != "-") {
        record.count = counting::parse_decimal(*count);
        if (!record.count) {
            return false;
        }
    }
    const std::optional<std::string_view> engine = reader.line("engine");
    if (!engine || (*engine != "band" && *engine != "plain")) {
        return false;
    }
    record.band = *engine == "band";
    const std::optional<Interval> time = take_interval(reader, "time");
    if (!time) {
        return false;
    }
    record.time = *time;
    return true;
}

// A whole number of decimal digits, without a sign or a leading zero.
std::optional<std::uint64_t> whole_of(std::string_view word) {
    std::uint64_t value = 0;
    // Each number has just one spelling: "0" passes, "07" and "00" do not. A value too large for
    // 64 bits fails in from_chars.
    if (word.empty() || (word.size() > 1 && word[0] == '0') || word[0] < '0' || word[0] > '9') {
        return std::nullopt;
    }
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || stop != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// Version 3's check parts after the time.
bool take_checks(Reader& reader, EstimateRecord& record) {
    std::optional<std::string_view> head = reader.line("checks");
    if (!head) {
        return false;
    }
    const std::size_t a = head->find(' ');
    // A missing first blank is carried over into `b`, so one test below covers both. For "2 77
    // 500", a is 1 and b is 4, which gives 2 parts, seed 77 and 500 steps.
    const std::size_t b = a == std::string_view::npos ? a : head->find(' ', a + 1);
    if (b == std::string_view::npos || head->find(' ', b + 1) != std::string_view::npos) {
        return false;
    }
    const std::optional<std::uint64_t> parts = whole_of(head->substr(0, a));
    const std::string_view seed = head->substr(a + 1, b - a - 1);
    const std::optional<std::uint64_t> steps = whole_of(head->substr(b + 1));
    // The number of parts is capped before the loop relies on it, and the steps must fit the
    // signed field they are cast to.
    if (!parts || *parts > ESTIMATE_CHECKS_AT_MOST || !steps ||
        *steps > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    if (seed != "-") {
        record.check_seed = whole_of(seed);
        if (!record.check_seed) {
            return false;
        }
    } else if (*parts != 0 || *steps != 0) {
        return false;
    }
    record.check_steps = static_cast<std::int64_t>(*steps);
    for (std::uint64_t i = 0; i < *parts; ++i) {
        const std::optional<std::string_view> words = reader.line("check");
        const std::size_t blank = words ? words->find(' ') : std::string_view::npos;
        if (blank == std::string_view::npos) {
            return false;
        }
        const std::optional<counting::UInt128> count =
            counting::parse_decimal(words->substr(0, blank));
        const std::optional<PartLine> part = parse_part_line(words->substr(blank + 1));
        // Each name is compared with all the earlier ones. The cap of 4096 parts keeps this to
        // about 8.4 million comparisons at worst.
        if (!count || !part || !part->spec ||
            std::any_of(record.checks.begin(), record.checks.end(),
                        [&](const EstimateRecord::Check& c) { return c.name == part->name; })) {
            return false;
        }
        record.checks.push_back({std::string(part->name), *part->spec, part->cells, *count});
    }
    return true;
}

std::optional<EstimateRecord> parse_estimate(std::string_view text) {
    Reader reader(text);
    EstimateRecord record;
    // Each value is read only if the one before it was found, so these declarations must stay in
    // the order of the lines. The first failure leaves all later ones empty, and testing `exact`
    // alone covers the whole chain.
    const std::optional<std::int64_t> version =
        take_whole(reader, "sudoku-estimate", 1, ESTIMATE_RECORD_VERSION);
    const std::optional<Interval> completions =
        version ? take_interval(reader, "completions") : std::nullopt;
    const std::optional<Interval> steps =
        completions ? take_interval(reader, "steps") : std::nullopt;
    std::optional<std::string_view> rate_words = steps ? reader.line("rate") : std::nullopt;
    const std::optional<double> rate = rate_words ? take_number(*rate_words) : std::nullopt;
    // take_number has removed the rate from `rate_words`; anything still there is a surplus word
    // and refuses the record.
    const std::optional<std::int64_t> slots =
        rate && rate_words->empty() ? take_whole(reader, "slots", 1, SLOTS_AT_MOST) : std::nullopt;
    const std::optional<std::int64_t> exact =
        slots ? take_whole(reader, "exact", 0, 1) : std::nullopt;
    // Version 1 skips both groups and version 2 skips the checks; the skipped fields keep their
    // defaults.
    if (!exact || (*version >= 2 && !take_engine_fields(reader, record)) ||
        (*version >= 3 && !take_checks(reader, record))) {
        return std::nullopt;
    }
    const std::optional<std::string_view> end = reader.line("end");
    // take_number lets 0 through, so the rate is tested here, before version 1's time is divided
    // by it.
    if (!end || !end->empty() || !reader.at_end() || !(*rate > 0)) {
        return std::nullopt;
    }
    record.completions = *completions;
    record.steps = *steps;
    record.steps_a_second = *rate;
    record.slots = *slots;
    record.exact = *exact == 1;
    if (record.exact && !(is_point(record.completions) && is_point(record.steps))) {
        return std::nullopt;
    }
    if (*version == 1) {
        // The plain search's, its exact count held by a double up to 2^53.
        const double seconds = record.steps.mean / record.steps_a_second;
        // For example, 1e9 steps at 5e8 a second make a time of 2 seconds, with low and high equal
        // to it.
        record.time = {seconds, seconds, seconds};
        if (record.exact && record.completions.mean <= 9007199254740992.0) {
            record.count = counting::UInt128(static_cast<std::uint64_t>(record.completions.mean));
        }
    }
    // An exact record must have a count and any other must not. This also refuses an exact version
    // 1 record above 2^53, which was given no count.
    if (record.exact != record.count.has_value() ||
        (!record.exact && (!record.checks.empty() || record.check_seed))) {
        return std::nullopt;
    }
    return record;
}

std::int64_t estimate_seconds_on_slots(const EstimateRecord& record) {
    // A mean of 10 seconds on 4 slots is 2.5, rounded up to 3.
    const double seconds = std::ceil(record.time.mean / static_cast<double>(record.slots));
    // The comparison comes before the cast because casting a double that is out of range is
    // undefined. Infinity and NaN fail the comparison and give the cap.
    return seconds < SECONDS_AT_MOST ? static_cast<std::int64_t>(seconds)
                                     : static_cast<std::int64_t>(SECONDS_AT_MOST);
}

}  // namespace sudoku::format
