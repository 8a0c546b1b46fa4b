// A plain band-table counter: the yardstick that the band engine is
// measured against, and a second opinion in the long tests.
//
// It fills the bands in the order given, the open cell with the fewest
// candidates first within a band, and keeps a table at each band boundary
// keyed by the nine columns' value sets: the ways to fill what lies below
// depend on nothing else. No layout choice, no symmetry, one thread.
//
// Usage: band_table_counter BOARD   (prints the count; status 2 unreadable, 3 bad)
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>

namespace {

// A count of two 64-bit halves (-Wpedantic refuses __int128, and i686 has
// none): the counter only adds counts and prints them.
struct Count {
    std::uint64_t high = 0, low = 0;
};
void operator+=(Count& sum, Count n) {
    sum.low += n.low;
    sum.high += n.high + (sum.low < n.low ? 1 : 0);
}

struct Key {
    std::uint64_t low, high;  // nine 9-bit column sets
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const {
        return static_cast<std::size_t>((k.low * 0x9e3779b97f4a7c15ULL) ^
                                        (k.high * 0xc2b2ae3d27d4eb4fULL));
    }
};

std::array<std::uint16_t, 9> rows, cols, boxes;
std::array<std::uint8_t, 81> cell;
std::unordered_map<Key, Count, KeyHash> tables[2];

Key key_of() {
    Key k{0, 0};
    for (int j = 0; j < 7; ++j)
        k.low |= std::uint64_t{cols[j]} << (9 * j);
    k.high = cols[7] | std::uint64_t{cols[8]} << 9;
    return k;
}

int box_of(int i) {
    return i / 27 * 3 + i % 9 / 3;
}

Count count_from(int band);

// Fills the open cells of `band`, the one of fewest candidates first, then
// counts below it.
Count fill(int band) {
    int best = -1;
    std::uint16_t best_mask = 0;
    int fewest = 10;
    for (int i = band * 27; i < band * 27 + 27; ++i) {
        if (cell[i] != 0)
            continue;
        const auto mask =
            static_cast<std::uint16_t>(0x1ff & ~(rows[i / 9] | cols[i % 9] | boxes[box_of(i)]));
        const int n = __builtin_popcount(mask);
        if (n < fewest) {
            fewest = n, best = i, best_mask = mask;
            if (n == 0)
                return {};
        }
    }
    if (best < 0)
        return band == 2 ? Count{0, 1} : count_from(band + 1);
    Count sum;
    for (std::uint16_t m = best_mask; m != 0; m &= m - 1) {
        const auto bit = static_cast<std::uint16_t>(m & -m);
        cell[best] = static_cast<std::uint8_t>(__builtin_ctz(bit) + 1);
        rows[best / 9] |= bit, cols[best % 9] |= bit, boxes[box_of(best)] |= bit;
        sum += fill(band);
        rows[best / 9] &= ~bit, cols[best % 9] &= ~bit, boxes[box_of(best)] &= ~bit;
        cell[best] = 0;
    }
    return sum;
}

// The ways to fill bands `band` to 2, by the table of that boundary.
Count count_from(int band) {
    const Key k = key_of();
    auto& table = tables[band - 1];
    if (const auto found = table.find(k); found != table.end())
        return found->second;
    const Count ways = fill(band);
    table.emplace(k, ways);
    return ways;
}

// Decimal digits, by long division of four 32-bit limbs by ten.
std::string decimal(Count n) {
    std::array<std::uint64_t, 4> limbs{n.high >> 32, n.high & 0xffffffffU, n.low >> 32,
                                       n.low & 0xffffffffU};
    std::string s;
    bool zero = false;
    while (!zero) {
        std::uint64_t rest = 0;
        zero = true;
        for (std::uint64_t& limb : limbs) {
            const std::uint64_t part = rest << 32 | limb;
            limb = part / 10, rest = part % 10;
            zero = zero && limb == 0;
        }
        s.insert(s.begin(), static_cast<char>('0' + rest));
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s BOARD\n", argv[0]);
        return 1;
    }
    std::ifstream in(argv[1]);
    if (!in)
        return 2;
    for (int i = 0; i < 81; ++i) {
        int v = 0;
        if (!(in >> v) || v < 0 || v > 9)
            return 3;
        cell[i] = static_cast<std::uint8_t>(v);
        if (v == 0)
            continue;
        const auto bit = static_cast<std::uint16_t>(1U << (v - 1));
        if (((rows[i / 9] | cols[i % 9] | boxes[box_of(i)]) & bit) != 0)
            return 3;
        rows[i / 9] |= bit, cols[i % 9] |= bit, boxes[box_of(i)] |= bit;
    }
    // (The column sets hold the lower bands' clues from the start: the same
    // in every key, they do not change what the keys tell apart.)
    std::printf("%s\n", decimal(fill(0)).c_str());
    return 0;
}
