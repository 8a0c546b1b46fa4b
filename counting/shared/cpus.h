// The CPUs this process may use: those of its affinity (as nproc counts
// them), and no more than its cgroup's CPU quota (cpu.max: QUOTA PERIOD,
// rounded up) allows. Under taskset, a cpuset or a quota a count then
// starts no more threads than it can run.
#ifndef SUDOKU_CPUS_H
#define SUDOKU_CPUS_H

#include <cstdint>

namespace sudoku::counting {

std::int64_t usable_cpus();

}  // namespace sudoku::counting

#endif  // SUDOKU_CPUS_H
