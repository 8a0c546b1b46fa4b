// The check parts of a count: see checks.h.
#include "checks.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "layout.h"
#include "plain_count.h"
#include "random.h"
#include "state_version.h"
#include "units.h"

namespace sudoku::checks {

namespace {

// The search for a random completion gives up after this many cells
// visited, and tries again with another order this many times: a board
// whose completions are that hard to reach gets fewer check parts.
constexpr std::int64_t COMPLETION_VISITS = 200000;
constexpr int COMPLETION_TRIES = 4;

// A random completion of `cells` (the open cell of fewest candidates
// first, its candidates in random order): true with `cells` completed.
class RandomCompletion {
public:
    explicit RandomCompletion(counting::Random& random) : random_(random) {}

    bool complete(std::array<std::int32_t, 81>& cells) {
        counting::Units units;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i] != 0 && !units.place(i, static_cast<std::uint8_t>(cells[i]))) {
                return false;
            }
        }
        visits_ = 0;
        return fill(cells, units);
    }

private:
    bool fill(std::array<std::int32_t, 81>& cells, counting::Units& units) {
        if (++visits_ > COMPLETION_VISITS) {
            return false;
        }
        std::size_t best = cells.size();
        int fewest = 10;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int n = cells[i] != 0 ? 10 : std::popcount(units.candidates(i));
            if (n < fewest) {
                fewest = n;
                best = i;
            }
        }
        if (best == cells.size()) {
            return true;
        }
        std::array<std::uint8_t, 9> values{};
        std::size_t n = 0;
        for (std::uint16_t m = units.candidates(best); m != 0;
             m &= static_cast<std::uint16_t>(m - 1)) {
            values[n++] = static_cast<std::uint8_t>(std::countr_zero(m) + 1);
        }
        for (std::size_t i = n; i > 1; --i) {  // a shuffle
            std::swap(values[i - 1], values[random_.below(std::uint64_t{i})]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            units.place(best, values[i]);
            cells[best] = values[i];
            if (fill(cells, units)) {
                return true;
            }
            units.remove(best, values[i]);
            cells[best] = 0;
            if (visits_ > COMPLETION_VISITS) {
                return false;
            }
        }
        return false;
    }

    counting::Random& random_;
    std::int64_t visits_ = 0;
};

// The board with the first `fixed` cells of `order` set to `completion`'s
// values.
std::array<std::int32_t, 81> prefix_of(const std::array<std::int32_t, 81>& board,
                                       const std::array<std::int32_t, 81>& completion,
                                       const std::vector<std::int32_t>& order, std::size_t fixed) {
    std::array<std::int32_t, 81> part = board;
    for (std::size_t i = 0; i < fixed; ++i) {
        const auto cell = static_cast<std::size_t>(order[i]);
        part[cell] = completion[cell];
    }
    return part;
}

}  // namespace

std::int64_t check_steps_for(double seconds, double steps_a_second, std::int64_t parts) {
    const double steps =
        CHECK_SHARE * seconds * steps_a_second / (3.0 * static_cast<double>(parts));
    return static_cast<std::int64_t>(std::clamp(steps, static_cast<double>(CHECK_STEPS_AT_LEAST),
                                                static_cast<double>(CHECK_STEPS)));
}

std::string check_part_name(std::int64_t k) {
    return "check-" + std::to_string(k);
}

std::int64_t check_part_number(std::string_view name) {
    constexpr std::string_view PREFIX = "check-";
    std::int64_t k = 0;
    if (!name.starts_with(PREFIX) || name.size() == PREFIX.size() ||
        name.size() > PREFIX.size() + 9 || name[PREFIX.size()] == '0') {
        return 0;
    }
    for (const char c : name.substr(PREFIX.size())) {
        if (c < '0' || c > '9') {
            return 0;
        }
        k = k * 10 + (c - '0');
    }
    return k;
}

std::vector<CheckPart> make_check_parts(const std::array<std::int32_t, 81>& board,
                                        std::int32_t layout, std::int64_t parts, std::uint64_t seed,
                                        std::int64_t steps_at_most, std::int64_t first) {
    // The board's open cells in the engine's fill order: the board in the
    // layout, row by row.
    std::vector<std::int32_t> order;
    for (std::int32_t turned = 0; turned < 81; ++turned) {
        const std::int32_t cell = counting::layout_source(layout, turned);
        if (board[static_cast<std::size_t>(cell)] == 0) {
            order.push_back(cell);
        }
    }
    std::vector<CheckPart> made;
    for (std::int64_t k = first; k < first + parts; ++k) {
        counting::Random random(seed ^ (static_cast<std::uint64_t>(k) * 0xd1b54a32d192ed03ULL));
        RandomCompletion search(random);
        std::array<std::int32_t, 81> completion = board;
        bool found = false;
        for (int attempt = 0; attempt < COMPLETION_TRIES && !found; ++attempt) {
            completion = board;
            found = search.complete(completion);
        }
        if (!found) {
            continue;
        }
        // The fewest cells fixed that leave the plain search at most the
        // bound: fixing more never makes its tree larger, so a bisection
        // finds them.
        std::size_t low = 0;
        std::size_t high = order.size();  // the completion itself: no step
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (counting::plain_count(prefix_of(board, completion, order, middle), steps_at_most)) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        made.push_back({check_part_name(k), prefix_of(board, completion, order, low),
                        format::PartSpec{counting::BAND_STATE_VERSION, layout}});
    }
    return made;
}

bool is_sub_board(const std::array<std::int32_t, 81>& part,
                  const std::array<std::int32_t, 81>& board) {
    for (std::size_t i = 0; i < board.size(); ++i) {
        if (board[i] != 0 && part[i] != board[i]) {
            return false;
        }
        if (part[i] < 0 || part[i] > 9) {
            return false;
        }
    }
    return true;
}

}  // namespace sudoku::checks
