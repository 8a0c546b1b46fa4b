#!/usr/bin/env bash
# Regenerates bench/results/: for g++ and for clang++, the output of
# search_bench and of bench/compare.py (with the split count at its
# ceiling), then bench/split_count.py's other figures with g++, each headed
# by the compiler, the build, the CPU, the cores and the date; and the chart
# of the g++ comparison (gnuplot-nox, installed when missing). Run it on an
# otherwise idle machine: the figures are wall times.
# Usage: bench/record.sh [EXTRA compare.py OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v gnuplot >/dev/null 2>&1 || missing+=(gnuplot-nox)
[ "$(dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null)" = "install ok installed" ] ||
    missing+=(libbenchmark-dev)
command -v parallel >/dev/null 2>&1 || missing+=(parallel)
command -v /usr/bin/time >/dev/null 2>&1 || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"
fi
bash scripts/install-deps.sh clang

# A name for this machine: its CPU model and core count.
machine=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2 |
    sed -E 's/\([^)]*\)//g; s/(CPU|Processor|[0-9]+-Core)//g' | tr -s ' ' |
    sed -E 's/^ //; s/ $//; s/[^A-Za-z0-9]+/-/g' | tr 'A-Z' 'a-z')-$(nproc)cores
mkdir -p bench/results

for compiler in g++ clang++; do
    dir=build-bench/$compiler
    cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
        -DSUDOKU_BENCH=ON -DSUDOKU_TESTS=OFF >/dev/null
    cmake --build "$dir" -j "$(nproc)" >/dev/null
    out=bench/results/$machine-$compiler
    echo "=== $compiler: search_bench -> $out-search_bench.txt"
    { python3 bench/header.py "$dir"; echo; "$dir/search_bench" 2>&1; } >"$out-search_bench.txt"
    chart=()
    [ "$compiler" != g++ ] || chart=(--chart bench/results/chart.png)
    echo "=== $compiler: compare.py -> $out-compare.txt"
    python3 bench/compare.py --build "$dir" "${chart[@]}" "$@" >"$out-compare.txt"
done
# The split count's own figures (scaling to 100000 parts, one slot, the
# costs of a part and a job, Slurm when SLURM_CONF names a cluster), with
# the g++ build.
out=bench/results/$machine-g++-split_count.txt
echo "=== split_count.py -> $out"
python3 bench/split_count.py --build build-bench/g++ --sections scaling,slot,costs,slurm >"$out"
echo "=== bench/results:"
ls -l bench/results
