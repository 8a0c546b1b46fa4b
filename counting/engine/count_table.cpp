// The engine's tables of counts: see count_table.h.
#include "count_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>
#include <utility>

namespace sudoku::engine {

namespace {

// The most entries a power of two that fits `bytes` at `per_entry` bytes.
std::size_t capacity_for(std::size_t bytes, std::size_t per_entry) {
    std::size_t capacity = 64;
    while (capacity * 2 * per_entry <= bytes) {
        capacity *= 2;
    }
    return capacity;
}

// Tables of this many bytes or more are mapped from the kernel, so that
// they can be told to take huge pages (use_huge_pages).
constexpr std::size_t MAPPED_BYTES = std::size_t{2} << 20;

// `count` zeroed items; std::bad_alloc when the memory is not there.
template <class T>
T* zeroed(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    void* memory = nullptr;
    if (bytes >= MAPPED_BYTES) {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
    } else if ((memory = std::calloc(count, sizeof(T))) == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
}

template <class T>
void release(T* items, std::size_t count) {
    if (items == nullptr) {
        return;
    }
    if (count * sizeof(T) >= MAPPED_BYTES) {
        munmap(items, count * sizeof(T));
    } else {
        std::free(items);
    }
}

// Huge pages for the items' pages not yet touched, where they are mapped.
// (Advice: where the kernel has no huge pages, 4 KiB ones serve.)
template <class T>
void advise_huge_pages(T* items, std::size_t count) {
    if (items != nullptr && count * sizeof(T) >= MAPPED_BYTES) {
        madvise(items, count * sizeof(T), MADV_HUGEPAGE);
    }
}

}  // namespace

CountTable::~CountTable() {
    std::free(entries_);
    std::free(used_);
}

void CountTable::allocate(std::size_t bytes) {
    const std::size_t capacity = capacity_for(bytes, sizeof(Entry) + sizeof(std::size_t));
    std::free(entries_);
    std::free(used_);
    limit_ = capacity / 10 * FULL_TENTHS;
    entries_ = static_cast<Entry*>(std::calloc(capacity, sizeof(Entry)));
    used_ = static_cast<std::size_t*>(std::calloc(limit_ + 1, sizeof(std::size_t)));
    if (entries_ == nullptr || used_ == nullptr) {
        throw std::bad_alloc();
    }
    capacity_ = capacity;
    mask_ = capacity - 1;
    size_ = 0;
    generation_ = 1;
}

void CountTable::clear() {
    if (size_ == 0) {
        return;
    }
    size_ = 0;
    if (++generation_ == GENERATIONS) {
        std::fill(entries_, entries_ + capacity_, Entry{});
        generation_ = 1;
    }
}

const std::uint64_t* CountTable::find(std::uint64_t key) const {
    assert(key < KEY_MASK);
    const std::uint64_t tag = tag_of(key);
    for (std::size_t i = slot_of(key, mask_);; i = (i + 1) & mask_) {
        if (entries_[i].tag == tag) {
            return &entries_[i].value;
        }
        if (!live(entries_[i])) {
            return nullptr;
        }
    }
}

std::uint64_t* CountTable::find_or_add(std::uint64_t key) {
    assert(key < KEY_MASK);
    const std::uint64_t tag = tag_of(key);
    std::size_t i = slot_of(key, mask_);
    for (; live(entries_[i]); i = (i + 1) & mask_) {
        if (entries_[i].tag == tag) {
            return &entries_[i].value;
        }
    }
    if (size_ >= limit_) {
        return nullptr;
    }
    used_[size_++] = i;
    entries_[i] = {tag, 0};
    return &entries_[i].value;
}

std::size_t CountTable::bytes() const {
    return capacity_ * sizeof(Entry) + limit_ * sizeof(std::size_t);
}

SharedCounts::SharedCounts(std::size_t capacity, std::size_t threads) {
    assert(capacity >= 1024 && (capacity & (capacity - 1)) == 0);
    entries_ = zeroed<Entry>(capacity);
    capacity_ = capacity;
    advise_huge_pages(entries_, capacity_);  // (filled densely: see use_huge_pages)
    mask_ = capacity - 1;
    limit_ = capacity / 10 * FULL_TENTHS;
    // (Half the room past the limit for the claims not yet told: the table
    // never fills whole, so that a probe always ends.)
    told_every_ = std::clamp<std::size_t>(
        (capacity - limit_) / 2 / std::max<std::size_t>(threads, 1), 1, 256);
}

SharedCounts::~SharedCounts() {
    release(entries_, capacity_);
}

bool SharedCounts::flush(Batch& batch) {
    const std::size_t n = std::exchange(batch.size, 0);
    if (size_.load(std::memory_order_relaxed) > limit_) {
        return false;  // (full: no thread claims more, so that a probe always ends)
    }
    std::array<std::size_t, BATCH> slots{};
    for (std::size_t k = 0; k < n; ++k) {
        slots[k] = slot_of(batch.keys[k], mask_);
        __builtin_prefetch(&entries_[slots[k]], 1);
    }
    for (std::size_t k = 0; k < n; ++k) {
        assert(batch.keys[k] < KEY_MASK);
        const std::uint64_t tag = batch.keys[k] + 1;
        for (std::size_t i = slots[k], probed = 0;; i = (i + 1) & mask_) {
            if (++probed > capacity_) {
                return false;  // (past the room for untold claims: no slot is free)
            }
            std::atomic_ref<std::uint64_t> slot(entries_[i].tag);
            std::uint64_t there = slot.load(std::memory_order_relaxed);
            if (there == 0 && slot.compare_exchange_strong(there, tag, std::memory_order_relaxed)) {
                there = tag;
                batch.claimed += 1;
            }
            // (else `there` is what this or another thread claimed it for)
            if (there == tag) {
                std::atomic_ref<std::uint64_t>(entries_[i].count)
                    .fetch_add(1, std::memory_order_relaxed);
                break;
            }
        }
    }
    if (batch.claimed >= told_every_) {
        const std::size_t told = std::exchange(batch.claimed, 0);
        if (size_.fetch_add(told, std::memory_order_relaxed) + told > limit_) {
            return false;
        }
    }
    return true;
}

void SharedCounts::put_into(SharedCounts& to, std::size_t part, std::size_t parts) const {
    // (A batch's slots fetched first, as in flush.)
    std::array<std::uint64_t, BATCH> keys{};
    std::array<std::uint64_t, BATCH> counts{};
    std::size_t n = 0;
    std::size_t claimed = 0;
    auto put = [&] {
        for (std::size_t b = 0; b < n; ++b) {
            for (std::size_t i = slot_of(keys[b], to.mask_);; i = (i + 1) & to.mask_) {
                std::uint64_t free = 0;
                if (std::atomic_ref<std::uint64_t>(to.entries_[i].tag)
                        .compare_exchange_strong(free, keys[b] + 1, std::memory_order_relaxed)) {
                    // (each key comes once: its count is this thread's alone)
                    to.entries_[i].count = counts[b];
                    ++claimed;
                    break;
                }
            }
        }
        n = 0;
    };
    for_each(part, parts, [&](std::uint64_t key, std::uint64_t count) {
        __builtin_prefetch(&to.entries_[slot_of(key, to.mask_)], 1);
        keys[n] = key;
        counts[n] = count;
        if (++n == BATCH) {
            put();
        }
    });
    put();
    to.size_.fetch_add(claimed, std::memory_order_relaxed);
}

SharedTable::~SharedTable() {
    release(tags_, capacity_);
    release(values_, capacity_);
}

void SharedTable::allocate(std::size_t bytes) {
    const std::size_t capacity = capacity_for(bytes, 2 * sizeof(std::uint64_t));
    auto* tags = zeroed<std::uint64_t>(capacity);
    std::uint64_t* values = nullptr;
    try {
        values = zeroed<std::uint64_t>(capacity);
    } catch (const std::bad_alloc&) {
        release(tags, capacity);
        throw;
    }
    release(tags_, capacity_);
    release(values_, capacity_);
    tags_ = tags;
    values_ = values;
    capacity_ = capacity;
    mask_ = capacity - 1;
    limit_ = capacity / 10 * FULL_TENTHS;
    size_ = 0;
    generation_ = 1;
}

void SharedTable::use_huge_pages() {
    advise_huge_pages(tags_, capacity_);
    advise_huge_pages(values_, capacity_);
}

void SharedTable::clear() {
    if (!claimed_.load(std::memory_order_relaxed)) {
        return;
    }
    size_ = 0;
    claimed_ = false;
    // (Emptied whole before the values' generation bits come round again:
    // no value of an earlier generation can then pass for this one's.)
    if ((++generation_ & GENERATION_MASK) == 0) {
        std::fill(tags_, tags_ + capacity_, 0);
        std::fill(values_, values_ + capacity_, 0);
        generation_ = 1;
    }
}

std::optional<std::uint64_t> SharedTable::find(std::uint64_t key) const {
    const std::uint64_t tag = tag_of(key);
    std::size_t i = slot_of(key, mask_);
    for (std::size_t probed = 0; probed < PROBES_AT_MOST; ++probed, i = (i + 1) & mask_) {
        const std::uint64_t there =
            std::atomic_ref<std::uint64_t>(tags_[i]).load(std::memory_order_acquire);
        if (there == tag) {
            // (A value of an earlier generation, still there while the
            // slot's new owner has yet to write its own, is not this one.)
            const std::uint64_t word =
                std::atomic_ref<std::uint64_t>(values_[i]).load(std::memory_order_acquire);
            return word >> VALUE_BITS == (generation_ & GENERATION_MASK)
                       ? std::optional<std::uint64_t>((word & VALUE_MASK) - 1)
                       : std::nullopt;
        }
        if (there >> KEY_BITS != generation_) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SharedTable::add(std::uint64_t key, std::uint64_t value, Claims& claims) {
    if (value + 1 > VALUE_MASK) {
        return;  // (no count below a boundary of the last band comes near)
    }
    const std::uint64_t tag = tag_of(key);
    std::size_t i = slot_of(key, mask_);
    for (std::size_t probed = 0; probed < PROBES_AT_MOST; ++probed, i = (i + 1) & mask_) {
        std::atomic_ref<std::uint64_t> slot(tags_[i]);
        std::uint64_t there = slot.load(std::memory_order_acquire);
        while (there >> KEY_BITS != generation_) {
            // A free slot (empty, or of an earlier generation): claimed,
            // unless the table is full.
            if (size_.load(std::memory_order_relaxed) >= limit_) {
                return;
            }
            if (slot.compare_exchange_weak(there, tag, std::memory_order_acq_rel)) {
                if (!claimed_.load(std::memory_order_relaxed)) {
                    claimed_.store(true, std::memory_order_relaxed);
                }
                if (++claims.untold == CLAIMS_TOLD) {
                    tell(claims);
                }
                std::atomic_ref<std::uint64_t>(values_[i])
                    .store((generation_ & GENERATION_MASK) << VALUE_BITS | (value + 1),
                           std::memory_order_release);
                return;
            }
        }
        if (there == tag) {
            return;  // another thread's, of the same count
        }
    }
}

}  // namespace sudoku::engine
