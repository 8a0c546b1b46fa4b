/*
 * Takes the CPU count from the affinity mask, or from the hardware count when no mask can be read,
 * and then lowers it to the cgroup's quota; the result is at least 1.
 */
#include "cpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "file.h"

namespace sudoku::counting {

std::int64_t usable_cpus() {
    std::int64_t cpus = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        cpus = CPU_COUNT(&set);
    } else {
        // hardware_concurrency may return 0 when the number is unknown.
        cpus = std::max<std::int64_t>(1, std::thread::hardware_concurrency());
    }
    // The quota of the cgroup this process is in ("max" for none).
    if (const File limit{std::fopen("/sys/fs/cgroup/cpu.max", "r")}) {
        long long quota = 0;
        long long period = 0;
        if (std::fscanf(limit.get(), "%lld %lld", &quota, &period) == 2 && quota > 0 &&
            period > 0) {
            // Rounded up: quota 150000 over period 100000 gives 2.
            cpus =
                std::min<std::int64_t>(cpus, std::max<long long>(1, (quota + period - 1) / period));
        }
    }
    return cpus;
}

}  // namespace sudoku::counting
