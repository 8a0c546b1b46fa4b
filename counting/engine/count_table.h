// The engine's tables of counts by column state key (column_state.h):
// open addressing over memory allocated once, full at FULL_TENTHS tenths
// (a SharedTable a little past that: see Claims), when they take no more
// (the caller counts again instead, so a count stays exact with any
// bound). Their memory is the kernel's zero pages until written (calloc),
// so a large bound costs nothing that is not used; they are emptied at
// once by a new generation number, not by writing them all.
//
// An entry's tag is its key + 1 in the low KEY_BITS bits (a key is below
// COLUMN_KEYS < 2^33; 0 is no key) and its generation above them.
//
// CountTable is one thread's. SharedTable is written by many threads at
// once and never locked: an entry is claimed by a compare-and-swap of its
// tag, then its value is written, + 1 beside the low bits of its
// generation, so that a reader that sees the tag before the value (0, or
// an earlier generation's) counts the state itself. It holds values below
// 2^44 only, as the last band's counts are.
#ifndef SUDOKU_ENGINE_COUNT_TABLE_H
#define SUDOKU_ENGINE_COUNT_TABLE_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sudoku::engine {

inline constexpr unsigned KEY_BITS = 34;
inline constexpr std::size_t FULL_TENTHS = 7;
inline constexpr std::uint64_t KEY_MASK = (std::uint64_t{1} << KEY_BITS) - 1;
inline constexpr std::uint64_t GENERATIONS = std::uint64_t{1} << 30;
inline constexpr std::size_t CACHE_LINE = 64;

// An entry's slot: Fibonacci hashing of the key.
inline std::size_t slot_of(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 17) & mask;
}

class CountTable {
public:
    CountTable() = default;
    CountTable(const CountTable&) = delete;
    CountTable& operator=(const CountTable&) = delete;
    ~CountTable();

    // Allocates the largest table of at most `bytes` (at least 64 entries);
    // std::bad_alloc when the memory is not there.
    void allocate(std::size_t bytes);
    void clear();
    const std::uint64_t* find(std::uint64_t key) const;
    // The value of `key`, made 0 when new; null when the table is full.
    std::uint64_t* find_or_add(std::uint64_t key);
    // Each entry of this generation, by the log of the slots written, so
    // that a large table that holds little is not read whole.
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t k = 0; k < size_; ++k) {
            const Entry& entry = entries_[used_[k]];
            f((entry.tag & KEY_MASK) - 1, entry.value);
        }
    }
    std::size_t size() const { return size_; }
    std::size_t bytes() const;

private:
    struct Entry {
        std::uint64_t tag = 0;
        std::uint64_t value = 0;
    };
    std::uint64_t tag_of(std::uint64_t key) const { return generation_ << KEY_BITS | (key + 1); }
    bool live(const Entry& entry) const { return entry.tag >> KEY_BITS == generation_; }

    Entry* entries_ = nullptr;
    std::size_t* used_ = nullptr;  // the slots written in this generation
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::size_t limit_ = 0;
    std::size_t size_ = 0;
    std::uint64_t generation_ = 1;
};

// Counts by key that many threads raise at once, never locked, for a band
// counted whole: a key's slot is claimed by a compare-and-swap of its tag
// (key + 1), its count raised by an atomic add, so that the threads that
// meet the same keys keep them once. Its room is fixed when made (the
// kernel's zero pages until written); once seven tenths of it are claimed
// it takes no more, and the caller counts again in a larger one.
//
// Each thread adds through a Batch of its own: keys are kept there and
// their slots fetched ahead, a batch at a time, so that the atomic
// operations (which wait for memory, each in turn) find them in the cache.
class SharedCounts {
public:
    static constexpr std::size_t BATCH = 32;
    struct Batch {
        std::array<std::uint64_t, BATCH> keys{};
        std::size_t size = 0;
        std::size_t claimed = 0;  // slots claimed and not yet told the table
    };

    // Room for `capacity` keys (a power of two, at least 1024) raised by
    // `threads` threads; std::bad_alloc when the memory is not there.
    SharedCounts(std::size_t capacity, std::size_t threads);
    SharedCounts(const SharedCounts&) = delete;
    SharedCounts& operator=(const SharedCounts&) = delete;
    ~SharedCounts();

    // One more for `key`, in `batch`; false when the table is full.
    bool add(std::uint64_t key, Batch& batch) {
        batch.keys[batch.size++] = key;
        return batch.size < BATCH || flush(batch);
    }
    // The batch's keys counted; false when the table is full.
    bool flush(Batch& batch);
    std::size_t bytes() const { return capacity_ * sizeof(Entry); }
    // The keys it has room for.
    std::size_t room() const { return capacity_; }

    // Once the threads are done and have flushed:
    // The count of `key` (0 when not there).
    std::uint64_t find(std::uint64_t key) const {
        for (std::size_t i = slot_of(key, mask_);; i = (i + 1) & mask_) {
            if (entries_[i].tag == key + 1) {
                return entries_[i].count;
            }
            if (entries_[i].tag == 0) {
                return 0;
            }
        }
    }
    // Fetches the slot where `key` would be found into the cache, for a
    // find soon after: a read of a large table waits for memory, and a few
    // fetched ahead wait once for all.
    void fetch(std::uint64_t key) const { __builtin_prefetch(&entries_[slot_of(key, mask_)]); }
    // Each key and its count.
    template <class F>
    void for_each(F&& f) const {
        for_each(0, 1, f);
    }
    // Of its part `part` of `parts` (slots from part · (room / parts), the
    // last part to the end; each part by one thread, the parts at once):
    // each key and its count; or those keys and counts put into `to`,
    // where none of them is yet and which has room for them all.
    template <class F>
    void for_each(std::size_t part, std::size_t parts, F&& f) const {
        const std::size_t end = part + 1 == parts ? capacity_ : capacity_ / parts * (part + 1);
        for (std::size_t i = capacity_ / parts * part; i < end; ++i) {
            if (entries_[i].tag != 0) {
                f(entries_[i].tag - 1, entries_[i].count);
            }
        }
    }
    void put_into(SharedCounts& to, std::size_t part, std::size_t parts) const;

private:
    struct Entry {
        std::uint64_t tag;  // key + 1; 0: free
        std::uint64_t count;
    };
    Entry* entries_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::size_t limit_ = 0;
    // A thread's claims are told every `told_every`: at most that many a
    // thread go untold, which the room past the limit holds for every thread.
    std::size_t told_every_ = 1;
    alignas(CACHE_LINE) std::atomic<std::size_t> size_{0};  // (see SharedTable)
};

class SharedTable {
public:
    SharedTable() = default;
    SharedTable(const SharedTable&) = delete;
    SharedTable& operator=(const SharedTable&) = delete;
    ~SharedTable();

    void allocate(std::size_t bytes);
    // Huge pages from now on, where the kernel has them, for a table that
    // many threads will fill. A table read at random has the first read of
    // a page map the kernel's shared zero page, and the write that follows
    // replace it, which flushes that page from every CPU the process runs
    // on: on 15 threads, half the time of a board of a second went to
    // those flushes, and with pages of 2 MiB there is one for 512. But each
    // huge page written is zeroed whole, so a table of few entries for its
    // size is cheaper in small pages (a board of a few hundred entries in
    // a table of 512 MiB took 0.5 s and 480 MB in huge pages, 0.02 s and
    // 21 MB in small ones), and on one thread nothing is flushed elsewhere.
    void use_huge_pages();
    // Between counts, in one thread.
    void clear();
    std::optional<std::uint64_t> find(std::uint64_t key) const;
    // Fetches the tag and the value where `key` would be found (see
    // SharedCounts::fetch).
    void fetch(std::uint64_t key) const {
        const std::size_t i = slot_of(key, mask_);
        __builtin_prefetch(&tags_[i]);
        __builtin_prefetch(&values_[i]);
    }
    // A thread's new entries, told the table's size every CLAIMS_TOLD of
    // them and when it is done (tell): one size raised by every thread at
    // each new entry took 40 % of a board's time on 15 threads. The size
    // is therefore behind by what the threads have not told yet, and the
    // table may pass its limit by that much; a key is kept within
    // PROBES_AT_MOST slots of its own, so that a probe ends even when
    // every slot is taken.
    struct Claims {
        std::size_t untold = 0;
    };
    static constexpr std::size_t CLAIMS_TOLD = 256;
    static constexpr std::size_t PROBES_AT_MOST = 64;
    // Keeps `value` for `key` unless the table is full or holds the key.
    void add(std::uint64_t key, std::uint64_t value, Claims& claims);
    void tell(Claims& claims) {
        if (claims.untold != 0) {
            size_.fetch_add(std::exchange(claims.untold, 0), std::memory_order_relaxed);
        }
    }
    // The entries told.
    std::size_t size() const { return size_.load(std::memory_order_relaxed); }
    // The entries it keeps at most (as told).
    std::size_t limit() const { return limit_; }
    std::size_t bytes() const { return capacity_ * 2 * sizeof(std::uint64_t); }

private:
    static constexpr unsigned VALUE_BITS = 44;
    static constexpr std::uint64_t VALUE_MASK = (std::uint64_t{1} << VALUE_BITS) - 1;
    static constexpr std::uint64_t GENERATION_MASK = (std::uint64_t{1} << (64 - VALUE_BITS)) - 1;
    std::uint64_t tag_of(std::uint64_t key) const { return generation_ << KEY_BITS | (key + 1); }

    std::uint64_t* tags_ = nullptr;
    std::uint64_t* values_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::size_t limit_ = 0;
    std::uint64_t generation_ = 1;
    // (In a cache line of its own: raised by the threads as they claim,
    // it would take the line of the fields that every find reads from
    // each CPU in turn. On 15 threads, a third of a board's time went to
    // that.)
    alignas(CACHE_LINE) std::atomic<std::size_t> size_{0};
    // Whether any entry was claimed in this generation (told or not).
    std::atomic<bool> claimed_{false};
};

}  // namespace sudoku::engine

#endif  // SUDOKU_ENGINE_COUNT_TABLE_H
