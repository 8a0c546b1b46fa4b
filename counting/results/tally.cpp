// The tally of a split count: see tally.h.
#include "tally.h"

#include <algorithm>
#include <numeric>

#include "part_check.h"
#include "part_name.h"
#include "program.h"
#include "result_line.h"

namespace sudoku::results {

namespace {

// Caps each list that sum() builds on its own; its counters, such as the number of parts without a
// count, run on past this.
constexpr std::size_t LISTED_AT_MOST = 20;

}  // namespace

// A last line without a line end is returned whole: in "a\nb" the calls give "a" (pos 2), then "b"
// (pos 4, past the size of 3). Stop calling once pos has passed the end, because substr throws for
// a start beyond the size.
std::string_view next_line(std::string_view text, std::size_t& pos) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

Tally::Tally(std::int64_t parts, std::string id, std::vector<std::uint64_t> checks)
    : parts_(parts),
      id_(std::move(id)),
      checks_(std::move(checks)),
      counts_(static_cast<std::size_t>(parts) + 1),
      failed_(static_cast<std::size_t>(parts) + 1, -1),
      foreign_(static_cast<std::size_t>(parts) + 1, false) {
    // Brings the list to one entry per part plus the unused entry 0, so that a part number from
    // index_of can index it directly.
    checks_.resize(static_cast<std::size_t>(parts) + 1);
}

std::int64_t Tally::index_of(std::string_view name) const {
    return format::part_number(name, parts_);
}

std::string Tally::name_of(std::int64_t part) const {
    return format::part_name(part, parts_);
}

void Tally::take_line(std::string_view line) {
    const std::optional<format::ResultLine> result = format::parse_result_line(line);
    if (!result || result->host.empty()) {
        return;  // not a stored line (five fields)
    }
    // The id is compared before the name, since a part number means something only within its own
    // split.
    if (result->id != id_) {
        other_split_ += 1;
        return;
    }
    const std::int64_t n = index_of(result->name);
    // 0 is no part of the split, so the name can only be that of a check part; take_check_part
    // drops it if it is not.
    if (n == 0) {
        take_check_part(*result);
        return;
    }
    const auto slot = static_cast<std::size_t>(n);
    if (const std::optional<counting::UInt128> count = format::result_count(result->result)) {
        const std::optional<std::uint64_t> check = counting::parse_part_check(result->check);
        // A mismatch marks the part but leaves its votes and the host list alone. The mark only
        // matters while no count stands, so a later matching result still gives the part its
        // count.
        if (!check || *check != checks_[slot]) {
            foreign_[slot] = true;
            return;
        }
        take_count(slot, *count, result->host);
    } else if (const std::optional<std::int32_t> status = format::result_failure(result->result)) {
        // A failure takes no count away, and a later failure replaces the status of an earlier
        // one.
        failed_[slot] = *status;
    }
}

// Call this before reading any lines: it empties the results kept so far, and a line for a check
// part not yet expected is dropped.
void Tally::expect_check_parts(const std::vector<std::pair<std::string, std::uint64_t>>& parts) {
    check_parts_ = parts;
    check_results_.assign(parts.size(), {});
}

void Tally::take_check_part(const format::ResultLine& result) {
    const std::optional<std::uint64_t> check = counting::parse_part_check(result.check);
    for (std::size_t k = 0; k < check_parts_.size(); ++k) {
        if (check_parts_[k].first != result.name) {
            continue;
        }
        if (check && *check == check_parts_[k].second) {
            CheckPartResult taken;
            taken.count = format::result_count(result.result);
            taken.failed = format::result_failure(result.result).value_or(0);
            taken.host = std::string(result.host);
            // A line that gives neither a count nor a nonzero failure status adds no result.
            if (taken.count || taken.failed != 0) {
                check_results_[k].push_back(std::move(taken));
            }
        } else if (!check && format::result_failure(result.result)) {
            // A line it could not read has no check: its failure is still
            // the part's.
            check_results_[k].push_back(
                {std::nullopt, *format::result_failure(result.result), std::string(result.host)});
        }
        return;
    }
}

// Entries are only ever appended, so an index stays valid, and with it the meaning of the host
// bits already stored in the counts.
std::uint32_t Tally::host_index(std::string_view host) {
    // The hosts are few: each is kept once.
    auto known = std::find(hosts_.begin(), hosts_.end(), host);
    if (known == hosts_.end()) {
        hosts_.emplace_back(host);
        known = hosts_.end() - 1;
    }
    return static_cast<std::uint32_t>(known - hosts_.begin());
}

void Tally::take_count(std::size_t slot, counting::UInt128 count, std::string_view host) {
    Counts& counts = counts_[slot];
    const std::uint32_t index = host_index(host);
    // Indexes from 63 up share the top bit, so index 70 sets bit 63; shifting a 64-bit value by 64
    // or more would be undefined.
    const std::uint64_t bit = std::uint64_t{1} << std::min<std::uint32_t>(index, 63);
    // The first distinct count is held outside the vector, so a part whose results agree needs no
    // entry in `others`. A count equal to `first` never gets into `others`, which keeps the votes
    // for one value in one place.
    if (counts.first_times == 0 || counts.first == count) {
        counts.first = count;
        counts.first_times += 1;
        counts.first_hosts |= bit;
        return;
    }
    const auto same = std::find_if(counts.others.begin(), counts.others.end(),
                                   [&](const Given& other) { return other.count == count; });
    if (same == counts.others.end()) {
        counts.others.push_back({count, 1, bit});
    } else {
        same->times += 1;
        same->hosts |= bit;
    }
}

// Picks the count with strictly the most votes. With votes of 2, 2 and 3, the second ties with the
// first, then the third takes the lead and clears the tie; with 3, 2 and 3 the tie remains and
// nothing stands.
std::optional<counting::UInt128> Tally::standing(const Counts& counts) const {
    if (counts.first_times == 0) {
        return std::nullopt;
    }
    counting::UInt128 best = counts.first;
    std::int32_t most = counts.first_times;
    bool tied = false;
    for (const Given& other : counts.others) {
        if (other.times > most) {
            best = other.count;
            most = other.times;
            tied = false;
        } else if (other.times == most) {
            tied = true;
        }
    }
    if (tied) {
        return std::nullopt;
    }
    return best;
}

std::string Tally::hosts_of_standing(std::int64_t part) const {
    const Counts& counts = counts_[static_cast<std::size_t>(part)];
    const std::optional<counting::UInt128> count = standing(counts);
    if (!count) {
        return {};
    }
    // Only one entry can hold the standing count, so the OR yields that entry's host bits: 0b101
    // names hosts 0 and 2.
    const std::uint64_t agreeing =
        std::accumulate(counts.others.begin(), counts.others.end(),
                        counts.first == *count ? counts.first_hosts : std::uint64_t{0},
                        [&](std::uint64_t sum, const Given& other) {
                            return sum | (other.count == *count ? other.hosts : 0);
                        });
    std::string names;
    for (std::size_t i = 0; i < hosts_.size() && i < 64; ++i) {
        if ((agreeing >> i & 1) != 0) {
            names += (names.empty() ? "" : ", ") + (i < 63 ? hosts_[i] : std::string("others"));
        }
    }
    return names;
}

bool Tally::counted_by(std::string_view host) const {
    return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

std::optional<counting::UInt128> Tally::count_of(std::int64_t part) const {
    return standing(counts_[static_cast<std::size_t>(part)]);
}

// The vote is worked out again for each part on every call, so the cost grows with the number of
// parts.
std::int64_t Tally::counted() const {
    std::int64_t counted = 0;
    for (std::int64_t i = 1; i <= parts_; ++i) {
        counted += has_count(i) ? 1 : 0;
    }
    return counted;
}

void Tally::take_text(std::string_view text) {
    std::size_t pos = 0;
    // The test keeps next_line within its range and means that a final line end does not produce
    // an extra empty line.
    while (pos < text.size()) {
        take_line(next_line(text, pos));
    }
}

std::int64_t Tally::failed_only() const {
    std::int64_t failed = 0;
    for (std::int64_t i = 1; i <= parts_; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        // Votes without a standing count mean a tie. A part with no result at all meets none of
        // these conditions and is left out.
        failed +=
            !has_count(i) && (failed_[slot] >= 0 || foreign_[slot] || counts_[slot].first_times > 0)
                ? 1
                : 0;
    }
    return failed;
}

Tally::Sum Tally::sum() const {
    Sum sum;
    for (std::int64_t i = 1; i <= parts_; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const Counts& counts = counts_[slot];
        std::string why;
        if (const std::optional<counting::UInt128> count = standing(counts)) {
            // Every sum checked: past 2^128 - 1 there is no total.
            const std::optional<counting::UInt128> total = counting::add(sum.total, *count);
            // Once set, too_large stays set. The total then keeps the last sum that fitted, and
            // later counts may still be added to it, so it is the answer only when `whole` is
            // true.
            sum.too_large = sum.too_large || !total;
            sum.total = total.value_or(sum.total);
            if (!counts.others.empty() && sum.overruled.size() < LISTED_AT_MOST) {
                std::string outvoted;
                // Skips the standing count wherever it is held, as `first` may itself be outvoted:
                // 5 given once and then 7 given twice reads "7 stands; overruled: 5 (1)".
                const auto note = [&](counting::UInt128 other, std::int32_t times) {
                    if (other != *count) {
                        outvoted += (outvoted.empty() ? "" : ", ") + counting::to_decimal(other) +
                                    " (" + std::to_string(times) + ")";
                    }
                };
                note(counts.first, counts.first_times);
                for (const Given& other : counts.others) {
                    note(other.count, other.times);
                }
                sum.overruled.push_back(name_of(i) + ": " + counting::to_decimal(*count) +
                                        " stands; overruled: " + outvoted);
            }
            continue;
        }
        // The order sets which reason is told when several hold: a tie comes before foreign
        // values, and those before a failure status.
        if (counts.first_times > 0) {
            why = "two different counts";
        } else if (foreign_[slot]) {
            why = "a result of other values than the part's";
        } else if (failed_[slot] >= 0) {
            why = counting::describe_status(failed_[slot]);
        } else {
            why = "no result";
        }
        const bool failed = counts.first_times > 0 || foreign_[slot] || failed_[slot] >= 0;
        sum.without += 1;
        if (sum.listed.size() < LISTED_AT_MOST) {
            sum.listed.push_back(name_of(i) + " (" + why + ")");
        }
        if (failed && sum.failed.size() < LISTED_AT_MOST) {
            sum.failed.push_back(name_of(i) + " (" + why + ")");
        }
    }
    sum.whole = sum.without == 0 && !sum.too_large;
    return sum;
}

}  // namespace sudoku::results
