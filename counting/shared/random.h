// A random stream that is the same on every platform and standard library
// for the same seed (splitmix64), so that a printed seed repeats a run made
// by another build: the estimate's probes, the parts that --verify picks.
#ifndef SUDOKU_RANDOM_H
#define SUDOKU_RANDOM_H

#include <cstdint>

namespace sudoku::counting {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // A uniform choice from 0 to bound - 1 (bound > 0); rejection keeps it
    // exact.
    std::uint64_t below(std::uint64_t bound) {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
        std::uint64_t x = 0;
        while ((x = next()) >= limit) {
        }
        return x % bound;
    }
    std::int32_t below(std::int32_t bound) {
        return static_cast<std::int32_t>(below(static_cast<std::uint64_t>(bound)));
    }

private:
    std::uint64_t state_;
};

}  // namespace sudoku::counting

#endif  // SUDOKU_RANDOM_H
